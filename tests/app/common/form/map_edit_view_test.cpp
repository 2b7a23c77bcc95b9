/*
 * Drives the map editor as a user would: it opens the page over a home screen with two host
 * entries, then opens the entry form through the page's state and fills it in. Confirmed entries
 * change the page's own list, and the test receives that list only through the future of the
 * opened page, after Save. Helpers pump until the UI settles, since lookups see only what has been
 * built.
 */
#include "app/common/ui/form/edit_view.h"
#include "app/common/ui/form/map_edit_view.h"

#include "app/common/ui/form/form_page.h"
#include "tests/app/common/form/form_view_fixture.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

class MapEditViewTest : public FormViewTest {
 protected:
  void open() {
    showHome();
    showNestedExtend<QList<InputPair>>(context(), [this](tk::BuildContext&) -> tk::WidgetRef {
      return tk::make<MapEditView>(u"Hosts"_s, map);
    }).then([this](const std::optional<QList<InputPair>>& r) { saved = r; });
    tester.pumpAndSettle();
  }
  // Dereferences the lookup, so it is valid only while the page is open.
  EditViewState<InputPair>& page() { return *tester.findState<EditViewState<InputPair>>(); }
  _MapEntryFormState* form() { return tester.findState<_MapEntryFormState>(); }
  // With several form pages in the tree, the one found last supplies the error.
  std::optional<QString> banner() {
    const FormPage* p = nullptr;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(FormPage); }))
      p = &static_cast<const FormPage&>(e->widget());
    return p ? p->error : std::nullopt;
  }
  // Needs an open entry form, because form() is dereferenced. A refused submit leaves the form
  // open, so fill can be called again with corrected text.
  void fill(const QString& key, const QString& value) {
    form()->keyController().setText(key);
    form()->valueController().setText(value);
    form()->handleSubmit();
    tester.pumpAndSettle();
  }
  QList<InputPair> map{{u"a.lan"_s, u"10.0.0.1"_s}, {u"b.lan"_s, u"10.0.0.2"_s}};
  std::optional<QList<InputPair>> saved;
};

TEST_F(MapEditViewTest, ATakenKeyIsRefusedOnlyAfterConfirm) {
  open();
  page().handleAdd();
  tester.pumpAndSettle();
  ASSERT_TRUE(form());
  form()->keyController().setText(u"b.lan"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(banner()) << "nothing before the first Confirm";
  fill(u"b.lan"_s, u"1.1.1.1"_s);
  EXPECT_EQ(banner(), u"Key already exists"_s);
  fill(u" c.lan "_s, u" 1.1.1.1 "_s);
  EXPECT_FALSE(form());
  EXPECT_EQ(page().entries().last(), (InputPair{u"c.lan"_s, u"1.1.1.1"_s})) << "stored trimmed";
}

TEST_F(MapEditViewTest, AnEditedEntryKeepsItsPlaceUnderANewKey) {
  open();
  page().handleEdit(map[0]);
  tester.pumpAndSettle();
  // The entry's own key does not count as taken, otherwise this would be refused as a duplicate.
  fill(u"a.lan"_s, u"10.0.0.1"_s);  // confirmed unchanged: accepted, page unchanged
  EXPECT_FALSE(page().changed());
  EXPECT_FALSE(barAction(u"Save"_s));
  page().handleEdit(map[0]);
  tester.pumpAndSettle();
  fill(u"b.lan"_s, u"x"_s);
  EXPECT_EQ(banner(), u"Key already exists"_s) << "another entry's key";
  fill(u"z.lan"_s, u"10.0.0.9"_s);
  EXPECT_EQ(page().entries(), (QList<InputPair>{{u"z.lan"_s, u"10.0.0.9"_s}, {u"b.lan"_s, u"10.0.0.2"_s}}));
  pressBarAction(u"Save"_s);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (QList<InputPair>{{u"z.lan"_s, u"10.0.0.9"_s}, {u"b.lan"_s, u"10.0.0.2"_s}})) << "in the page's order";
}

TEST_F(MapEditViewTest, SpacesOnlyCountAsEmpty) {
  open();
  page().handleAdd();
  tester.pumpAndSettle();
  fill(u"   "_s, u"1"_s);
  EXPECT_EQ(banner(), u"Key cannot be empty"_s);
  // A valid key gets past the key check, so the blank value is what gets reported.
  fill(u"k"_s, u"   "_s);
  EXPECT_EQ(banner(), u"Value cannot be empty"_s);
}

}  // namespace
}  // namespace ov::testing

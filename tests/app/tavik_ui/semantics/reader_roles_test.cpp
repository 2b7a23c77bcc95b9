// What a reader meets in the kit's containers: a list and its items, a dialog named by its title.
#include "../fields/field_fixture.h"

#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "toolkit/rendering/semantics.h"

namespace tavik {
namespace {

class ReaderRolesTest : public FieldFixture {
 protected:
  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
};

TEST_F(ReaderRolesTest, AListHoldsOneItemPerEntryInOrder) {
  const QString names[] = {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
  auto list = tk::make<TavikListView>(3, [&names](tk::BuildContext&, int i) -> tk::WidgetRef {
    return tk::make<tk::SizedBox>(std::nullopt, 40.0, tk::make<tk::Text>(names[i]));
  });
  list->spacing = 4;  // the gaps between entries are no items
  pump(tk::make<tk::SizedBox>(std::nullopt, 400.0, list));
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* l = t.find([](const tk::SemanticsNode& x) { return x.isList; });
  ASSERT_NE(l, nullptr);
  std::vector<QString> items;
  l->find([&items](const tk::SemanticsNode& x) {
    if (x.isListItem) items.push_back(x.label);
    return false;
  });
  EXPECT_EQ(items, (std::vector<QString>{names[0], names[1], names[2]}));
}

TEST_F(ReaderRolesTest, ADialogIsNamedByItsTitle) {
  pump(tk::make<AlertDialog>(QStringLiteral("Delete the profile?"), tk::make<tk::Text>(QStringLiteral("It goes for good."))));
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* d = t.find([](const tk::SemanticsNode& x) { return x.isDialog; });
  ASSERT_NE(d, nullptr);
  // The content merges in after the title, which a reader hears first.
  EXPECT_TRUE(d->label.startsWith(QStringLiteral("Delete the profile?\n"))) << d->label.toStdString();
  EXPECT_NE(d->find([](const tk::SemanticsNode& x) { return x.isHeader; }), nullptr);
}

}  // namespace
}  // namespace tavik

/*
 * Drives the filters page and its form against stored app settings and a running core. Each test
 * opens the form through the page's state, sets texts through the form's controllers and saves,
 * then compares the form's issue, the marked rows and the stored filters. Saving is asynchronous
 * because the core judges the expression, so tests go through save(), which waits for the outcome.
 * A refused form stays open and can be corrected and saved again; an accepted one closes.
 */
#include "app/features/filters/ui/filters_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/form/form_row.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/providers/assembly/assembly_fixture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// The filters page over the app settings, its expressions judged by the real core.
class FiltersViewTest : public AssemblyFixture {
 protected:
  // The core is started and the three filters are stored before the page is built, so its first
  // frame already shows them. The locale is fixed to English because the tests compare message
  // texts.
  void SetUp() override {
    AssemblyFixture::SetUp();
    placeGeodataFiles();
    startAndInitCore();
    setFilters({{u"HK"_s, u"hk"_s}, {u"JP"_s, u"jp"_s}, {u"US"_s, u"us"_s}});
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->home = tk::make<FiltersView>();
    app->navigatorKey = tavik::rootNavigatorKey();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // The page leaves the tree before the base fixture tears down. The focus manager is a single
  // shared object that outlives the tester, so focus goes back to its root scope instead of
  // staying with a field of this test.
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    AssemblyFixture::TearDown();
  }

  void setFilters(QList<Filter> filters) {
    container().notifier(appSettingProvider).update([filters = std::move(filters)](AppSettingProps p) {
      p.filters = filters;
      return p;
    });
  }
  // Reads the stored settings, not what the page shows, so a filter appears here only once it has
  // been saved.
  QList<Filter> filters() { return container().read(appSettingProvider).filters; }
  QList<QString> labels() {
    QList<QString> out;
    for (const Filter& f : filters()) out.append(f.label);
    return out;
  }
  // Null when no form is open. It is looked up anew each time, as a pointer kept across a
  // successful save would point to a form that is gone.
  _FilterFormState* form() { return tester.findState<_FilterFormState>(); }
  // No filter opens the form for a new one; a given filter opens it for editing.
  void openForm(std::optional<Filter> filter) {
    tester.findState<FiltersViewState>()->handleAddOrUpdate(std::move(filter));
    tester.pumpAndSettle();
    ASSERT_TRUE(form()) << probe.describe();
  }
  // Replaces the field's whole text rather than adding to it.
  void type(tk::TextEditingController& field, const QString& text) {
    field.setText(text);
    tester.pumpAndSettle();
  }
  // Saves and waits for the core's verdict.
  void save() {
    form()->handleSubmit();
    // The wait ends when the form has closed, meaning accepted, or is still there but no longer
    // submitting, meaning refused. The null check must come first, and each round pumps a frame so
    // that the view can move on.
    ASSERT_TRUE(pumpUntil([&] {
      tester.pump(std::chrono::milliseconds(16));
      return !form() || !form()->submitting();
    }, 20000));
    tester.pumpAndSettle();
  }
  // The titles of the form rows marked as holding the issue.
  QList<QString> markedRows() {
    QList<QString> out;
    // The exact type comparison is what makes the static_cast on the next line valid.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(FormRow); }))
      if (const auto& row = static_cast<const FormRow&>(e->widget()); row.hasError) out.append(row.title);
    return out;
  }

  // The tester is declared first because the pointer and the probe are built on it; members are
  // destroyed in reverse order, so it also outlives them.
  tk::ViewTester tester{QSizeF(800, 700)};
  tk::PointerTester pointer{tester};
  ov::testing::SemanticsProbe probe{tester, pointer};
};

TEST_F(FiltersViewTest, AnExpressionTheCoreRefusesShowsItsMessageUntilChanged) {
  openForm(std::nullopt);
  type(form()->labelController(), u"Broken"_s);
  type(form()->regexController(), u"("_s);
  save();
  ASSERT_TRUE(form()) << "refused: the form stays" << probe.describe();
  // A copy, so that its message can still be looked for after the form has dropped the issue.
  const std::optional<FilterIssue> issue = form()->issue();
  ASSERT_TRUE(issue && issue->field == FilterField::regex && !issue->message.isEmpty()) << probe.describe();
  EXPECT_NE(issue->message, u"Regex cannot be empty"_s) << "the core's own message";
  EXPECT_TRUE(probe.showsText(issue->message)) << "in the banner" << probe.describe();
  EXPECT_EQ(markedRows(), QList<QString>{u"Regex"_s});

  // "(x" is still not a valid expression, but typing does not ask the core, so no issue shows.
  type(form()->regexController(), u"(x"_s);
  EXPECT_FALSE(form()->issue()) << "changed: the verdict goes until the next save";
  EXPECT_FALSE(probe.showsText(issue->message));
  type(form()->regexController(), u"(x)"_s);
  save();
  EXPECT_FALSE(form()) << "accepted: closed";
  EXPECT_EQ(labels(), (QList<QString>{u"HK"_s, u"JP"_s, u"US"_s, u"Broken"_s}));
  EXPECT_EQ(filters().last().regex, u"(x)"_s);
}

TEST_F(FiltersViewTest, EmptyFieldsAreShownAfterTheFirstSaveAndFollowTyping) {
  openForm(std::nullopt);
  EXPECT_FALSE(probe.showsText(u"Label cannot be empty"_s)) << "nothing before a save";
  // Both fields are empty, yet only the label is reported, since one issue is shown at a time.
  save();
  EXPECT_TRUE(probe.showsText(u"Label cannot be empty"_s)) << probe.describe();
  EXPECT_EQ(markedRows(), QList<QString>{u"Label"_s});
  // With the label filled in, the issue moves on to the expression without a second save.
  type(form()->labelController(), u"TW"_s);
  EXPECT_TRUE(probe.showsText(u"Regex cannot be empty"_s)) << "live" << probe.describe();
  EXPECT_EQ(markedRows(), QList<QString>{u"Regex"_s});
  EXPECT_EQ(labels().size(), 3);
}

TEST_F(FiltersViewTest, LabelsAreTrimmedAndJudgedTrimmed) {
  openForm(std::nullopt);
  type(form()->labelController(), u"  HK  "_s);
  type(form()->regexController(), u"hong"_s);
  save();
  // "  HK  " becomes "HK", which is already stored. The form stays open, and the next attempt goes
  // through the same one.
  EXPECT_TRUE(probe.showsText(u"Label already exists"_s)) << probe.describe();
  type(form()->labelController(), u"  TW  "_s);
  type(form()->regexController(), u"  tw|taipei "_s);
  save();
  ASSERT_FALSE(form()) << probe.describe();
  EXPECT_EQ(labels(), (QList<QString>{u"HK"_s, u"JP"_s, u"US"_s, u"TW"_s}));
  EXPECT_EQ(filters().last().regex, u"tw|taipei"_s);
}

TEST_F(FiltersViewTest, EditingKeepsTheFiltersPlace) {
  // Its own label is no duplicate.
  openForm(filters()[1]);
  type(form()->regexController(), u"jp|tokyo"_s);
  save();
  ASSERT_FALSE(form()) << probe.describe();
  EXPECT_EQ(filters()[1].regex, u"jp|tokyo"_s);

  // The filter is read again because its expression has just changed. Renaming must replace the
  // entry found under the old label, so "Japan" takes index 1 and nothing is added.
  openForm(filters()[1]);
  EXPECT_TRUE(probe.showsText(u"Edit"_s));
  type(form()->labelController(), u"Japan"_s);
  save();
  ASSERT_FALSE(form()) << probe.describe();
  EXPECT_EQ(labels(), (QList<QString>{u"HK"_s, u"Japan"_s, u"US"_s}));
}

}  // namespace
}  // namespace ov::testing

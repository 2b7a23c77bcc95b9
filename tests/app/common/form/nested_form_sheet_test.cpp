/*
 * Opens a nested form sheet on a draft held by an overridden provider and checks what dismissing
 * it does. The outcome depends on whether the draft differs from its opening value, whether pages
 * were pushed, and how the save and exit questions are answered. Both questions are injected as
 * futures that the test completes, so it can look at the sheet while an answer is still awaited.
 * The last test uses the form view fixture instead and compares the layout of nested and plain
 * sheets.
 */
#include "app/common/ui/form/nested_form_sheet.h"

#include "tests/app/common/form/bar_placement.h"
#include "tests/app/common/form/form_view_fixture.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Compared by value, which lets an edit that is later undone count as no change.
struct Group {
  QString name;
  QString type;
  bool operator==(const Group&) const = default;
};

// Has no default value: building it throws, so the provider can be read only where a scope
// overrides it, as the sheets opened here do.
class GroupDraft final : public AutoDisposeNotifierMixin<Group> {
 public:
  Group build(Ref&) override { throwMustBeOverridden(u"groupDraftProvider"_s); }
};
inline const NotifierProvider<GroupDraft> groupDraftProvider("groupDraftProvider");

// A question whose answers the test gives, counting how often it was asked.
struct Question {
  int asked = 0;
  // Set from the moment a question is asked until it is answered. Asking again in between replaces
  // it, and the earlier future could then no longer be answered from here.
  std::optional<tk::Completer<std::optional<bool>>> pending;
  std::function<tk::Future<std::optional<bool>>()> fn() {
    // Captures this, so the Question must outlive any sheet that holds the function. As fixture
    // members they do.
    return [this] {
      ++asked;
      pending.emplace();
      return pending->future();
    };
  }
  // Requires a waiting question, because pending is dereferenced unchecked.
  void answer(std::optional<bool> a) {
    auto c = *pending;
    // Cleared before completing: the completion may lead to another question, whose new completer
    // a later reset would wipe out.
    pending.reset();
    c.complete(a);
  }
};

class NestedFormSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globalState().setContainer(std::make_unique<ProviderContainer>());
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ContextProbe>(&home);
    tester.pumpWidget(app);
    // The first build fills in home, which open() dereferences.
    tester.pumpAndSettle();
  }
  void TearDown() override {
    // The tree is replaced before the container is dropped, so widgets go away while their
    // providers still exist. The focus manager is a shared instance that outlives the test, so
    // focus returns to its root scope for the next one.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }

  void open(Group group, bool bindsSave = true) {
    showNestedFormSheetAny(
        *home, NestedFormSheet::reading<Group>([](ProviderContainer& c) { return c.read(groupDraftProvider); }),
        [this, bindsSave](tk::BuildContext& context) -> tk::WidgetRef {
          // The bound save only counts its runs and completes at once. It does not close the
          // sheet, which lets a test see that confirming leaves the closing to the save.
          if (bindsSave) NestedFormSheet::bindSave(context, [this] {
            ++saves;
            tk::Completer<tk::Unit> c;
            c.complete();
            return c.future();
          });
          return tk::make<ContextProbe>(&page);
        },
        {groupDraftProvider.overrideWithValue(group)}, std::nullopt,
        {.confirmExitWindow = exitQuestion.fn(), .saveChanges = saveQuestion.fn()});
    tester.pumpAndSettle();
  }
  NestedFormSheetState* sheet() { return tester.findState<NestedFormSheetState>(); }
  // Goes through the container found from the page inside the sheet, since the override with the
  // draft lives there and not in the global container. Call it only after open(), which sets page.
  void edit(std::function<Group(Group)> change) {
    StateScope::containerOf(*page).notifier(groupDraftProvider).update(std::move(change));
  }
  // Needs an open sheet, so a test that expects closing must not call it again afterwards.
  void dismiss(bool pagesPushed = false) {
    sheet()->handleDismiss(pagesPushed);
    tester.pumpAndSettle();
  }

  tk::ViewTester tester{QSizeF(1000, 800)};
  tk::BuildContext* home = nullptr;
  tk::BuildContext* page = nullptr;
  // Kept apart so that a test can tell which of the two was asked.
  Question exitQuestion, saveQuestion;
  int saves = 0;
};

TEST_F(NestedFormSheetTest, WithoutEditsItClosesWithoutAQuestion) {
  open({u"Auto"_s, u"select"_s});
  ASSERT_TRUE(sheet());
  dismiss();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(saveQuestion.asked + exitQuestion.asked, 0);
}

TEST_F(NestedFormSheetTest, AnEditChangedBackClosesWithoutAQuestion) {
  open({u"Auto"_s, u"select"_s});
  edit([](Group g) { g.type = u"fallback"_s; return g; });
  edit([](Group g) { g.type = u"select"_s; return g; });
  dismiss();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(saveQuestion.asked, 0);
}

TEST_F(NestedFormSheetTest, DismissedTwiceAfterAnEditItAsksOnce) {
  open({u"Auto"_s, u"select"_s});
  edit([](Group g) { g.name = u"Proxy"_s; return g; });
  // Nothing is pumped between the two calls, so the second arrives while the first still waits for
  // its answer.
  sheet()->handleDismiss(false);
  sheet()->handleDismiss(true);  // a second tap on the barrier while the first waits
  tester.pumpAndSettle();
  EXPECT_EQ(saveQuestion.asked, 1);
  EXPECT_EQ(exitQuestion.asked, 0);

  // Dismissing the question keeps the sheet and the edit; leaving again asks again.
  saveQuestion.answer(std::nullopt);
  tester.pumpAndSettle();
  ASSERT_TRUE(sheet());
  EXPECT_TRUE(sheet()->changed());
  dismiss();
  EXPECT_EQ(saveQuestion.asked, 2);

  // "Cancel" discards the changes and closes.
  saveQuestion.answer(false);
  tester.pumpAndSettle();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(saves, 0);
}

TEST_F(NestedFormSheetTest, ConfirmRunsTheBoundSaveWhichDecidesAboutClosing) {
  open({u"Auto"_s, u"select"_s});
  edit([](Group g) { g.name = u"Proxy"_s; return g; });
  dismiss();
  saveQuestion.answer(true);
  tester.pumpAndSettle();
  EXPECT_EQ(saves, 1);
  ASSERT_TRUE(sheet()) << "the bound save closes the sheet itself";
  // If the sheet stayed busy after the save, the dismissal below could not ask a second time.
  EXPECT_FALSE(sheet()->busy());
  dismiss();
  EXPECT_EQ(saveQuestion.asked, 2);
}

TEST_F(NestedFormSheetTest, ConfirmWithoutABoundSaveLeavesTheSheetOpen) {
  open({u"Auto"_s, u"select"_s}, false);
  edit([](Group g) { g.name = u"Proxy"_s; return g; });
  dismiss();
  saveQuestion.answer(true);
  tester.pumpAndSettle();
  // With nothing bound there is no save to run, so the answer neither closes the sheet nor loses
  // the edit.
  ASSERT_TRUE(sheet());
  EXPECT_TRUE(sheet()->changed());
}

TEST_F(NestedFormSheetTest, WithPagesPushedAndNoEditItAsksToExitTheWindow) {
  open({u"Auto"_s, u"select"_s});
  dismiss(true);
  EXPECT_EQ(exitQuestion.asked, 1);
  // A refusal must keep the sheet and still allow the question to be asked again. The draft is
  // unchanged throughout, so the save question never comes up.
  exitQuestion.answer(false);
  tester.pumpAndSettle();
  ASSERT_TRUE(sheet());
  dismiss(true);
  exitQuestion.answer(true);
  tester.pumpAndSettle();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(saveQuestion.asked, 0);
}


// A form's first section title clears its sheet's bar and sits as far below the top of its sheet in
// a nested form sheet as in a plain form sheet: in the bottom sheet of a narrow window and in the
// form sheet of a wide one, with and without the error banner above it.
TEST_F(FormViewTest, TheFirstSectionTitleOfANestedFormSheetSitsAsInAPlainOne) {
  // Captured by reference in the form builder, so it has to be set before a sheet is opened.
  std::optional<QString> error;
  auto form = [&error](tk::BuildContext&) -> tk::WidgetRef {
    auto page = tk::make<FormPage>(u"Edit"_s, std::vector<tk::WidgetRef>{tavik::generateSection(
                                                  {tk::make<FormRow>(u"Name"_s)}, {.atTop = true, .title = u"Basic info"_s})});
    page->error = error;
    return page;
  };
  auto placement = [this] {
    return barPlacementOf(tester.find([](tk::Element& e) { return dynamic_cast<const tavik::ListHeader*>(&e.widget()); }));
  };
  for (const std::optional<QString>& banner : {std::optional<QString>(), std::optional<QString>(u"Name is taken"_s)}) {
    error = banner;
    for (const double width : {400.0, 1000.0}) {
      SCOPED_TRACE(QString(u"%1 wide, banner %2"_s).arg(width).arg(banner.value_or(u"none"_s)).toStdString());
      tk::MediaQueryData media = tester.mediaData();
      media.size = QSizeF(width, 800);
      tester.setMediaData(media);
      showHome();

      tavik::showFormSheet(context(), form);
      tester.pumpAndSettle();
      const BarPlacement plain = placement();
      // Makes sure there is a bar with a real height, otherwise the comparison below it could hold
      // trivially.
      ASSERT_GT(plain.barBottom, 0) << describe();
      EXPECT_GE(plain.top, plain.barBottom) << describe();
      // The plain sheet must be gone before the nested one opens, or the header search could
      // measure the wrong title.
      tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop();
      tester.pumpAndSettle();
      ASSERT_FALSE(find(u"Basic info"_s)) << describe();

      showNestedFormSheetAny(context(),
                             NestedFormSheet::reading<Group>([](ProviderContainer& c) { return c.read(groupDraftProvider); }),
                             form, {groupDraftProvider.overrideWithValue(Group{})}, std::nullopt, {});
      tester.pumpAndSettle();
      const BarPlacement nested = placement();
      // Compares positions relative to each page, so the two sheets need not start at the same
      // height in the window.
      EXPECT_EQ(nested.topInPage(), plain.topInPage());
      EXPECT_GE(nested.top, nested.barBottom) << describe();
      tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop();
      tester.pumpAndSettle();
    }
  }
}

}  // namespace
}  // namespace ov::testing

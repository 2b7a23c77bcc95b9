#include "app/common/ui/nested_sheet.h"

#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

// Keeps the context it is built in.
class Probe final : public tk::StatelessWidget {
 public:
  explicit Probe(tk::BuildContext** into) : into(into) {}
  tk::BuildContext** into;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    *into = &context;
    return tk::make<tk::SizedBox>(std::nullopt, 200.0);
  }
};

tk::RoutePageBuilder probePage(tk::BuildContext** into, std::optional<double> topInset = std::nullopt) {
  return [into, topInset](tk::BuildContext&) -> tk::WidgetRef {
    tk::WidgetRef probe = tk::make<Probe>(into);
    if (topInset) probe = tk::make<tavik::TopInsetScope>(*topInset, probe);
    return probe;
  };
}

// The kit's app on the root navigator key; `width` at most 600 is the mobile layout.
class NestedSheetTest : public ::testing::Test {
 protected:
  void mount(double width) {
    if (tester) tester->pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.reset();
    home = nullptr;
    tester = std::make_unique<tk::ViewTester>(QSizeF(width, 800));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<Probe>(&home);
    tester->pumpWidget(app);
    tester->pumpAndSettle();
    ASSERT_NE(home, nullptr);
  }
  ~NestedSheetTest() override {
    if (tester) tester->pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
  }
  size_t rootRoutes() { return tk::Navigator::of(*home).routes().size(); }
  static std::optional<tavik::SheetType> sheetType(tk::BuildContext& c) {
    const tavik::SheetProvider* p = tavik::SheetProvider::of(c);
    return p ? std::optional(p->type) : std::nullopt;
  }

  std::unique_ptr<tk::ViewTester> tester;
  tk::BuildContext* home = nullptr;
};

TEST_F(NestedSheetTest, ASheetOpensOnceAndLaterPagesGoInsideIt) {
  struct Case {
    const char* name;
    double width;
    tavik::SheetType type;
    bool compact;
  } cases[] = {{"mobile: bottom sheet", 400, tavik::SheetType::bottomSheet, true},
               {"desktop: side sheet", 1000, tavik::SheetType::sideSheet, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mount(c.width);
    EXPECT_FALSE(isInCompactSheet(*home));
    EXPECT_EQ(rootRoutes(), 1u);

    tk::BuildContext* first = nullptr;
    std::optional<std::optional<int>> result;
    showNestedSheet<int>(*home, probePage(&first)).then([&](const std::optional<int>& r) { result = r; });
    tester->pumpAndSettle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rootRoutes(), 2u);
    EXPECT_TRUE(tavik::isSheetPage(*first));
    EXPECT_EQ(sheetType(*first), c.type);
    EXPECT_EQ(isInCompactSheet(*first), c.compact);

    // From inside the sheet: its next page, no second sheet.
    tk::BuildContext* second = nullptr;
    showNestedSheet<int>(*first, probePage(&second));
    tester->pumpAndSettle();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(rootRoutes(), 2u);
    EXPECT_EQ(&tk::Navigator::of(*second), &tk::Navigator::of(*first));
    EXPECT_EQ(tk::Navigator::of(*second).routes().size(), 2u);

    // An already built page goes inside as well.
    tk::BuildContext* third = nullptr;
    pushNestedPage<int>(*second, tk::make<Probe>(&third));
    tester->pumpAndSettle();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(rootRoutes(), 2u);
    EXPECT_EQ(tk::Navigator::of(*third).routes().size(), 3u);

    // The sheet's result reaches the opener, typed.
    tavik::SheetProvider::of(*third)->popSheet(tk::RouteResult(7));
    tester->pumpAndSettle();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::optional<int>(7));
    EXPECT_EQ(rootRoutes(), 1u);
  }
}

// Escape reaches both the sheet's dismiss guard and its pop guard: the sheet closes, and the page
// under it stays however often Escape is pressed.
TEST_F(NestedSheetTest, EscapeClosesTheSheetAndNothingUnderIt) {
  for (const bool pushed : {false, true}) {
    for (const double width : {400.0, 1000.0}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << (pushed ? ", a page pushed" : ""));
      mount(width);
      tk::BuildContext* first = nullptr;
      showNestedSheet<int>(*home, probePage(&first));
      tester->pumpAndSettle();
      ASSERT_EQ(rootRoutes(), 2u);
      if (pushed) {
        tk::BuildContext* second = nullptr;
        showNestedSheet<int>(*first, probePage(&second));
        tester->pumpAndSettle();
        ASSERT_EQ(tk::Navigator::of(*second).routes().size(), 2u);
      }
      // A bottom sheet closes at once; a side sheet goes back a page first.
      const tk::KeyEvent escape{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}};
      for (int press = 0; press < 3; ++press) {
        tk::FocusManager::instance().handleKeyEvent(escape);
        tester->pumpAndSettle();
        ASSERT_GE(rootRoutes(), 1u) << "press " << press;
      }
      EXPECT_EQ(rootRoutes(), 1u);
    }
  }
}

TEST_F(NestedSheetTest, ExtendOpensASideSheetOrAFullPage) {
  struct Case {
    const char* name;
    double width;
    bool fullPage;
    bool inSheet;  // the page sits in a sheet's navigator
    std::optional<tavik::SheetType> type;
  } cases[] = {{"desktop", 1000, false, true, tavik::SheetType::sideSheet},
               {"desktop, full page asked", 1000, true, false, tavik::SheetType::page},
               {"mobile", 400, false, false, tavik::SheetType::page}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mount(c.width);
    tk::BuildContext* page = nullptr;
    showNestedExtend<int>(*home, probePage(&page), tavik::ExtendProps{c.fullPage});
    tester->pumpAndSettle();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(rootRoutes(), 2u);
    EXPECT_EQ(tavik::isSheetPage(*page), c.inSheet);
    EXPECT_EQ(sheetType(*page), c.type);
    EXPECT_FALSE(isInCompactSheet(*page));

    // Further pages: inside the side sheet, else full pages on the root navigator.
    tk::BuildContext* next = nullptr;
    showNestedExtend<int>(*page, probePage(&next));
    tester->pumpAndSettle();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(rootRoutes(), c.inSheet ? 2u : 3u);
    tk::BuildContext* built = nullptr;
    pushNestedPage<int>(*page, tk::make<Probe>(&built));
    tester->pumpAndSettle();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(rootRoutes(), c.inSheet ? 2u : 4u);
  }
}

TEST_F(NestedSheetTest, TopPaddingsOfContentAndSections) {
  // A full page: the app bar inset plus 12; sections start a header's padding higher.
  mount(1000);
  const double pageTop = contentTopPadding(*home);
  EXPECT_GT(pageTop, 12);
  const double header = tavik::listHeaderPaddingOf(*home, tavik::ListInsets::of(*home).inner).top;
  EXPECT_DOUBLE_EQ(sectionsTopPadding(*home), std::max(0.0, pageTop - header));

  // A bottom sheet without a top inset scope: 68.
  mount(400);
  tk::BuildContext* sheet = nullptr;
  showNestedSheet<int>(*home, probePage(&sheet));
  tester->pumpAndSettle();
  ASSERT_NE(sheet, nullptr);
  EXPECT_DOUBLE_EQ(contentTopPadding(*sheet), 68);
  EXPECT_GE(sectionsTopPadding(*sheet), 0);

  // A top inset scope wins; a small one never makes the sections' padding negative.
  tk::BuildContext* inset = nullptr;
  showNestedSheet<int>(*sheet, probePage(&inset, 5.0));
  tester->pumpAndSettle();
  ASSERT_NE(inset, nullptr);
  EXPECT_DOUBLE_EQ(contentTopPadding(*inset), 5);
  EXPECT_DOUBLE_EQ(sectionsTopPadding(*inset), 0);
}

}  // namespace
}  // namespace ov::testing

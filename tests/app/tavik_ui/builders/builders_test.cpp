/*
 * Checks when two caching builders run their callback again and when they keep what it built
 * before. Each fixture counts the runs in a lambda that captures the fixture, and successive pumps
 * update one tree, so the counts add up in the course of a test and each expectation depends on
 * the pumps before it.
 */
#include "app/tavik_ui/builders/memo_builder.h"

#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

struct MemoFixture {
  tk::ViewTester tester{QSizeF(300, 300)};
  int builds = 0;
  void pump(std::vector<QVariant> dependencies, ThemeDataRef theme) {
    auto memo = tk::make<MemoBuilder>(std::move(dependencies), [this](tk::BuildContext& context) -> tk::WidgetRef {
      // Reading the theme below makes the builder depend on that scope. Without the read, the dark
      // theme at the end of the test would cause no fourth build.
      ++builds;
      (void)Theme::of(context);
      return tk::make<tk::SizedBox>(10.0, 10.0);
    });
    tester.pumpWidget(tk::make<Theme>(theme, memo));
  }
};

TEST(MemoBuilderTest, RebuildsOnlyWhenADependencyOrAReadScopeChanges) {
  MemoFixture f;
  const ThemeDataRef theme = ThemeData::create();
  f.pump({1, QStringLiteral("a")}, theme);
  EXPECT_EQ(f.builds, 1);
  f.pump({1, QStringLiteral("a")}, theme);  // equal elements in order, a new builder
  EXPECT_EQ(f.builds, 1);
  f.pump({1, QStringLiteral("b")}, theme);
  EXPECT_EQ(f.builds, 2);
  f.pump({1, QStringLiteral("b"), 3}, theme);
  EXPECT_EQ(f.builds, 3);
  f.pump({1, QStringLiteral("b"), 3}, ThemeData::create({.brightness = tk::Brightness::dark}));
  EXPECT_EQ(f.builds, 4);
}

struct WidthFixture {
  tk::ViewTester tester{QSizeF(400, 400)};
  int builds = 0;
  double width = 0;
  // Kept between pumps, because a new function object alone causes a rebuild; a test replaces it
  // on purpose with makeBuilder().
  std::shared_ptr<const WidthBuilder::Builder> builder = makeBuilder();
  std::shared_ptr<const WidthBuilder::Builder> makeBuilder() {
    return std::make_shared<const WidthBuilder::Builder>([this](tk::BuildContext&, double w) -> tk::WidgetRef {
      ++builds;
      width = w;
      return tk::make<tk::SizedBox>(10.0, 10.0);
    });
  }
  // The align lets the box take w by h instead of being stretched to the view.
  void pump(double w, double h) {
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(),
                                          tk::make<tk::SizedBox>(w, h, tk::make<WidthBuilder>(builder))));
  }
};

TEST(WidthBuilderTest, RebuildsForAnotherWidthOrAnotherBuilderOnly) {
  WidthFixture f;
  f.pump(200, 100);
  EXPECT_EQ(f.builds, 1);
  EXPECT_EQ(f.width, 200);
  f.pump(200, 150);  // only the height changed
  EXPECT_EQ(f.builds, 1);
  f.pump(250, 150);
  EXPECT_EQ(f.builds, 2);
  EXPECT_EQ(f.width, 250);
  f.builder = f.makeBuilder();  // a new function object at the same width
  f.pump(250, 150);
  EXPECT_EQ(f.builds, 3);
  // Unbounded: the builder is told infinity.
  f.tester.pumpWidget(tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<WidthBuilder>(f.builder)}));
  EXPECT_TRUE(std::isinf(f.width));
}

}  // namespace
}  // namespace tavik

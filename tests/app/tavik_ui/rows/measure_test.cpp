/*
 * Checks Measure, which lays out text to find its size and caches the results, and MeasureScope,
 * which hands a measurer down the widget tree. The cache tests watch layoutCount and sizeCacheSize
 * to tell a stored answer from a new layout. The others compare sizes and row heights at text
 * scales 1 and 2, and count how often a widget that depends on the scope is rebuilt.
 */
#include "app/tavik_ui/measure/measure.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

tk::TextStyle style(double size) {
  tk::TextStyle s;
  s.fontSize = size;
  return s;
}

TEST(MeasureTest, SameTextStyleAndLinesLayOutOnce) {
  Measure m(ThemeData::create(), 1.0);
  const QSizeF a = m.computeTextSize(QStringLiteral("Label"), style(14));
  const QSizeF b = m.computeTextSize(QStringLiteral("Label"), style(14));
  EXPECT_EQ(a, b);
  EXPECT_EQ(m.layoutCount(), 1);
  // Another style, another line limit: each its own layout.
  m.computeTextSize(QStringLiteral("Label"), style(15));
  m.computeTextSize(QStringLiteral("Label"), style(14), 1);
  // One layout for the first call, none for its repeat, and one each for the new size and the new
  // line limit.
  EXPECT_EQ(m.layoutCount(), 3);
  // Line heights are measured once per ramp style.
  const double h = m.textHeight(AppTextStyle::body);
  EXPECT_GT(h, 0);
  const int layouts = m.layoutCount();
  EXPECT_EQ(m.textHeight(AppTextStyle::body), h);
  EXPECT_EQ(m.layoutCount(), layouts);
}

TEST(MeasureTest, AFullSizeCacheIsEmptiedByTheNextNewText) {
  Measure m(ThemeData::create(), 1.0);
  // Each number is a distinct text and so a distinct entry. Filling the cache exactly to the limit
  // must not empty it yet.
  for (int i = 0; i < int(Measure::kSizeCacheLimit); ++i) m.computeTextSize(QString::number(i), style(12));
  EXPECT_EQ(m.sizeCacheSize(), Measure::kSizeCacheLimit);
  m.computeTextSize(QStringLiteral("new"), style(12));
  EXPECT_EQ(m.sizeCacheSize(), 1u);
  const int layouts = m.layoutCount();
  m.computeTextSize(QStringLiteral("0"), style(12));
  // The text "0" was measured in the loop but went with the rest when the cache was emptied, so it
  // costs a layout again.
  EXPECT_EQ(m.layoutCount(), layouts + 1);
}

TEST(MeasureTest, LinesComeFromBreaksAndTheLimitAndScale) {
  Measure m(ThemeData::create(), 1.0);
  const double one = m.computeTextSize(QStringLiteral("a"), style(14)).height();
  const QSizeF two = m.computeTextSize(QStringLiteral("a\nb\nc"), style(14), 2);
  EXPECT_NEAR(two.height(), 2 * one, 1.0);  // lines are set on whole pixels
  // No width limit: a long line stays one line.
  const QString longText = QString(QStringLiteral("word ")).repeated(200);
  EXPECT_NEAR(m.computeTextSize(longText, style(14)).height(), one, 0.5);
  Measure big(ThemeData::create(), 2.0);
  // A little less than double, since line heights are rounded.
  EXPECT_GT(big.textHeight(AppTextStyle::body), 1.8 * m.textHeight(AppTextStyle::body));
  // Row heights: never below 44.
  EXPECT_GE(m.listRowHeight(ListTextScale::compact), 44);
  // The 31 and 20 are the row's vertical paddings, 15.5 and 10 on each side, and must agree with
  // what ListRow lays out.
  EXPECT_DOUBLE_EQ(big.listRowHeight(), big.listTitleHeight() + 31);
  EXPECT_DOUBLE_EQ(big.listTwoLineRowHeight(), big.listTitleHeight() + big.listSubtitleHeight() + 20);
}

// A new measurer in the scope rebuilds its dependants; the same one does not.
TEST(MeasureTest, ScopeNotifiesOnlyForAnotherMeasurer) {
  tk::ViewTester tester;
  int builds = 0;
  double seen = 0;
  // The same child widget goes into every pump, so a rebuild can only come from its dependency on
  // the scope.
  auto child = tk::make<tk::Builder>([&](tk::BuildContext& context) -> tk::WidgetRef {
    ++builds;
    seen = MeasureScope::of(context).textScaleFactor();
    return tk::make<tk::SizedBox>(1.0, 1.0);
  });
  auto first = std::make_shared<Measure>(ThemeData::create(), 1.0);
  tester.pumpWidget(tk::make<MeasureScope>(first, child));
  tester.pumpWidget(tk::make<MeasureScope>(first, child));
  EXPECT_EQ(builds, 1);
  tester.pumpWidget(tk::make<MeasureScope>(std::make_shared<Measure>(ThemeData::create(), 1.5), child));
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(seen, 1.5);
}

}  // namespace
}  // namespace tavik

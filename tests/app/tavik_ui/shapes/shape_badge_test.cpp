#include "app/tavik_ui/shapes/shape_badge.h"

#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>
#include <numbers>

namespace tavik {
namespace {

constexpr double kPi = std::numbers::pi;
const QColor kFill(0x65, 0x55, 0x8F);

tk::WidgetRef dot(tk::KeyRef key = nullptr) {
  return tk::make<tk::SizedBox>(12.0, 12.0, tk::ColoredBox(QColor(0xFF, 0xD8, 0x4D)), std::move(key));
}

// Badges as screens use them: plain, turned with a child that stays upright, and outlined
// inside, on and outside the edge.
tk::WidgetRef badgeRow() {
  const tk::BorderSide inside{QColor(0x1D, 0x1B, 0x20), 3, -1}, centred{QColor(0x1D, 0x1B, 0x20), 3, 0},
      outside{QColor(0x1D, 0x1B, 0x20), 3, 1};
  std::vector<tk::WidgetRef> badges = {
      tk::make<ShapeBadge>(MaterialShapes::cookie6Sided(), kFill, 48, 0, std::nullopt, dot()),
      tk::make<ShapeBadge>(MaterialShapes::clover4Leaf(), kFill, 48, kPi / 8, std::nullopt, dot()),
      tk::make<ShapeBadge>(MaterialShapes::cookie9Sided(), kFill, 48, 0, inside, dot()),
      tk::make<ShapeBadge>(MaterialShapes::cookie12Sided(), kFill, 48, 0, centred, dot()),
      tk::make<ShapeBadge>(MaterialShapes::circle(), kFill, 48, 0, outside, dot()),
  };
  std::vector<tk::WidgetRef> cells;
  for (auto& b : badges) cells.push_back(tk::make<tk::Padding>(tk::EdgeInsets::all(8), b));
  auto row = tk::make<tk::Row>(cells);
  row->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::ColoredBox(Qt::white, row));
}

TEST(ShapeBadgeTest, MatchesReference) {
  tk::ViewTester tester(QSizeF(5 * 64, 64));
  tester.pumpWidget(badgeRow());
  expectMatchesReference(tester.render(), "shape_badges");
}

// A badge of side 48 takes a 48 by 48 box and centres its child, which does not turn.
TEST(ShapeBadgeTest, SizesItselfAndCentresTheChild) {
  for (double turn : {0.0, kPi / 2}) {
    tk::ViewTester tester(QSizeF(200, 200));
    auto badgeKey = std::make_shared<tk::ValueKey<int>>(1);
    auto dotKey = std::make_shared<tk::ValueKey<int>>(2);
    tester.pumpWidget(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<ShapeBadge>(MaterialShapes::cookie6Sided(), kFill, 48, turn, std::nullopt, dot(dotKey), badgeKey)));
    const tk::RenderBox* badge = tester.renderBoxOf(badgeKey);
    const tk::RenderBox* child = tester.renderBoxOf(dotKey);
    ASSERT_TRUE(badge && child);
    EXPECT_EQ(badge->size(), QSizeF(48, 48));
    EXPECT_EQ(child->localToGlobal(QPointF()), QPointF(18, 18));
    // The shape fills its box: its centre is painted, the corner of the box is not.
    const QImage frame = tester.render();
    EXPECT_EQ(QColor(frame.pixel(24, 6)), kFill) << turn;  // upper part of the cookie
    EXPECT_EQ(QColor(frame.pixel(24, 24)).rgb(), QColor(0xFF, 0xD8, 0x4D).rgb());
    EXPECT_NE(QColor(frame.pixel(1, 1)), kFill);
  }
}

}  // namespace
}  // namespace tavik

/*
 * Checks popup placement as plain geometry, with no widget tree: a layout delegate is made from an
 * anchor and its insets, then asked for its child's constraints or for the position of a child of
 * a given size. A table covers how anchored popups are aligned, flipped and clamped. The pin test
 * depends on the order of its calls, because delegates that share a pin remember the corner placed
 * by an earlier call. The caret popup has its own delegate, with other gaps and a table of its
 * own.
 */
#include "app/tavik_ui/popups/popup_layout.h"

#include <gtest/gtest.h>

using namespace tavik;
using tk::EdgeInsets;

namespace {

const QSizeF kArea(400, 300);

struct PlaceCase {
  const char* where;
  PopupPlacement placement;
  QRectF anchor;
  QSizeF popup;
  QPointF expected;
  EdgeInsets insets = {};
  std::optional<QRectF> avoid = std::nullopt;
};

// GoogleTest finds this through the type's namespace and shows the case's name on failure in place
// of its raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.where; }

class PopupPlacementTest : public ::testing::TestWithParam<PlaceCase> {};

}  // namespace

// At the end placement the right edges line up and the top goes 8 above the anchor: 340 - 150 =
// 190 and 100 - 8 = 92. An anchor ending at 400 is held to 384, giving 234. Near the bottom, 242
// is cut to 284 - 120 = 164. The top margin does not hold here: 4 - 8 = -4 stops at 0, or at a top
// inset of 24.
TEST_P(PopupPlacementTest, PlacesThePopupInsideTheMargins) {
  // Below a point at 280 the popup would end at 400, past 284, so it goes above: 280 - 120 = 160.
  // A popup 200 high at 150 fits neither way and is clamped to 84. An avoided rectangle adds a gap
  // of 8, as in 200 - 8 - 120 = 72 above it and 130 + 8 = 138 under it.
  const PlaceCase& c = GetParam();
  // Each case gets a pin of its own, or the corner of one case could carry over to the next.
  PopupLayoutDelegate d(c.anchor, c.insets, c.placement, c.avoid, std::make_shared<PopupPin>());
  EXPECT_EQ(d.getPositionForChild(kArea, c.popup), c.expected);
}

// A 400 × 300 area: margins of 16 inside the insets.
INSTANTIATE_TEST_SUITE_P(
    Edges, PopupPlacementTest,
    ::testing::Values(
        PlaceCase{"end: room everywhere", PopupPlacement::overAnchorEnd, {300, 100, 40, 40}, {150, 120}, {190, 92}},
        PlaceCase{"end: flush with the right edge", PopupPlacement::overAnchorEnd, {360, 100, 40, 40}, {150, 120}, {234, 92}},
        PlaceCase{"end: right edge, right inset 10", PopupPlacement::overAnchorEnd, {360, 100, 40, 40}, {150, 120}, {224, 92},
                  EdgeInsets::only(0, 0, 10, 0)},
        PlaceCase{"end: near the bottom", PopupPlacement::overAnchorEnd, {300, 250, 40, 40}, {150, 120}, {190, 164}},
        PlaceCase{"end: anchor at the very top", PopupPlacement::overAnchorEnd, {300, 4, 40, 40}, {150, 120}, {190, 0}},
        PlaceCase{"end: anchor within the top margin", PopupPlacement::overAnchorEnd, {300, 20, 40, 40}, {150, 120}, {190, 12}},
        PlaceCase{"end: never above the safe area", PopupPlacement::overAnchorEnd, {300, 4, 40, 40}, {150, 120}, {190, 24},
                  EdgeInsets::only(0, 24, 0, 0)},
        PlaceCase{"start: flush with the left edge", PopupPlacement::overAnchorStart, {0, 100, 40, 40}, {150, 120}, {16, 92}},
        PlaceCase{"start: near the right edge", PopupPlacement::overAnchorStart, {330, 100, 40, 40}, {150, 120}, {234, 92}},
        PlaceCase{"below: room below", PopupPlacement::belowPoint, {100, 100, 0, 0}, {150, 120}, {100, 100}},
        PlaceCase{"below: 20 above the bottom opens above", PopupPlacement::belowPoint, {100, 280, 0, 0}, {150, 120}, {100, 160}},
        PlaceCase{"below: fits neither way, clamped to the bottom margin", PopupPlacement::belowPoint, {100, 150, 0, 0},
                  {150, 200}, {100, 84}},
        PlaceCase{"below: at the top edge", PopupPlacement::belowPoint, {100, 0, 0, 0}, {150, 120}, {100, 16}},
        PlaceCase{"below: at the right edge", PopupPlacement::belowPoint, {390, 100, 0, 0}, {150, 120}, {234, 100}},
        PlaceCase{"below: at the left edge", PopupPlacement::belowPoint, {2, 100, 0, 0}, {150, 120}, {16, 100}},
        PlaceCase{"below: above the avoided rectangle", PopupPlacement::belowPoint, {80, 230, 0, 0}, {150, 120}, {80, 72},
                  {}, QRectF(80, 200, 100, 30)},
        PlaceCase{"below: under the avoided rectangle", PopupPlacement::belowPoint, {80, 130, 0, 0}, {150, 120}, {80, 138},
                  {}, QRectF(80, 100, 100, 30)},
        PlaceCase{"below: the avoided rectangle leaves no room", PopupPlacement::belowPoint, {80, 60, 0, 0}, {150, 120},
                  {80, 60}, {}, QRectF(80, 60, 100, 150)}),
    [](const ::testing::TestParamInfo<PlaceCase>& i) { return "case" + std::to_string(i.index); });

TEST(PopupLayoutTest, ThePopupGetsTheAreaLessInsetsAndMargins) {
  // The insets take 10 and 30 across, 20 and 40 down. With 16 more on each side that leaves 328 by
  // 208. No pin is needed to work out constraints.
  PopupLayoutDelegate d({}, EdgeInsets::only(10, 20, 30, 40), PopupPlacement::belowPoint, std::nullopt, nullptr);
  const auto c = d.getConstraintsForChild(tk::BoxConstraints::tight(kArea));
  EXPECT_EQ(c.minWidth, 0);
  EXPECT_EQ(c.minHeight, 0);
  EXPECT_EQ(c.maxWidth, 400 - (40 + 32));
  EXPECT_EQ(c.maxHeight, 300 - (60 + 32));
  // 50 - 72 and 40 - 92 are negative, and a size limit must not be, so both stop at 0.
  const auto tiny = d.getConstraintsForChild(tk::BoxConstraints::tight(QSizeF(50, 40)));
  EXPECT_EQ(tiny.maxWidth, 0);
  EXPECT_EQ(tiny.maxHeight, 0);
}

TEST(PopupLayoutTest, ThePinKeepsTheTopRightCornerUntilAnInputChanges) {
  // Held outside the delegate, because a rebuild makes a new delegate and a corner stored inside
  // it would be lost.
  auto pin = std::make_shared<PopupPin>();
  const QRectF anchor(300, 100, 40, 40);
  PopupLayoutDelegate d(anchor, {}, PopupPlacement::overAnchorEnd, std::nullopt, pin);
  EXPECT_EQ(d.getPositionForChild(kArea, {150, 120}), QPointF(190, 92));
  // A wider, then a narrower and taller level: the corner (340, 92) stays.
  EXPECT_EQ(d.getPositionForChild(kArea, {200, 100}), QPointF(140, 92));
  EXPECT_EQ(d.getPositionForChild(kArea, {100, 160}), QPointF(240, 92));
  // Too tall for the pinned top: clamped to the bottom margin, the corner still held.
  EXPECT_EQ(d.getPositionForChild(kArea, {100, 200}), QPointF(240, 84));
  // Back to 92: the clamp to 84 was not written into the pin.
  EXPECT_EQ(d.getPositionForChild(kArea, {150, 120}), QPointF(190, 92));
  // An equal delegate made anew (a rebuild) keeps it too.
  PopupLayoutDelegate same(anchor, {}, PopupPlacement::overAnchorEnd, std::nullopt, pin);
  EXPECT_FALSE(same.shouldRelayout(d));
  EXPECT_EQ(same.getPositionForChild(kArea, {200, 100}), QPointF(140, 92));
  // The anchor moved, or the area changed: placed afresh.
  PopupLayoutDelegate moved(anchor.translated(-100, 0), {}, PopupPlacement::overAnchorEnd, std::nullopt, pin);
  EXPECT_TRUE(moved.shouldRelayout(d));
  // The anchor now ends at 240, so the corner is (240, 92) and the left edge 240 - 200 = 40.
  EXPECT_EQ(moved.getPositionForChild(kArea, {200, 100}), QPointF(40, 92));
  EXPECT_EQ(moved.getPositionForChild(QSizeF(400, 320), {150, 100}), QPointF(90, 92));
  // The pin comes from the placement, not from the clamp: a clamped popup keeps its clamped corner.
  PopupLayoutDelegate edge(QRectF(360, 100, 40, 40), {}, PopupPlacement::overAnchorEnd, std::nullopt, pin);
  EXPECT_EQ(edge.getPositionForChild(kArea, {150, 120}), QPointF(234, 92));
  EXPECT_EQ(edge.getPositionForChild(kArea, {100, 120}), QPointF(284, 92));
}

TEST(CaretPopupLayoutTest, PicksTheSideWithRoomAndStaysInsideThePadding) {
  struct Case {
    const char* what;
    QSizeF area;
    QRectF caret;
    QSizeF popup;
    QPointF expected;
    EdgeInsets padding = {};
  };
  // The popup stands 4 off the caret and 8 inside the area: 20 + 20 + 4 = 44 below. With the caret
  // at 300, 324 + 150 passes 392, so it goes above, at 300 - 4 - 150 = 146; a height of 60 ends at
  // 384 and stays below. A bottom padding of 120 lowers the limit to 272, which sends the popup of
  // a caret at 200 up to 46.
  const std::vector<Case> cases{
      {"room below", {600, 400}, {100, 20, 2, 20}, {200, 150}, {100, 44}},
      {"near the bottom, more room above", {600, 400}, {100, 300, 2, 20}, {200, 150}, {100, 146}},
      {"short popup fits below even near the bottom", {600, 400}, {100, 300, 2, 20}, {200, 60}, {100, 324}},
      {"room on neither side: clamped 8 inside", {600, 100}, {100, 40, 2, 20}, {200, 150}, {100, 8}},
      {"near the right edge", {600, 400}, {550, 20, 2, 20}, {200, 150}, {392, 44}},
      {"wider than the area: 8 inside the left padding", {600, 400}, {550, 20, 2, 20}, {700, 150}, {28, 44},
       EdgeInsets::only(20, 0, 0, 0)},
      {"padding at the bottom sends it above", {600, 400}, {100, 200, 2, 20}, {200, 150}, {100, 46},
       EdgeInsets::only(0, 0, 0, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaretPopupLayout d(c.caret, c.padding);
    EXPECT_EQ(d.getPositionForChild(c.area, c.popup), c.expected);
  }
  // Constraints: at most 400 either way, the width less the padding and 16, the height the
  // larger room.
  CaretPopupLayout d(QRectF(100, 300, 2, 20), {});
  const auto c = d.getConstraintsForChild(tk::BoxConstraints::tight(QSizeF(600, 400)));
  // 584 is left across, more than the cap of 400. Down, the room above the caret is 300 - 4 - 8 =
  // 288 and the room below 400 - 8 - 324 = 68, so the larger wins.
  EXPECT_EQ(c.maxWidth, 400);
  EXPECT_EQ(c.maxHeight, 288);
  const auto narrow = d.getConstraintsForChild(tk::BoxConstraints::tight(QSizeF(300, 330)));
  EXPECT_EQ(narrow.maxWidth, 284);
  EXPECT_EQ(narrow.maxHeight, 288);
  EXPECT_FALSE(CaretPopupLayout(QRectF(100, 300, 2, 20), {}).shouldRelayout(d));
  EXPECT_TRUE(CaretPopupLayout(QRectF(101, 300, 2, 20), {}).shouldRelayout(d));
}

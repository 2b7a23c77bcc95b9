#pragma once
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/custom_layout.h"

#include <optional>

namespace tavik {

// Where a popup first opens against its anchor. The end edge is always the right edge: the
// placements do not mirror in right-to-left text.
enum class PopupPlacement {
  overAnchorEnd,    // right edge on the anchor's right edge, top 8 above the anchor's top
  overAnchorStart,  // left edge on the anchor's left edge, top 8 above the anchor's top
  belowPoint,       // below the anchor (above when there is no room), or beside a rectangle to avoid
};

class PopupLayoutDelegate;

// Keeps a popup's top-right corner still while its size changes under the same placement
// (a submenu level of another size). One per route.
class PopupPin {
 public:
  void hold(const PopupLayoutDelegate& delegate, QSizeF area, QPointF topRight);
  std::optional<QPointF> topRightFor(const PopupLayoutDelegate& delegate, QSizeF area) const;

 private:
  struct Held {
    QRectF anchor;
    tk::EdgeInsets insets;
    PopupPlacement placement;
    std::optional<QRectF> avoid;
    QSizeF area;
    QPointF topRight;
  };
  std::optional<Held> _held;
};

// Places a popup within the area of its route, kept 16 inside the insets.
class PopupLayoutDelegate final : public tk::SingleChildLayoutDelegate {
 public:
  PopupLayoutDelegate(QRectF anchor, tk::EdgeInsets insets, PopupPlacement placement, std::optional<QRectF> avoid,
                      std::shared_ptr<PopupPin> pin)
      : anchor(anchor), insets(insets), placement(placement), avoid(avoid), pin(std::move(pin)) {}
  QRectF anchor;
  tk::EdgeInsets insets;
  PopupPlacement placement;
  std::optional<QRectF> avoid;
  std::shared_ptr<PopupPin> pin;

  static constexpr double kMargin = 16, kOverlap = 8;
  // Same anchor, insets, placement and avoided rectangle.
  bool placesLike(const PopupLayoutDelegate& other) const;
  tk::BoxConstraints getConstraintsForChild(const tk::BoxConstraints& constraints) const override;
  QPointF getPositionForChild(QSizeF size, QSizeF childSize) const override;
  bool shouldRelayout(const tk::SingleChildLayoutDelegate& old) const override;
};

// Places a popup (a completion list) beside a text caret, kept 8 inside `padding`: below the
// caret, or above it when it does not fit below and there is more room above.
class CaretPopupLayout final : public tk::SingleChildLayoutDelegate {
 public:
  CaretPopupLayout(QRectF caret, tk::EdgeInsets padding) : caret(caret), padding(padding) {}
  QRectF caret;
  tk::EdgeInsets padding;
  static constexpr double kGap = 4, kInset = 8, kMaxExtent = 400;
  tk::BoxConstraints getConstraintsForChild(const tk::BoxConstraints& constraints) const override;
  QPointF getPositionForChild(QSizeF size, QSizeF childSize) const override;
  bool shouldRelayout(const tk::SingleChildLayoutDelegate& old) const override;

 private:
  double roomBelow(double height) const;
  double roomAbove() const;
};

}  // namespace tavik

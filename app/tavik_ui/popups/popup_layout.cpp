/*
 * Works out how large a popup may grow and where its top-left corner goes, both for a popup opened
 * from an anchor and for one beside a text caret. Each delegate turns the route's area into loose
 * constraints, then takes the popup's laid-out size and clamps a preferred position into the
 * margins. The first anchored placement is kept in the shared PopupPin, and later layouts with
 * equal inputs reuse its corner instead of choosing a side again.
 */
#include "app/tavik_ui/popups/popup_layout.h"

#include <algorithm>

namespace tavik {

void PopupPin::hold(const PopupLayoutDelegate& d, QSizeF area, QPointF topRight) {
  _held = Held{d.anchor, d.insets, d.placement, d.avoid, area, topRight};
}

std::optional<QPointF> PopupPin::topRightFor(const PopupLayoutDelegate& d, QSizeF area) const {
  // A corner held for another area or another placement no longer applies; the caller then places
  // the popup afresh and holds the new corner.
  if (!_held || _held->area != area) return std::nullopt;
  if (_held->anchor != d.anchor || _held->insets != d.insets || _held->placement != d.placement || _held->avoid != d.avoid)
    return std::nullopt;
  return _held->topRight;
}

bool PopupLayoutDelegate::placesLike(const PopupLayoutDelegate& o) const {
  return anchor == o.anchor && insets == o.insets && placement == o.placement && avoid == o.avoid;
}

tk::BoxConstraints PopupLayoutDelegate::getConstraintsForChild(const tk::BoxConstraints& c) const {
  const QSizeF area = c.biggest();
  // The floor at 0 keeps the limits from turning negative when insets and margins take more than
  // the area has.
  return tk::BoxConstraints::loose(QSizeF(std::max(0.0, area.width() - (insets.horizontal() + 2 * kMargin)),
                                          std::max(0.0, area.height() - (insets.vertical() + 2 * kMargin))));
}

QPointF PopupLayoutDelegate::getPositionForChild(QSizeF area, QSizeF popup) const {
  const double W = area.width(), H = area.height(), w = popup.width(), h = popup.height();
  const tk::EdgeInsets m{insets.left + kMargin, insets.top + kMargin, insets.right + kMargin, insets.bottom + kMargin};
  const double maxTop = H - m.bottom - h;
  double x0 = 0, y0 = 0;
  const std::optional<QPointF> pinned = pin ? pin->topRightFor(*this, area) : std::nullopt;
  if (pinned) {
    // The right edge stays put: held at 300, a popup growing from 200 to 240 wide moves its left
    // edge from 100 to 60.
    x0 = pinned->x() - w;
    y0 = pinned->y();
  } else {
    switch (placement) {
      case PopupPlacement::overAnchorEnd:
        x0 = anchor.right() - w;
        y0 = anchor.top() - kOverlap;
        break;
      case PopupPlacement::overAnchorStart:
        x0 = anchor.left();
        y0 = anchor.top() - kOverlap;
        break;
      case PopupPlacement::belowPoint: {
        x0 = anchor.left();
        bool placed = false;
        if (avoid) {
          if (const double above = avoid->top() - kOverlap - h; above >= m.top) {
            y0 = above;
            placed = true;
          } else if (const double below = avoid->bottom() + kOverlap; below <= maxTop) {
            y0 = below;
            placed = true;
          }
        }
        if (!placed) {
          y0 = anchor.bottom();
          if (y0 > maxTop && anchor.top() - h >= m.top) y0 = anchor.top() - h;
        }
        break;
      }
    }
  }
  // An over-anchor popup whose anchor lies within the top margin may stay there, never above
  // the safe area.
  const double minTop = placement == PopupPlacement::belowPoint ? m.top : std::max(insets.top, std::min(m.top, y0));
  // The inner max keeps each upper bound from dropping under its lower one, which std::clamp
  // requires; a popup too large for the area then sits at the left and top limits. With insets.top
  // 40 and an over-anchor popup whose anchor top is 50, y0 and minTop are both 42, although the
  // margin alone would ask for 56.
  const double x = std::clamp(x0, m.left, std::max(m.left, W - m.right - w));
  const double y = std::clamp(y0, minTop, std::max(minTop, maxTop));
  if (!pinned && pin) pin->hold(*this, area, QPointF(x + w, y));
  return {x, y};
}

bool PopupLayoutDelegate::shouldRelayout(const tk::SingleChildLayoutDelegate& old) const {
  return !placesLike(static_cast<const PopupLayoutDelegate&>(old));
}

// ---- CaretPopupLayout

double CaretPopupLayout::roomBelow(double height) const {
  return height - padding.bottom - kInset - (caret.bottom() + kGap);
}
double CaretPopupLayout::roomAbove() const { return caret.top() - kGap - (padding.top + kInset); }

tk::BoxConstraints CaretPopupLayout::getConstraintsForChild(const tk::BoxConstraints& c) const {
  const QSizeF area = c.biggest();
  const double width = std::clamp(area.width() - padding.horizontal() - 2 * kInset, 0.0, kMaxExtent);
  const double height = std::clamp(std::max(roomBelow(area.height()), roomAbove()), 0.0, kMaxExtent);
  return tk::BoxConstraints::loose(QSizeF(width, height));
}

QPointF CaretPopupLayout::getPositionForChild(QSizeF area, QSizeF popup) const {
  const double W = area.width(), H = area.height(), w = popup.width(), h = popup.height();
  const double below = roomBelow(H);
  double y = caret.bottom() + kGap;
  // In an area 600 high without padding, a caret from 480 to 500 leaves 88 below and 468 above, so
  // a popup 200 high goes to 480 - 4 - 200 = 276.
  if (h > below && below < roomAbove()) y = caret.top() - kGap - h;
  const double top = padding.top + kInset, left = padding.left + kInset;
  y = std::clamp(y, top, std::max(top, H - padding.bottom - kInset - h));
  const double x = std::clamp(caret.left(), left, std::max(left, W - padding.right - kInset - w));
  return {x, y};
}

bool CaretPopupLayout::shouldRelayout(const tk::SingleChildLayoutDelegate& old) const {
  auto& o = static_cast<const CaretPopupLayout&>(old);
  return o.caret != caret || o.padding != padding;
}

}  // namespace tavik

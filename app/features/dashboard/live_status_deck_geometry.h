#pragma once

// The live status deck's arithmetic: the poses of a card at a depth of the stack, the slot of a
// card at a place relative to the deck's position, where a leaving card goes, how drags, the
// wheel and keys move the deck, and where the front card stands in the route's page.
// Depth 0 is the front, 1 and 2 stand behind it, −1 is fallen out of the front.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <optional>

namespace ov {

// Degrees for tilt (about the horizontal axis) and turn (about the vertical one); logical pixels
// for x, y (down) and z (negative away from the viewer).
struct LiveStatusPose {
  double opacity = 1;
  double tilt = 0;
  double turn = 0;
  double x = 0;
  double y = 0;
  double z = 0;
  friend bool operator==(const LiveStatusPose&, const LiveStatusPose&) = default;
  // Flat and unmoved: drawn without a transform.
  bool isIdentity() const { return x == 0 && y == 0 && z == 0 && tilt == 0 && turn == 0; }
};

struct LiveStatusSlot {
  double depth = 0;
  LiveStatusPose pose;
  friend bool operator==(const LiveStatusSlot&, const LiveStatusSlot&) = default;
};

namespace LiveStatusDeckGeometry {

inline constexpr double kDragPerCard = 220;     // px of drag that move the deck by one card
inline constexpr double kSwipeDistance = 60;    // px: a slower drag must go further than this
inline constexpr double kFlingVelocity = 700;   // px/s: a faster release steps whatever the distance
inline constexpr double kSingleResistance = 0.3;  // a lone card follows 30 % of the finger
inline constexpr std::chrono::milliseconds kWheelQuiet{350};
inline constexpr std::chrono::milliseconds kSettle{460};
inline constexpr std::chrono::milliseconds kReflow{460};
inline constexpr std::chrono::milliseconds kAsk{200};
inline constexpr QSizeF kFrontSize{320, 300};

}  // namespace LiveStatusDeckGeometry

// The pose at a depth, interpolated between the rows at −1, 0, 1, 2 and 3 (clamped to them).
LiveStatusPose _poseAt(double depth);
LiveStatusPose _lerpPose(const LiveStatusPose& a, const LiveStatusPose& b, double t);
LiveStatusSlot _lerpSlot(const LiveStatusSlot& a, const LiveStatusSlot& b, double t);
// The slot of a card at `r` = its index − the deck's position, in a deck of `count` cards. From
// two cards on the stack is a cycle: the card leaving the front falls out twice as fast and
// comes back in at the back, fading in.
LiveStatusSlot _slotOf(double r, int count);
// Where a leaving card ends: from depth 0.5 on it fades where it stands, nearer it falls out.
LiveStatusSlot _exitOf(const LiveStatusSlot& from);
// Only the front card takes pointers.
bool isFrontDepth(double depth);
// Cards at −1 or beyond, or at 3 or deeper, are not drawn.
bool isDrawnDepth(double depth);
// Nearer cards cast the front shadows, those from depth 0.5 on the back shadow.
bool castsBackShadow(double depth);

// The deck's position while dragged `dy` px from `dragStart`: a lone card gives a little.
double _resist(double position, int count);
double dragPosition(double dragStart, double dy, int count);
// Where a drag released after `dy` px at `velocity` px/s (0 when absent) settles: one card at most.
double dragSettleTarget(double dragStart, double dy, double velocity);
// Where the deck settles for a target: 0 when it does not cycle.
double settleTarget(double target, int count);

// The step a wheel event makes, none when ignored: within 350 ms of the last counted event, or
// a vertical scroll below 1 in size. Down steps forward.
std::optional<int> wheelStep(std::optional<std::chrono::milliseconds> lastAt, std::chrono::milliseconds at, double dy);

// The front card's rectangle in a route page of `size`: centred (24 px from the right edge) in the
// mobile layout; else hanging 56 px below the anchor, 40 px from the right edge and kept 16 px
// above the bottom padding.
QRectF liveStatusFrontRect(bool mobile, QSizeF size, QMarginsF viewPadding, QRectF anchor);
// The point as an alignment of the page: (2·x/w − 1, 2·y/h − 1).
QPointF alignmentOf(QPointF point, QSizeF size);
// The preview's anchor: 44 × 44, its left edge 60 px left of the right edge, 8 px below the top padding.
QRectF liveStatusPreviewAnchor(QSizeF overlay, double topPadding);

}  // namespace ov

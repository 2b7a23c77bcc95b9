#include "app/features/dashboard/live_status_deck_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ov {

namespace {

// Rows at depths −1, 0, 1, 2 and 3.
constexpr std::array<LiveStatusPose, 5> kPoses{{
    {0, -14, 0, 0, 110, 80},
    {1, 0, 0, 0, 0, 0},
    {1, 14, 8, -10, -44, -70},
    {0.85, 24, -8, 10, -92, -140},
    {0, 32, 0, 0, -120, -220},
}};

double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

LiveStatusPose _poseAt(double depth) {
  const double d = std::clamp(depth, -1.0, 3.0);
  const int i = std::min(int(std::floor(d + 1)), 3);
  const double t = d + 1 - i;
  return _lerpPose(kPoses[size_t(i)], kPoses[size_t(i + 1)], t);
}

LiveStatusPose _lerpPose(const LiveStatusPose& a, const LiveStatusPose& b, double t) {
  return {lerp(a.opacity, b.opacity, t), lerp(a.tilt, b.tilt, t), lerp(a.turn, b.turn, t),
          lerp(a.x, b.x, t),             lerp(a.y, b.y, t),       lerp(a.z, b.z, t)};
}

LiveStatusSlot _lerpSlot(const LiveStatusSlot& a, const LiveStatusSlot& b, double t) {
  return {lerp(a.depth, b.depth, t), _lerpPose(a.pose, b.pose, t)};
}

LiveStatusSlot _slotOf(double r, int count) {
  if (count < 2) return {r, _poseAt(r)};
  const double n = count;
  double m = std::fmod(r, n);
  if (m < 0) m += n;
  if (m > n - 1) m -= n;
  if (m >= 0) return {m, _poseAt(m)};
  if (m >= -0.5) return {2 * m, _poseAt(2 * m)};
  const double d = -2 * m - 1;
  const LiveStatusPose back = _poseAt(n - d);
  LiveStatusPose clear = back;
  clear.opacity = 0;
  return {n - d, _lerpPose(clear, back, d)};
}

LiveStatusSlot _exitOf(const LiveStatusSlot& from) {
  if (from.depth >= 0.5) {
    LiveStatusSlot faded = from;
    faded.pose.opacity = 0;
    return faded;
  }
  return {-1, _poseAt(-1)};
}

bool isFrontDepth(double depth) { return depth > -0.5 && depth < 0.5; }
bool isDrawnDepth(double depth) { return depth > -1 && depth < 3; }
bool castsBackShadow(double depth) { return depth >= 0.5; }

double _resist(double position, int count) {
  return count < 2 ? position * LiveStatusDeckGeometry::kSingleResistance : position;
}

double dragPosition(double dragStart, double dy, int count) {
  return _resist(dragStart + dy / LiveStatusDeckGeometry::kDragPerCard, count);
}

double dragSettleTarget(double dragStart, double dy, double velocity) {
  using namespace LiveStatusDeckGeometry;
  const double b = std::round(dragStart);
  if (dy > kSwipeDistance || velocity > kFlingVelocity) return b + 1;
  if (dy < -kSwipeDistance || velocity < -kFlingVelocity) return b - 1;
  return b;
}

double settleTarget(double target, int count) { return count < 2 ? 0 : target; }

std::optional<int> wheelStep(std::optional<std::chrono::milliseconds> lastAt, std::chrono::milliseconds at, double dy) {
  if (lastAt && at - *lastAt < LiveStatusDeckGeometry::kWheelQuiet) return std::nullopt;
  if (std::abs(dy) < 1) return std::nullopt;
  return dy > 0 ? 1 : -1;
}

QRectF liveStatusFrontRect(bool mobile, QSizeF size, QMarginsF viewPadding, QRectF anchor) {
  const QSizeF card = LiveStatusDeckGeometry::kFrontSize;
  if (mobile) {
    const QRectF inner = QRectF(QPointF(0, 0), size).marginsRemoved(viewPadding);
    const double left = std::max(0.0, std::min(inner.center().x() - card.width() / 2, inner.right() - card.width() - 24));
    return {QPointF(left, inner.center().y() - card.height() / 2), card};
  }
  const double left = std::max(0.0, size.width() - card.width() - 40);
  const double top = std::max(0.0, std::min(anchor.bottom() + 56, size.height() - viewPadding.bottom() - card.height() - 16));
  return {QPointF(left, top), card};
}

QPointF alignmentOf(QPointF point, QSizeF size) {
  if (size.width() <= 0 || size.height() <= 0) return {0, 0};
  return {2 * point.x() / size.width() - 1, 2 * point.y() / size.height() - 1};
}

QRectF liveStatusPreviewAnchor(QSizeF overlay, double topPadding) {
  return {QPointF(overlay.width() - 60, topPadding + 8), QSizeF(44, 44)};
}

}  // namespace ov

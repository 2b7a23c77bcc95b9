/*
 * Keeps the editor's card list consistent while cards animate in and out, and computes the motion
 * itself. A removed card stays in the list until its presence settles, so adding, removing and
 * settling must agree on the two side lists. The remaining functions are pure arithmetic on the
 * values passed in.
 */
#include "app/features/dashboard/dashboard_editor_logic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov {

namespace {

bool dashboardEditorOnPlatform(DashboardWidget w, SupportPlatform platform) {
  return dashboardWidgetPlatforms(w).contains(platform);
}

}  // namespace

QList<DashboardWidget> keepingOtherPlatforms(const QList<DashboardWidget>& stored, const QList<DashboardWidget>& shown,
                                             SupportPlatform platform) {
  return keepingOthers(stored, shown, [platform](DashboardWidget w) { return dashboardEditorOnPlatform(w, platform); });
}

QList<DashboardWidget> DashboardEditorCards::shown() const {
  QList<DashboardWidget> out;
  for (DashboardWidget w : cards)
    if (!removed.contains(w)) out.append(w);
  return out;
}

QList<DashboardWidget> DashboardEditorCards::addable(SupportPlatform platform) const {
  const QList<DashboardWidget> present = shown();
  QList<DashboardWidget> out;
  for (const auto& entry : EnumTraits<DashboardWidget>::entries)
    if (dashboardEditorOnPlatform(entry.value, platform) && !present.contains(entry.value)) out.append(entry.value);
  return out;
}

void DashboardEditorCards::add(DashboardWidget value) {
  // Taking the value out of `removed` is the whole comeback: it never left `cards`, so appending
  // it would show it twice.
  if (removed.removeAll(value) > 0) return;
  if (cards.contains(value)) return;
  added.append(value);
  cards.append(value);
}

void DashboardEditorCards::remove(DashboardWidget value) {
  // Only marks the card, which keeps its place in `cards` until `settle` drops it. One removed
  // while still entering sits in both sets.
  if (cards.contains(value) && !removed.contains(value)) removed.append(value);
}

void DashboardEditorCards::reorder(int from, int to) {
  if (from < 0 || from >= cards.size() || to < 0 || to >= cards.size() || from == to) return;
  const DashboardWidget moved = cards.takeAt(from);
  // `to` needs no adjustment after the take: moving 0 to 2 in A B C D gives B C A D.
  cards.insert(to, moved);
}

void DashboardEditorCards::settle(DashboardWidget value) {
  added.removeAll(value);
  if (removed.removeAll(value) > 0) cards.removeAll(value);
}

bool DashboardEditorCards::follow(const QList<DashboardWidget>& incoming) {
  // Compared with `shown()` rather than `cards`, so getting the saved list back does not cut short
  // a running exit.
  if (incoming == shown()) return false;
  cards = incoming;
  removed.clear();
  added.clear();
  return true;
}

DashboardSway dashboardSwayOf(double v, int index) {
  static constexpr int kRates[] = {6, 7, 5};  // swings per period, by index mod 3
  // Whole swings per period make v = 0 and v = 1 meet without a jump; the 1.7 per index keeps
  // neighbours out of step.
  const double phase = 2 * std::numbers::pi * kRates[index % 3] * v + 1.7 * index;
  const double maxTurn = 0.7 * std::numbers::pi / 180;  // 0.7°
  return {1.25 * std::cos(phase), maxTurn * std::sin(phase)};
}

DashboardPresencePhases dashboardPresencePhasesOf(double t) {
  const double s = kDashboardPresenceRoomShare;
  // At t = 0.5 the room is about 0.88 open and the content still invisible; run backwards, the
  // content fades before the room closes.
  return {std::clamp(t / s, 0.0, 1.0), std::clamp((t - s) / (1 - s), 0.0, 1.0)};
}

double dashboardPresenceScaleOf(double appear) { return 0.92 + 0.08 * appear; }

std::optional<double> dashboardRevealTarget(const DashboardRevealInput& in) {
  // `atTop` is the larger offset when the box fits the viewport, which also gives the clamp its
  // bounds in valid order.
  double target = in.atTop >= in.atBottom ? std::clamp(in.current, in.atBottom, in.atTop) : in.atTop;
  // The list still grows by the part of the room not yet open.
  if (target < in.minExtent) target = in.minExtent;
  else target = std::min(target, in.maxExtent + in.cardHeight * (1 - in.room));
  if (std::abs(target - in.current) < 1e-10) return std::nullopt;
  return target;
}

double dashboardRevealOffset(double start, double target, double room) { return start + (target - start) * room; }

}  // namespace ov

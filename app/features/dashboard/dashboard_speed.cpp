/*
 * Reads one direction out of traffic samples as a double, finds the peak with that same reading,
 * and appends the per-second suffix to a unit.
 */
#include "app/features/dashboard/dashboard_speed.h"

#include <algorithm>

namespace ov {

double trafficOf(const Traffic& traffic, TrafficDirection direction) {
  return (direction == TrafficDirection::upload ? traffic.up : traffic.down).toDouble();
}

double trafficPeak(const QList<Traffic>& history, TrafficDirection direction) {
  double peak = 0;
  for (const Traffic& t : history) peak = std::max(peak, trafficOf(t, direction));
  return peak;
}

QString speedUnit(const TrafficShow& show) { return show.unit + QStringLiteral("/s"); }

}  // namespace ov

#pragma once

// The speed cards' figures: a direction's value of a sample, the peak of the history, and the
// unit of a speed.

#include <QList>
#include <QString>

#include "app/common/num.h"
#include "app/models/common/traffic.h"

namespace ov {

enum class TrafficDirection { upload, download };

// Bytes (per second for a sample) of that direction.
double trafficOf(const Traffic& traffic, TrafficDirection direction);
// The largest value of the direction over the history, from 0 (an empty history gives 0).
double trafficPeak(const QList<Traffic>& history, TrafficDirection direction);
// A speed's unit: the amount's unit and "/s" ("KB/s").
QString speedUnit(const TrafficShow& show);

}  // namespace ov

#pragma once

#include <QString>

#include "app/common/num.h"
#include "app/common/record.h"

namespace ov {

// A pair of traffic figures ("traffic.current"), kept as the core sent them, whole or
// fractional.
struct Traffic {
  double up = 0;
  double down = 0;

  OV_RECORD(Traffic, field("up", &Traffic::up), field("down", &Traffic::down))
};

// The value followed by its unit without a space: "1.5MB".
QString show(const TrafficShow& traffic);

}  // namespace ov

#include "app/models/common/traffic.h"

namespace ov {

QString show(const TrafficShow& traffic) { return traffic.value + traffic.unit; }

}  // namespace ov

#pragma once

// The texts of a subscription's traffic, shared by the profile card and the provider details.

#include <QString>

#include "app/models/subscription_info.h"

namespace ov {

// "1.5KB", "0B", "1023B", "1TB": the byte count in the largest unit up to TB.
QString trafficText(qint64 bytes);
// "used / total", used being upload + download.
QString usageText(const SubscriptionInfo& info);

}  // namespace ov

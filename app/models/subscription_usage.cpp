#include "app/models/subscription_usage.h"

#include "app/common/num.h"
#include "app/models/common/traffic.h"

namespace ov {

QString trafficText(qint64 bytes) { return show(traffic(double(bytes))); }

QString usageText(const SubscriptionInfo& info) {
  return trafficText(info.upload + info.download) + QStringLiteral(" / ") + trafficText(info.total);
}

}  // namespace ov

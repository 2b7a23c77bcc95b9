#pragma once

// The core's record of one proxy or rule provider: an item of "provider.list" and the answer
// of "provider.get".

#include <QString>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/models/common/date_time_field.h"
#include "app/models/subscription_info.h"

namespace ov {

struct ExternalProvider {
  QString name;
  QString type;
  std::optional<QString> path;
  qint64 count = 0;
  std::optional<SubscriptionInfo> subscriptionInfo;  // read from the core's own keys
  QString vehicleType;
  DateTime updateAt;

  OV_RECORD(ExternalProvider, field("name", &ExternalProvider::name), field("type", &ExternalProvider::type),
            field("path", &ExternalProvider::path), field("count", &ExternalProvider::count),
            field("subscriptionInfo", "subscription-info", &ExternalProvider::subscriptionInfo, 0,
                  &subscriptionInfoFormCore),
            field("vehicleType", "vehicle-type", &ExternalProvider::vehicleType),
            field("updateAt", "update-at", &ExternalProvider::updateAt))

  // "name", "type", "count", "vehicle-type" and "update-at" are required. Throws JsonReadError.
  static ExternalProvider fromJson(const Json& json);

  // The subscription counters as the core writes them: an object with "Upload", "Download",
  // "Total" and "Expire", each a number (0 when missing); nothing for null. The record writes
  // them back under its own keys.
  static std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& value);

  // The key under which an update of this provider is marked as running.
  QString updatingKey() const { return QStringLiteral("provider_") + name; }
};

}  // namespace ov

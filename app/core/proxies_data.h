#pragma once

// The core's answer to "proxy.list": every proxy and group it reports, by name, as the core
// describes it, and the names in the core's order.

#include <QList>
#include <QString>

#include "app/common/record.h"

namespace ov {

struct ProxiesData {
  OrderedMap<QString, Json> proxies;  // raw descriptions: "type", "all", "now", "name", ...
  QList<QString> all;

  OV_RECORD(ProxiesData, field("proxies", "proxies", &ProxiesData::proxies, kUnorderedMaps), field("all", &ProxiesData::all))

  // Both keys are required. Throws JsonReadError.
  static ProxiesData fromJson(const Json& json);
};

}  // namespace ov

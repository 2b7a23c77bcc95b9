/*
 * Reads the proxy list, checking keys first because the field reader would default missing ones.
 */
#include "app/core/proxies_data.h"

#include "app/models/common/json_fields.h"

namespace ov {

ProxiesData ProxiesData::fromJson(const Json& json) {
  requireKeys(json, {"proxies", "all"});
  return readRecordFields<ProxiesData>(json);
}

}  // namespace ov

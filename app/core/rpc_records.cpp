/*
 * Maps core messages to and from JSON through their field tables, adding by hand the required keys
 * and one special form.
 */
#include "app/core/rpc_records.h"

#include "app/models/common/json_fields.h"

namespace ov {

Json UpdateParams::toJson() const {
  Json out = writeRecordFields(*this);
  // Overwrites the generic value written above, so it must follow writeRecordFields.
  out["tun"] = tun.coreJson();
  return out;
}

ProfileBase ProfileBase::fromJson(const Json& json) {
  requireKeys(json, {"config", "digest"});
  return readRecordFields<ProfileBase>(json);
}

Delay Delay::fromJson(const Json& json) {
  requireKeys(json, {"name", "url"});
  return readRecordFields<Delay>(json);
}

CoreEvent CoreEvent::fromJson(const Json& json) {
  requireKeys(json, {"type"});
  return readRecordFields<CoreEvent>(json);
}

}  // namespace ov

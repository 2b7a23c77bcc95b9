#include "app/core/rpc_records.h"

namespace ov {

Json UpdateParams::toJson() const {
  Json out = writeRecordFields(*this);
  out["tun"] = tun.coreJson();
  return out;
}

}  // namespace ov

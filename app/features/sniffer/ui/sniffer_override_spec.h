#pragma once

// The override spec of a stored profile's sniffer section, with the YAML quick edit, and the
// field of a sniffed protocol (its ports and destination override, on a page of their own).

#include <memory>

#include "app/common/overrides/override_spec.h"
#include "app/models/sniffer.h"

namespace ov {

using SnifferOverrideSpec = OverrideSpec<SnifferOverrideKey, Sniffer>;

// Also an OverrideQuickEdit<SnifferOverrideKey, Sniffer>.
std::shared_ptr<const SnifferOverrideSpec> profileSnifferOverrideSpec(qint64 profileId);

// A protocol key's field: its row opens the protocol page; a reset gives the protocol the
// default entry (no ports, destination inherited).
class SniffField final : public OverrideField<Sniffer> {
 public:
  explicit SniffField(SnifferOverrideKey key) : key(key) {}
  SnifferOverrideKey key;
  OverrideRow build(std::shared_ptr<const OverrideModel<Sniffer>> model, OverrideRow remove,
                    OverrideText label) const override;
  Sniffer reset(const Sniffer& model, const Sniffer& defaults) const override {
    return model.withSniff(key, defaults.sniffOf(key));
  }
};

}  // namespace ov

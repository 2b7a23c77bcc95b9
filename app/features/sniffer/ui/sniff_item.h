#pragma once

// A sniffed protocol's row (its ports summarised, following edits) and the page it opens, which
// edits the protocol's ports and whether it overrides the destination.

#include <memory>

#include "app/common/ui/state_scope.h"
#include "app/common/overrides/override_spec.h"
#include "app/models/sniffer.h"
#include "toolkit/widgets/component.h"

namespace ov {

class SniffItem final : public tk::StatefulWidget {
 public:
  SniffItem(std::shared_ptr<const OverrideModel<Sniffer>> model, SnifferOverrideKey key, OverrideRow remove)
      : model(std::move(model)), key(key), remove(std::move(remove)) {}
  std::shared_ptr<const OverrideModel<Sniffer>> model;
  SnifferOverrideKey key;
  OverrideRow remove;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SniffView final : public tk::StatefulWidget {
 public:
  SniffView(std::shared_ptr<const OverrideModel<Sniffer>> model, SnifferOverrideKey key)
      : model(std::move(model)), key(key) {}
  std::shared_ptr<const OverrideModel<Sniffer>> model;
  SnifferOverrideKey key;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

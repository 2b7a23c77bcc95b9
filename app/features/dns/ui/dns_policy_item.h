/*
 * Carries the reader, the writer and the texts of a policy map from the field to its row.
 * DnsPolicyField::build makes a DnsPolicyItem and passes it copies of its functions, so the row
 * does not refer back to the field. The state then reads through `read` and saves through `write`
 * on the model it was given.
 */
#pragma once

// The field of a DNS policy map (domain pattern to server text) and its row, which opens the
// map editor and writes a saved map that differs.

#include <functional>
#include <memory>

#include "app/common/ui/state_scope.h"
#include "app/common/overrides/override_spec.h"
#include "app/models/dns.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class DnsPolicyField final : public ValueOverrideField<Dns, DnsPolicy> {
 public:
  DnsPolicyField(Read read, Write write, OverrideText description)
      : ValueOverrideField<Dns, DnsPolicy>(std::move(read), std::move(write)), description(std::move(description)) {}
  // Optional: with an empty function the editor gets no description.
  OverrideText description;
  OverrideRow build(std::shared_ptr<const OverrideModel<Dns>> model, OverrideRow remove,
                    OverrideText label) const override;
};

class DnsPolicyItem final : public tk::StatefulWidget {
 public:
  DnsPolicyItem(std::shared_ptr<const OverrideModel<Dns>> model, OverrideText label, OverrideText description,
                OverrideRow remove, DnsPolicyField::Read read, DnsPolicyField::Write write)
      : model(std::move(model)), label(std::move(label)), description(std::move(description)),
        remove(std::move(remove)), read(std::move(read)), write(std::move(write)) {}
  std::shared_ptr<const OverrideModel<Dns>> model;
  OverrideText label, description;
  // Supplied by the caller and placed at the row's leading end.
  OverrideRow remove;
  DnsPolicyField::Read read;
  DnsPolicyField::Write write;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class DnsPolicyItemState final : public tk::State<DnsPolicyItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
  // Receives the nested sheet's answer on behalf of this state, as the sheet completes some time
  // after the tap.
  tavik::ViewGuard _guard{this};
};

}  // namespace ov

#pragma once

// One overridden key's row with its remove button, and the sheet that adds keys.

#include <memory>

#include "app/common/ui/overrides/override_view_spec.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Identified by its key, so that rows keep their state while others come and go.
class OverrideEntry final : public tk::StatelessWidget {
 public:
  OverrideEntry(std::shared_ptr<const OverrideViewSpec> spec, int overrideKey);
  std::shared_ptr<const OverrideViewSpec> spec;
  int overrideKey;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The entry's minus button: the key leaves the set and its value goes back to the default.
class _RemoveButton final : public tk::StatelessWidget {
 public:
  _RemoveButton(std::shared_ptr<const OverrideViewSpec> spec, int overrideKey)
      : spec(std::move(spec)), overrideKey(overrideKey) {}
  std::shared_ptr<const OverrideViewSpec> spec;
  int overrideKey;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The keys offered now (read once) in their groups, each with its help text as second line;
// every pick adds its key while `opener` is alive and leaves the list, and the sheet closes
// once nothing is left.
void showOverrideAddSheet(tk::BuildContext& context, std::shared_ptr<const OverrideViewSpec> spec,
                          tavik::ViewGuard::Token opener);

}  // namespace ov

#pragma once

// The page of one override section: the overridden keys in their groups, or, without any, the
// empty state that offers to add the first; an add action while entries exist (disabled once
// every key is added), and the YAML quick edit for sections that have it.

#include <memory>

#include "app/common/ui/overrides/override_view_spec.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class OverrideView final : public tk::StatefulWidget {
 public:
  explicit OverrideView(std::shared_ptr<const OverrideViewSpec> spec, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), spec(std::move(spec)) {}
  template <TypedOverrideSpec S>
  explicit OverrideView(std::shared_ptr<S> spec, tk::KeyRef key = nullptr)
      : OverrideView(overrideViewSpec(std::move(spec)), std::move(key)) {}
  std::shared_ptr<const OverrideViewSpec> spec;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class OverrideViewState final : public tk::State<OverrideView> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  void add();
  void quickEdit();

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// The entries of a page with at least one: the issues banner of a field-by-field profile, the
// groups with their footers, and the target's explanation at the end.
class _OverrideList final : public tk::StatefulWidget {
 public:
  explicit _OverrideList(std::shared_ptr<const OverrideViewSpec> spec) : spec(std::move(spec)) {}
  std::shared_ptr<const OverrideViewSpec> spec;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

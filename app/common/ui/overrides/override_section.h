#pragma once

// An override section inside another settings page: the page's own leading rows, then one row
// per overridden key, then an add row while keys are left to add; its footer is the target's
// explanation, the keys' help texts and the spec's notes.

#include <QString>

#include <memory>
#include <vector>

#include "app/common/ui/overrides/override_view_spec.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class OverrideSection final : public tk::StatefulWidget {
 public:
  OverrideSection(QString title, std::shared_ptr<const OverrideViewSpec> spec, std::vector<tk::WidgetRef> leading = {},
                  tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), title(std::move(title)), spec(std::move(spec)), leading(std::move(leading)) {}
  template <TypedOverrideSpec S>
  OverrideSection(QString title, std::shared_ptr<S> spec, std::vector<tk::WidgetRef> leading = {}, tk::KeyRef key = nullptr)
      : OverrideSection(std::move(title), overrideViewSpec(std::move(spec)), std::move(leading), std::move(key)) {}
  QString title;
  std::shared_ptr<const OverrideViewSpec> spec;
  std::vector<tk::WidgetRef> leading;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class OverrideSectionState final : public tk::State<OverrideSection> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov

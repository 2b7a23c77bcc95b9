#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// Shows a scrolling list without scroll bars, its last 44 pixels fading out to transparent.
class DashboardFadeOut final : public tk::StatelessWidget {
 public:
  explicit DashboardFadeOut(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

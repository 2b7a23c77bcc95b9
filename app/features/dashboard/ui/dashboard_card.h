#pragma once

#include <functional>
#include <optional>

#include "toolkit/painting/decoration.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The surface every dashboard card sits on: the density's shape and padding, the card colour,
// the resting shadows, an optional outline over the content, and either a pressable surface
// (with a tap action) or one labelled container for assistive technology.
class DashboardCard final : public tk::StatelessWidget {
 public:
  explicit DashboardCard(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  std::optional<tk::EdgeInsets> padding;  // the density's default when none
  std::function<void()> onTap;
  QString semanticLabel;
  std::optional<tk::BorderSide> side;  // none by default
  tk::Clip clipBehavior = tk::Clip::none;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

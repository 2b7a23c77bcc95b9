#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// The narrow dashboard: the stored cards of this platform in their order, one scrolling column at
// most 560 wide and centred, under a mobile density scope. `leading` (none by default) stands
// above the first card.
class DashboardColumn final : public tk::StatefulWidget {
 public:
  explicit DashboardColumn(tk::WidgetRef leading = nullptr, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), leading(std::move(leading)) {}
  tk::WidgetRef leading;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

#pragma once

// The "On Demand" page: the Wi-Fi networks that switch the proxy on or off by themselves.

#include "toolkit/widgets/component.h"

namespace ov {

class OnDemandView final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

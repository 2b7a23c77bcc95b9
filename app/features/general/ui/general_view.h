#pragma once

// The general settings page: startup and background, the app's own requests, the core's inbound
// listeners, connection handling, the core's hosts and general options (the override section
// with the hosts row and "Append system DNS" leading), and the logs switch. Every row writes its
// one value at once; there is no save.

#include "toolkit/widgets/component.h"

namespace ov {

class GeneralView final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

#pragma once

// The content of the "Network" page: the system proxy, the options (TUN, its stack and the
// outbound interface), the app-wide TUN overrides and TCP keep-alive, each row writing its one
// value at once.

#include <QString>

#include <optional>

#include "app/enum/platform.h"
#include "app/features/network/network_settings.h"
#include "toolkit/widgets/component.h"

namespace ov {

class NetworkListView final : public tk::StatelessWidget {
 public:
  // Starts the loopback program elevated; none: through pkexec.
  RunElevated runElevated;
  // Where the loopback program lies; none: the folder of the running executable.
  std::optional<QString> appDir;
  // The system whose rows the page shows.
  SupportPlatform platform = hostPlatform();
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

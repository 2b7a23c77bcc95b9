#pragma once

// The dashboard's service status card: for the first enabled services, a badge with a status dot
// and the delay or the reason the service is not usable, a summary chip, a check-all button and
// the way to the service status sheet. While shown it has the service probe watch exactly the
// services it shows.

#include <memory>

#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ServiceStatusCard final : public tk::StatefulWidget {
 public:
  explicit ServiceStatusCard(int columns = 2, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), columns(columns) {}
  int columns;  // cells per row
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Opens the service status sheet as a nested sheet; completes when it closes.
tk::Future<std::optional<bool>> showServiceStatusSheet(tk::BuildContext& context);

}  // namespace ov

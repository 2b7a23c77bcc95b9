#pragma once

// The service status sheet: every enabled service with its last check, the exit that served it
// (its address and country, or the proxy node's name), a tap to check it again, "Check all", and
// the way to the service manager.

#include <memory>

#include "toolkit/widgets/component.h"

namespace ov {

class ServiceStatusSheet final : public tk::StatefulWidget {
 public:
  explicit ServiceStatusSheet(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

#pragma once

// The service manager: every service in the user's order, dragged to reorder and switched on or
// off; the services the dashboard card shows are marked, and the last enabled one is locked.

#include <memory>

#include "toolkit/widgets/component.h"

namespace ov {

class ServiceManageView final : public tk::StatefulWidget {
 public:
  explicit ServiceManageView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

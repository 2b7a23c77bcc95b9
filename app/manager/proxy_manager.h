#pragma once

// Keeps the system proxy in step with the proxy state.

#include "app/manager/manager_layer.h"

namespace ov {

class ProxyManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ProxyManagerState final : public ManagerState {};

}  // namespace ov

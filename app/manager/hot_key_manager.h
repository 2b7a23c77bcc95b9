#pragma once

// Registers the global hot keys and runs their actions.

#include "app/manager/manager_layer.h"

namespace ov {

class HotKeyManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class HotKeyManagerState final : public ManagerState {};

}  // namespace ov

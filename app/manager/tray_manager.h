#pragma once

// Keeps the notification-area icon and menu current.

#include "app/manager/manager_layer.h"

namespace ov {

class TrayManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class TrayManagerState final : public ManagerState {};

}  // namespace ov

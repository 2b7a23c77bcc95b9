#pragma once

// The app's main window listener.

#include "app/manager/manager_layer.h"

namespace ov {

class WindowManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class WindowManagerState final : public ManagerState {};

}  // namespace ov

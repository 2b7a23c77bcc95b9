#pragma once

// Reports the view size and keeps the kit's measuring scope in the global state.

#include "app/manager/manager_layer.h"

namespace ov {

class ThemeManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ThemeManagerState final : public ManagerState {};

}  // namespace ov

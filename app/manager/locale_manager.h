#pragma once

// Follows the locale of the surrounding localizations.

#include "app/manager/manager_layer.h"

namespace ov {

class LocaleManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class LocaleManagerState final : public ManagerState {};

}  // namespace ov

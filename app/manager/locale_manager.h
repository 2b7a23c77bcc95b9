#pragma once

// Publishes the locale the views actually show (`loadedLocaleProvider`, its text form), so that
// code outside the view tree, the tray menu among it, can follow a change of language.

#include <optional>

#include "app/l10n/locale.h"
#include "app/manager/manager_layer.h"

namespace ov {

class LocaleManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class LocaleManagerState final : public ManagerState {
 public:
  void didChangeDependencies() override;

 private:
  // The locale of the nearest localization scope when last looked at (none at first).
  std::optional<Locale> _lastSeen;
};

}  // namespace ov

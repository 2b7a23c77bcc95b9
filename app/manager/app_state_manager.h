#pragma once

// Turns the app's lifecycle, the platform brightness and a few state changes into actions:
// the visibility flag, the location permission and route resumption, saving the settings,
// precaching group icons, reloading groups and the on-demand suspension.

#include <optional>

#include "app/manager/manager_layer.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

class AppStateManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class AppStateManagerState final : public ManagerState {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;

  void didChangeAppLifecycleState(tk::AppLifecycleState state);

 private:
  tk::ListenerId _lifecycleObserver = 0;
  std::optional<tk::Brightness> _brightness;
};

}  // namespace ov

#pragma once

// Keeps the notification-area icon and menu current: refreshes the tray whenever what it shows
// changes (a burst of changes during one refresh leads to exactly one more), and reacts to
// clicks on the icon.

#include <functional>
#include <memory>

#include "app/manager/manager_layer.h"

namespace ov {

class TrayManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class TrayManagerState final : public ManagerState {
 public:
  void initState() override;
  void dispose() override;
  void requestUpdate();

 private:
  struct Drain {
    bool running = false;
    bool pending = false;
  };
  static QCoro::Task<void> drain(std::shared_ptr<Drain> drain, std::shared_ptr<ManagerPorts> ports,
                                 tavik::ViewGuard::Token alive, TrayManagerState* self);

  std::shared_ptr<Drain> _drain = std::make_shared<Drain>();
  std::function<void()> _cancelEvents;
};

// "Tray operation failed: " and the error's short form, at error level.
void reportTrayFailure(std::exception_ptr error);

}  // namespace ov

#include "app/manager/manager_ports.h"

#include "app/common/print.h"
#include "app/manager/app_tray.h"
#include "app/providers/shell_state.h"
#include "app/providers/actions/setup.h"
#include "app/providers/global_state.h"

namespace ov {

const Provider<std::shared_ptr<ManagerPorts>> managerPortsProvider(
    "managerPortsProvider",
    [](Ref& ref) {
      auto ports = std::make_shared<ManagerPorts>();
      ports->showErrorBanner = [](const QString& text) { globalState().feedback().showErrorBanner(text); };
      fillSetupPorts(*ports, ref.container());
      fillTrayPorts(*ports, ref.container());
      return ports;
    },
    Lifetime::keepAlive);

void fillTrayPorts(ManagerPorts& ports, ProviderContainer& container) {
  ProviderContainer* c = &container;
  ports.trayEvents = [](std::function<void(TrayEvent)> onEvent) -> std::function<void()> {
    const int id = Tray::instance().listen(std::move(onEvent));
    return [id] { Tray::instance().unlisten(id); };
  };
  ports.openTrayMenu = [] { return Tray::instance().openMenu(); };
  // The menu's callbacks call the ports the container holds at the time of the update.
  ports.updateTray = [c]() -> QCoro::Task<void> {
    auto update = AppTray::instance().update(c->read(trayStateProvider), c->read(managerPortsProvider));
    co_await update;
  };
}

void fillSetupPorts(ManagerPorts& ports, ProviderContainer& container) {
  // The container outlives every manager and every port call.
  ProviderContainer* c = &container;
  auto setup = [c] { return c->read(setupActionProvider); };
  if (!ports.fullSetup)
    ports.fullSetup = [setup]() -> QCoro::Task<void> {
      auto action = setup();
      co_await action->fullSetup();
    };
  if (!ports.updateConfigDebounce) ports.updateConfigDebounce = [setup] { setup()->updateConfigDebounce(); };
  if (!ports.applyProfileDebounce) ports.applyProfileDebounce = [setup] { setup()->applyProfileDebounce(); };
  if (!ports.applyIfGlobalRulesUsed) ports.applyIfGlobalRulesUsed = [setup] { setup()->applyIfGlobalRulesUsed(); };
  if (!ports.changeMode) ports.changeMode = [setup](Mode mode) { setup()->changeMode(mode); };
}

void runShowWindow(const std::shared_ptr<ManagerPorts>& ports) {
  if (!ports->showWindow) return;
  [](std::function<QCoro::Task<void>()> show) -> QCoro::Task<void> {
    try {
      co_await show();
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("Showing the window failed: ") + QString::fromUtf8(e.what()), LogLevel::warning);
    }
  }(ports->showWindow);
}

}  // namespace ov

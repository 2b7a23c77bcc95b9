#include "app/manager/manager_ports.h"

#include "app/common/print.h"
#include "app/manager/app_tray.h"
#include "app/orvane_api/orvane_lib.h"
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
      fillNativePorts(*ports);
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

void fillNativePorts(ManagerPorts& ports) {
  ports.networkChanges = [](std::function<void(const NetworkState&)> onItem,
                            std::function<void(std::exception_ptr)> onError) -> std::function<void()> {
    auto stream = OrvaneLib::instance().api().networkChanges();
    auto subscription = std::make_shared<BridgeStream<NetworkState>::Subscription>(
        stream.listen(std::move(onItem), std::move(onError)));
    return [subscription] { subscription->cancel(); };
  };
  ports.readSsid = [] { return OrvaneLib::instance().api().currentWifiSsid(); };
  ports.setHotKeys = [](const QList<HotKeySpec>& specs) { return OrvaneLib::instance().api().setHotKeys(specs); };
  ports.hotKeyEvents = [](std::function<void(quint32)> onItem,
                          std::function<void(std::exception_ptr)> onError) -> std::function<void()> {
    auto stream = OrvaneLib::instance().api().hotKeyEvents();
    auto subscription =
        std::make_shared<BridgeStream<quint32>::Subscription>(stream.listen(std::move(onItem), std::move(onError)));
    return [subscription] { subscription->cancel(); };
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

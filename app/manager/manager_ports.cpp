#include "app/manager/manager_ports.h"

#include "app/providers/actions/setup.h"
#include "app/providers/global_state.h"

namespace ov {

const Provider<std::shared_ptr<ManagerPorts>> managerPortsProvider(
    "managerPortsProvider",
    [](Ref& ref) {
      auto ports = std::make_shared<ManagerPorts>();
      ports->showErrorBanner = [](const QString& text) { globalState().feedback().showErrorBanner(text); };
      fillSetupPorts(*ports, ref.container());
      return ports;
    },
    Lifetime::keepAlive);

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

}  // namespace ov

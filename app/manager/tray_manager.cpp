/*
 * Runs tray refreshes one at a time and turns tray events into calls on the manager ports. A
 * change of the tray state or of the loaded locale reaches requestUpdate, which either starts
 * drain or marks the running one so that it goes round again. Both flags live in a shared Drain,
 * so the coroutine can outlast the state object that started it. Errors from subscribing, opening
 * the menu and refreshing all end in reportTrayFailure.
 */
#include "app/manager/tray_manager.h"

#include "app/common/print.h"
#include "app/providers/app_state.h"
#include "app/providers/shell_state.h"

namespace ov {

std::unique_ptr<tk::StateBase> TrayManager::createState() const { return std::make_unique<TrayManagerState>(); }

void reportTrayFailure(std::exception_ptr error) {
  commonPrint().log(QStringLiteral("Tray operation failed: ") + compactError(error), LogLevel::error);
}

void TrayManagerState::initState() {
  auto portsRef = container().read(managerPortsProvider);
  if (portsRef->trayEvents) {
    try {
      _cancelEvents = portsRef->trayEvents([portsRef](TrayEvent event) {
        switch (event) {
          case TrayEvent::iconActivated: runShowWindow(portsRef); break;
          case TrayEvent::menuRequested:
            // The port goes in as a parameter because parameters are kept in the coroutine frame,
            // while a capture would die with the temporary lambda at the first suspension.
            if (portsRef->openTrayMenu)
              [](std::function<QCoro::Task<void>()> open) -> QCoro::Task<void> {
                try {
                  co_await open();
                } catch (...) {
                  reportTrayFailure(std::current_exception());
                }
              }(portsRef->openTrayMenu);
            break;
          case TrayEvent::menuItemSelected: break;  // the facade ran the item's callback
        }
      });
    } catch (...) {
      reportTrayFailure(std::current_exception());
    }
  }
  listen(trayStateProvider, [this](const auto&, const auto&) { requestUpdate(); });
  listen(loadedLocaleProvider, [this](const std::optional<std::optional<QString>>& previous, const std::optional<QString>& next) {
    // The first load, from no locale to one, asks for no refresh here; a switch between two loaded
    // locales does.
    if (previous && *previous && next && *previous != next) requestUpdate();
  });
}

void TrayManagerState::dispose() {
  if (_cancelEvents) _cancelEvents();
  _cancelEvents = {};
  ManagerState::dispose();
}

void TrayManagerState::requestUpdate() {
  if (_drain->running) {
    _drain->pending = true;
    return;
  }
  _drain->running = true;
  drain(_drain, container().read(managerPortsProvider), aliveToken(), this);
}

QCoro::Task<void> TrayManagerState::drain(std::shared_ptr<Drain> state, std::shared_ptr<ManagerPorts> ports,
                                          tavik::ViewGuard::Token token, TrayManagerState* self) {
  std::exception_ptr failure;
  try {
    do {
      // Cleared before the call, so a request that arrives during the await sets it again and
      // causes another pass.
      state->pending = false;
      if (ports->updateTray) {
        auto update = ports->updateTray();
        co_await update;
      }
    } while (state->pending && alive(token));
  } catch (...) {
    failure = std::current_exception();
  }
  state->running = false;
  if (!failure) co_return;
  // `self` is only touched while the layer is mounted.
  if (state->pending && alive(token)) self->requestUpdate();
  reportTrayFailure(failure);
}

}  // namespace ov

/*
 * Passes network states from an injected source to the widget's callback and keeps
 * currentSSIDProvider in step with them. A network state, a change in whether the excluded list is
 * empty, or a change in whether the permission is granted leads to updateSsid, which either clears
 * the name or starts an asynchronous read. A shared counter numbers these updates, so of several
 * overlapping reads just the newest publishes.
 */
#include "app/manager/connectivity_manager.h"

#include "app/common/print.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/location_permissions.h"

namespace ov {

std::unique_ptr<tk::StateBase> ConnectivityManager::createState() const {
  return std::make_unique<ConnectivityManagerState>();
}

void ConnectivityManagerState::initState() {
  auto portsRef = container().read(managerPortsProvider);
  if (portsRef->networkChanges) {
    try {
      // An error ends the stream: no more network states until the layer is created again.
      _cancelNetwork = portsRef->networkChanges(
          [this, token = aliveToken()](const NetworkState& state) {
            // The source may still deliver after disposal, so the token is checked before `this`
            // is touched.
            if (alive(token)) handleNetwork(state);
          },
          [](std::exception_ptr error) {
            commonPrint().log(QStringLiteral("network changes unavailable: ") + compactError(error), LogLevel::warning);
          });
    } catch (...) {
      // A source that throws while subscribing must not stop the two listeners below from being
      // set up.
      commonPrint().log(QStringLiteral("network changes unavailable: ") + compactError(std::current_exception()),
                        LogLevel::warning);
    }
  }
  listen(excludeSSIDsProvider, [this](const std::optional<QList<QString>>& previous, const QList<QString>& next) {
    // The names themselves don't matter here: going from none to one updates, from two to three
    // does not.
    if (!previous || previous->isEmpty() != next.isEmpty()) updateSsid();
  });
  listen(locationPermissionsProvider,
         [this](const std::optional<WifiSsidPermission>& previous, const WifiSsidPermission& next) {
           const bool was = previous == WifiSsidPermission::granted;
           if (was != (next == WifiSsidPermission::granted)) updateSsid();
         });
}

void ConnectivityManagerState::dispose() {
  if (_cancelNetwork) _cancelNetwork();
  _cancelNetwork = {};
  ManagerState::dispose();
}

void ConnectivityManagerState::handleNetwork(const NetworkState& state) {
  // Stored first, because updateSsid decides by it.
  _wifi = state.wifi;
  updateSsid();
  const auto& onChanged = static_cast<const ConnectivityManager&>(widgetBase()).onConnectivityChanged;
  if (onChanged) onChanged(state);
}

void ConnectivityManagerState::updateSsid() {
  // Counted before the early return too, so clearing the name also overtakes a read still in
  // flight.
  const quint64 number = ++*_updates;
  auto read = ports().readSsid;
  if (!_wifi || container().read(safeModeProvider) || container().read(excludeSSIDsProvider).isEmpty() || !read) {
    container().notifier(currentSSIDProvider).setValue(std::nullopt);
    return;
  }
  readAndPublish(std::move(read), _updates, number, aliveToken(), &container());
}

// Static, with all it needs passed in: the coroutine can outlive the state, and the shared counter
// stays valid. The raw container pointer is used only after the token check.
QCoro::Task<void> ConnectivityManagerState::readAndPublish(std::function<QCoro::Task<std::optional<QString>>()> read,
                                                           std::shared_ptr<quint64> counter, quint64 number,
                                                           tavik::ViewGuard::Token token, ProviderContainer* container) {
  std::optional<QString> ssid;
  bool failed = false;
  try {
    auto reading = read();
    ssid = co_await reading;
  } catch (...) {
    commonPrint().log(QStringLiteral("Unable to read the Wi-Fi SSID: ") + compactError(std::current_exception()),
                      LogLevel::warning);
    failed = true;
  }
  // A read overtaken by a newer update never overwrites the newer result.
  if (*counter != number || !alive(token)) co_return;
  // A failed read clears the name, so an older one doesn't linger.
  container->notifier(currentSSIDProvider).setValue(failed ? std::nullopt : ssid);
  if (!failed)
    commonPrint().log(QStringLiteral("Wi-fi SSID: ") + (ssid ? *ssid : QStringLiteral("null")), LogLevel::info);
}

}  // namespace ov

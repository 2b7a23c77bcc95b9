/*
 * Wraps an injected asynchronous reader so that a failed read is logged as a warning and comes
 * back as an empty optional instead of an exception.
 */
#include "app/manager/wifi_ssid.h"

#include "app/common/print.h"
#include "app/orvane_api/api/system.h"

namespace ov {

WifiSsidManager& WifiSsidManager::instance() {
  static WifiSsidManager manager([] { return currentWifiSsid(); });
  return manager;
}

QCoro::Task<std::optional<QString>> WifiSsidManager::getSsid() {
  std::optional<QString> ssid;
  try {
    ssid = co_await _read();
  } catch (...) {
    commonPrint().log(QStringLiteral("Unable to read the Wi-Fi SSID: ") + compactError(std::current_exception()),
                      LogLevel::warning);
    ssid.reset();
  }
  co_return ssid;
}

}  // namespace ov

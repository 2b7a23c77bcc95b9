#include "app/providers/location_permissions.h"

#include "app/common/print.h"
#include "app/orvane_api/api/system.h"
#include "app/orvane_api/reply.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"

namespace ov {

namespace {
class NativeWifiPermission final : public WifiPermissionPlatform {
 public:
  QCoro::Task<WifiSsidPermission> check() override { return checkWifiSsidPermission(); }
  QCoro::Task<WifiSsidPermission> request() override { return requestWifiSsidPermission(); }
};
}  // namespace

std::shared_ptr<WifiPermissionPlatform> nativeWifiPermissionPlatform() {
  return std::make_shared<NativeWifiPermission>();
}

const Provider<std::shared_ptr<WifiPermissionPlatform>> wifiPermissionPlatformProvider(
    "wifiPermissionPlatformProvider", [](Ref&) { return nativeWifiPermissionPlatform(); }, Lifetime::keepAlive);

WifiSsidPermission LocationPermissions::build(Ref&) { return WifiSsidPermission::denied; }

QCoro::Task<void> LocationPermissions::refresh() {
  if (ref().read(safeModeProvider)) co_return;
  const auto platform = ref().read(wifiPermissionPlatformProvider);
  std::optional<WifiSsidPermission> checked;
  try {
    checked = co_await platform->check();
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("checkPermission error ") + compactError(e), LogLevel::warning);
    co_return;
  }
  if (!mounted()) co_return;
  if (*checked == WifiSsidPermission::granted || value() != WifiSsidPermission::permanentlyDenied) setValue(*checked);
  if (ref().read(excludeSSIDsProvider).isEmpty()) {
    _requested = false;
    co_return;
  }
  if (*checked != WifiSsidPermission::denied || _requested) co_return;
  std::optional<WifiSsidPermission> answer;
  bool failed = false;
  try {
    answer = co_await request();
  } catch (const BridgeError& e) {
    commonPrint().log(QStringLiteral("requestPermission error ") + compactError(e), LogLevel::warning);
    failed = true;
  }
  if (!failed) _requested = answer.has_value();
}

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::request() {
  if (_requesting) co_return std::nullopt;
  _requesting = true;
  const auto platform = ref().read(wifiPermissionPlatformProvider);
  std::optional<WifiSsidPermission> answer;
  std::exception_ptr failure;
  try {
    answer = co_await platform->request();
  } catch (...) {
    failure = std::current_exception();
  }
  _requesting = false;
  if (failure) std::rethrow_exception(failure);
  if (mounted()) setValue(*answer);
  co_return answer;
}

const NotifierProvider<LocationPermissions> locationPermissionsProvider("locationPermissionsProvider",
                                                                        Lifetime::keepAlive);

}  // namespace ov

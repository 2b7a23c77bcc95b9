#pragma once

// Whether the app may read the current Wi-Fi network's name, which the on-demand rules need to
// suspend the proxy on excluded networks. Checked at start-up and on every resume; asked for once,
// automatically, while exclusions exist and the permission is plainly denied.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/orvane_api/records.h"
#include "app/providers/state/container.h"

namespace ov {

// The system's answer, through the native library; tests give their own.
class WifiPermissionPlatform {
 public:
  virtual ~WifiPermissionPlatform() = default;
  virtual QCoro::Task<WifiSsidPermission> check() = 0;
  virtual QCoro::Task<WifiSsidPermission> request() = 0;
};
std::shared_ptr<WifiPermissionPlatform> nativeWifiPermissionPlatform();
extern const Provider<std::shared_ptr<WifiPermissionPlatform>> wifiPermissionPlatformProvider;

class LocationPermissions final : public AutoDisposeNotifierMixin<WifiSsidPermission> {
 public:
  WifiSsidPermission build(Ref& ref) override;
  // Nothing in safe mode. A failed check is logged and ends it; a failed automatic request of
  // the platform is logged.
  QCoro::Task<void> refresh();
  // Absent when a request is already in flight.
  QCoro::Task<std::optional<WifiSsidPermission>> request();

 private:
  bool _requesting = false;
  bool _requested = false;
};
extern const NotifierProvider<LocationPermissions> locationPermissionsProvider;  // keep-alive

}  // namespace ov

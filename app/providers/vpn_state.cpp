/*
 * Turns settings and core status into three reactive results: the TUN route list, the VPN options
 * and the state of the core's TUN device. Two private providers first narrow the large
 * configurations to small records, and the public ones build on those. The options depend on the
 * route list, which arrives as a future, so a coroutine fills in the plain fields and then waits
 * for the routes. The TUN state stands apart from this chain and follows the connection status.
 */
#include "app/providers/vpn_state.h"

#include "app/common/record.h"
#include "app/core/core_handler_interface.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"

namespace ov {

namespace {

struct RouteInputs {
  Tun routes;  // only the route and exclusion lists are kept
  bool bypassPrivateRoute = false;
  OV_RECORD(RouteInputs, field("routes", &RouteInputs::routes, kNoJson),
            field("bypassPrivateRoute", &RouteInputs::bypassPrivateRoute, kNoJson))
};

const Provider<RouteInputs> routeInputsProvider("routeInputsProvider", [](Ref& ref) {
  const Tun& tun = ref.watch(patchClashConfigProvider).tun;
  // Fields not copied here keep their defaults, so the route computation sees the two lists and
  // the bypass flag, whatever else the TUN settings hold.
  RouteInputs inputs;
  inputs.routes.routeAddress = tun.routeAddress;
  inputs.routes.routeExcludeAddress = tun.routeExcludeAddress;
  inputs.bypassPrivateRoute = ref.watch(networkSettingProvider).bypassPrivateRoute;
  return inputs;
});

struct VpnInputs {
  bool authenticated = false;
  QList<QString> bypassDomain;
  qint64 mixedPort = 0;
  Tun tun;
  OV_RECORD(VpnInputs, field("authenticated", &VpnInputs::authenticated, kNoJson),
            field("bypassDomain", &VpnInputs::bypassDomain, kNoJson),
            field("mixedPort", &VpnInputs::mixedPort, kNoJson), field("tun", &VpnInputs::tun, kNoJson))
};

const Provider<VpnInputs> vpnInputsProvider("vpnInputsProvider", [](Ref& ref) {
  const NetworkProps& network = ref.watch(networkSettingProvider);
  const PatchClashConfig& patch = ref.watch(patchClashConfigProvider);
  return VpnInputs{!network.authentication.credentials().isEmpty(), network.bypassDomain, patch.mixedPort, patch.tun};
});

// The parameters are taken by value because the coroutine can suspend at the await. References to
// the calling provider's locals would dangle by the time it resumes.
QCoro::Task<VpnOptions> vpnOptionsOf(VpnInputs inputs, VpnProps vpn, bool safeMode, SharedFuture<QList<QString>> routes) {
  VpnOptions options;
  options.enable = vpn.enable && !safeMode;
  options.port = inputs.mixedPort;
  options.ipv6 = vpn.ipv6;
  options.dnsHijacking = vpn.dnsHijacking;
  options.accessControlProps = vpn.accessControlProps;
  options.allowBypass = vpn.allowBypass;
  // Credentials turn off the system proxy but not the VPN itself: with vpn.enable and
  // vpn.systemProxy set, one credential and no safe mode, enable is true and systemProxy is false.
  options.systemProxy = vpn.systemProxy && !inputs.authenticated && !safeMode;
  // The enabled MITM modules edit no bypass list: their merged network is always empty.
  options.bypassDomain = inputs.bypassDomain;
  options.stack = enumName(inputs.tun.stack);
  options.mtu = inputs.tun.mtu;
  options.congestionController = inputs.tun.congestionController;
  options.routeAddress = co_await routes;
  co_return options;
}

}  // namespace

const FutureProvider<QList<QString>> vpnRouteAddressProvider("vpnRouteAddressProvider", [](Ref& ref) {
  const RouteInputs inputs = ref.watch(routeInputsProvider);
  return inputs.routes.vpnRouteAddress(inputs.bypassPrivateRoute);
});

const FutureProvider<VpnOptions> vpnOptionsProvider("vpnOptionsProvider", [](Ref& ref) {
  const VpnInputs inputs = ref.watch(vpnInputsProvider);
  const VpnProps vpn = ref.watch(vpnSettingProvider);
  const bool safeMode = ref.watch(safeModeProvider);
  // The watched value is dropped: this call is here for the dependency, so that changed routes
  // recompute the options. The next line fetches the future that can be awaited.
  ref.watch(vpnRouteAddressProvider);
  auto routes = ref.container().future(vpnRouteAddressProvider);
  return vpnOptionsOf(inputs, vpn, safeMode, std::move(routes));
});

namespace {

// Holding the shared pointer by value keeps the handler alive while the request is pending. A null
// handler gives a default state without a request.
QCoro::Task<CoreTunState> tunStateOf(std::shared_ptr<CoreHandlerInterface> core) {
  if (!core) co_return CoreTunState{};
  CoreTunState state = co_await core->getTunState();
  co_return state;
}

}  // namespace

const FutureProvider<CoreTunState> coreTunStateProvider("coreTunStateProvider", [](Ref& ref) {
  const bool connected = ref.watch(coreStatusProvider) == CoreStatus::connected;
  // The handler is read, not watched, so a change of status reruns this, while a replaced handler
  // alone does not.
  return tunStateOf(connected ? ref.read(coreHandlerProvider) : nullptr);
});

}  // namespace ov

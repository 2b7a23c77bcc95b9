#pragma once

// The TUN side of a run: the address ranges routed into the TUN device (the configured routes
// minus the exclusions and, when asked, the private ranges; worked out on a background worker)
// and the VPN options the setup action records when the listeners start; the TUN device the core
// runs, asked again whenever the core connects or a configuration is applied.

#include <QList>
#include <QString>

#include "app/core/rpc_records.h"
#include "app/providers/state/container.h"

namespace ov {

extern const FutureProvider<QList<QString>> vpnRouteAddressProvider;
extern const FutureProvider<VpnOptions> vpnOptionsProvider;
// Nothing running while the core is not connected.
extern const FutureProvider<CoreTunState> coreTunStateProvider;

}  // namespace ov

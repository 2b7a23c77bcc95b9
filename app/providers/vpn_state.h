#pragma once

// The TUN side of a run: the address ranges routed into the TUN device (the configured routes
// minus the exclusions and, when asked, the private ranges; worked out on a background worker)
// and the VPN options the setup action records when the listeners start.

#include <QList>
#include <QString>

#include "app/core/rpc_records.h"
#include "app/providers/state/container.h"

namespace ov {

extern const FutureProvider<QList<QString>> vpnRouteAddressProvider;
extern const FutureProvider<VpnOptions> vpnOptionsProvider;

}  // namespace ov

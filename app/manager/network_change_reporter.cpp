/*
 * Passes a network change on only when its VPN flag equals the previous one: starting from off,
 * the events on, on report once, at the second.
 */
#include "app/manager/network_change_reporter.h"

namespace ov {

void NetworkChangeReporter::onNetworkChange(bool vpn) {
  const bool same = vpn == _lastVpn;
  _lastVpn = vpn;
  if (!same) return;
  _bumpHostEpoch();
  _scheduleReport();
}

}  // namespace ov

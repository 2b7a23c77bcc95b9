#pragma once

// What the application frame does with each network change after logging it: a change with the
// VPN state as it was (initially off) advances the host epoch and asks for the core's report,
// which the caller debounces; a change of the VPN state alone (the app's own TUN mode causes one)
// does neither.

#include <functional>

namespace ov {

class NetworkChangeReporter final {
 public:
  NetworkChangeReporter(std::function<void()> bumpHostEpoch, std::function<void()> scheduleReport)
      : _bumpHostEpoch(std::move(bumpHostEpoch)), _scheduleReport(std::move(scheduleReport)) {}

  void onNetworkChange(bool vpn);

 private:
  std::function<void()> _bumpHostEpoch, _scheduleReport;
  bool _lastVpn = false;
};

}  // namespace ov

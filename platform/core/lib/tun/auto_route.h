#pragma once

// "auto-route": the routes of the device's own table and the policy rules that send traffic
// there, while the core's own sockets (which carry the routing mark), what leaves the device and
// what the filters exclude look up the main table. What is installed is written to a state
// file first, so that a later start, or the helper after a crash, removes what is left.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/tun/netlink.h"
#include "platform/core/lib/tun/tun_config.h"

namespace ovplat::core::tun {

struct RoutePlan {
  std::vector<RouteSpec> routes;
  std::vector<RuleSpec> rules;
};

RoutePlan planRoutes(const TunConfig& config, int deviceIndex);

Json toJson(const RoutePlan& plan);
RoutePlan planFromJson(const Json& json);  // entries it cannot read are left out

class AutoRoute {
public:
  // `stateFile`: where what is installed is recorded; none: not recorded.
  explicit AutoRoute(std::string stateFile) : _stateFile(std::move(stateFile)) {}
  ~AutoRoute() { remove(); }

  // Installs the plan, rules last; on a failure what was installed is removed again and
  // NetlinkError thrown.
  void install(const RoutePlan& plan);
  // Removes what it installed (rules first) and its state file.
  void remove();
  bool installed() const { return !_plan.rules.empty() || !_plan.routes.empty(); }

private:
  std::string _stateFile;
  RoutePlan _plan;
  // Opened when installing: removal reaches the same network namespace from any thread.
  std::unique_ptr<Netlink> _netlink;
};

// Removes the routes and rules a state file records, and the file. The number removed; 0 when
// there is no file. Throws NetlinkError when netlink cannot be reached.
int removeLeftovers(const std::string& stateFile);
// Every state file in `stateDir` handled so, when the folder is trusted for `owner`; the number
// removed in all.
int removeLeftoversIn(const std::string& stateDir, uid_t owner);

// Where a core running as `uid` records the routes it installs: /run/HarbexCore for root, else
// /run/user/<uid>/HarbexCore where that runtime folder exists, else /tmp/HarbexCore-<uid>.
std::string stateDirFor(uid_t uid);
// Makes the folder (mode 0700) when missing; whether it is one that only `owner` (or root) can
// change: a real folder, theirs, writable by no one else. A state file is kept only there.
bool trustedStateDir(const std::string& dir, uid_t owner, bool make);

}  // namespace ovplat::core::tun

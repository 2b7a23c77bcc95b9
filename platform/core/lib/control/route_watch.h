#pragma once

// The counters by which the program tells whether probes it ran still describe the core's
// routing: an epoch naming this run of the core and a version raised whenever routing may
// have changed (a configuration, a selection, the providers, the network, the listener).

#include <cstdint>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/route/router.h"

namespace ovplat::core {

class RouteWatch {
public:
  RouteWatch();

  int64_t epoch() const { return _epoch; }
  int64_t version() const { return _version; }
  bool watching() const { return _watching; }
  void setWatching(bool on) { _watching = on; }
  void bump() { ++_version; }

  // {"core-epoch", "route-version", "running"}.
  Json snapshot(bool running) const;
  // {"core-epoch", "route-version", "held"}: for each route (a list of {"host", "proxy",
  // "exit"} hits), whether every hit would still leave through the same exit. Throws
  // MethodError on a malformed route list.
  Json check(const Router& router, const Json& routes) const;

private:
  int64_t _epoch;
  int64_t _version = 1;
  bool _watching = false;
};

// Where a probe's connection to `host` goes when asked through `proxy` (empty: as the rules
// decide for the machine's traffic): the route, with its exit first in the chains.
Route probeRoute(const Router& router, const std::string& host, const std::string& proxy);

}  // namespace ovplat::core

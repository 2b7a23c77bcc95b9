#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "helper/service/hub/helper_log.h"
#include "helper/service/hub/helper_requests.h"
#include "helper/service/hub/reply.h"
#include "platform/os/error.h"

namespace ovhelper {

// The operations behind "ping", "start" and "stop". They block (hashing, waiting for a
// process), so the server runs them on its pool for blocking work.
class CoreOperations {
public:
  virtual ~CoreOperations() = default;
  virtual Reply pingCore(const std::string& coreSha256) = 0;
  virtual Reply startManagedCore(const StartParams& params) = 0;
  virtual Reply stopManagedCore(const StopParams& params) = 0;
  // Ends the managed core, if any, for the server's shutdown.
  virtual ovplat::Status terminateForShutdown() = 0;
  // Whether a core is managed now, and whether one of its processes holds the socket with
  // this inode: a connection from the core is refused (it relays for whoever reaches it).
  virtual bool managesCore() const { return false; }
  virtual bool coreHoldsSocket(unsigned long /*inode*/) const { return false; }
};

// The parts of a request that come before its body. Header names are lower-case and kept in
// the order received; `target` is the request target (path and query).
struct RequestHead {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;

  std::optional<std::string_view> header(std::string_view name) const;
};

enum class RouteId { Ping, Start, Stop, Logs };

// A request that passed its route's checks, ready to run.
struct Dispatch {
  RouteId route = RouteId::Logs;
  std::string coreSha256;
  StartParams start;
  StopParams stop;
  bool blocking() const { return route != RouteId::Logs; }
};

// The route needs the body, whose declared length is within the limit.
struct BodyNeeded {
  RouteId route;
};

enum class Refusal {
  NotFound,
  ForbiddenClient,
  InvalidQuery,
  InvalidJsonBody,
  BodyTooLarge,
  BodyLengthRequired,
  InvalidHeader,
  MethodNotAllowed,
  Unhandled,
};

Reply refusalReply(Refusal refusal);

// The helper's front: the client guard, the route table and its checks, and the replies the
// front makes itself. It keeps no state between requests.
class HelperRoutes final {
public:
  HelperRoutes(CoreOperations& core, HelperLog& log);

  // After the head: a final reply, a dispatch, or the need to read the body.
  std::variant<Reply, Dispatch, BodyNeeded> onHead(const RequestHead& head) const;
  // After the body of a route that needed it.
  std::variant<Reply, Dispatch> onBody(RouteId route, std::string_view body) const;
  // The reply when the body of such a route could not be read.
  Reply bodyUnreadable() const { return refusalReply(Refusal::Unhandled); }
  // Runs a dispatch; a failing operation becomes its route's task-failure reply. Never throws.
  Reply run(const Dispatch& dispatch) const;

  // The whole request at once (the body ignored unless a route needs it).
  Reply handle(const RequestHead& head, std::string_view body) const;

private:
  Reply logsReply() const;

  CoreOperations& _core;
  HelperLog& _log;
};

}  // namespace ovhelper

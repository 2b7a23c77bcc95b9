#pragma once

// The controller's answers: each route of its HTTP interface in terms of the core's own calls.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/route/router.h"

namespace ovplat::core::controller {

struct Request {
  std::string method;
  std::vector<std::string> path;  // the path's segments, percent-decoded
  std::map<std::string, std::string> query;
  std::string body;
};

// The target "/proxies/a%20b?x=1" as a request; none when it is not an absolute path or its
// escapes are broken.
std::optional<Request> parseTarget(std::string method, std::string_view target);

struct Reply {
  int status = 200;
  Json body;  // null: no content
};

// What the core lends the controller.
struct Backend {
  // A control-protocol call answered as the program's calls are: the reply frame.
  std::function<Json(const std::string& method, const Json& args)> call;
  // Starts the health check of a proxy provider; false when there is none of that name.
  std::function<bool(const std::string& name)> providerHealthCheck;
};

// The streams a route names (answered by the server, not here).
enum class StreamKind { none, traffic, memory, logs, connections };
StreamKind streamOf(const Request& request);

class Routes {
public:
  Routes(boost::asio::any_io_executor executor, Router& router, Backend backend);

  boost::asio::awaitable<Reply> answer(Request request);

  // One sample of a stream: {"up", "down"} per second, {"inuse", "oslimit"}, the connections.
  Json traffic() const;
  Json memory() const;
  Json connections() const;

private:
  Json result(const std::string& method, const Json& args = nullptr) const;  // throws Failure
  Reply proxy(const std::string& name) const;
  Reply select(const std::string& group, const std::string& body);
  Reply configs() const;
  Reply patchConfigs(const std::string& body);
  boost::asio::awaitable<Reply> delay(std::string name, const Request& request);
  boost::asio::awaitable<Reply> groupDelay(std::string name, const Request& request);

  boost::asio::any_io_executor _executor;
  Router& _router;
  Backend _backend;
};

}  // namespace ovplat::core::controller

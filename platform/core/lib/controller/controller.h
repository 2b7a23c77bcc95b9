#pragma once

// The external controller: an HTTP interface on the configured address for programs of the
// user's own and the dashboard pages the configuration lists, beside the program's pipe. A set
// secret is required as "Authorization: Bearer <secret>" (a stream's WebSocket may give it as
// ?token=, which a browser can); without one only loopback clients are answered, and only under
// an address-literal or localhost Host (a page's name rebound to loopback is refused). A request
// from a web page (an Origin, or Sec-Fetch-Site without one) is refused unless its origin is one
// "external-controller-cors" lists exactly: that page's preflights are answered and its answers
// allow that origin alone, never "*". The streams (/traffic, /memory, /logs, /connections) come
// as JSON lines over chunked HTTP or as WebSocket text messages.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <list>
#include <memory>
#include <string>

#include "platform/core/lib/controller/controller_config.h"
#include "platform/core/lib/controller/controller_routes.h"
#include "platform/core/lib/log.h"

namespace ovplat::core {

struct RequestHead;

class ExternalController {
public:
  // Clients still sending their request head are held at most this many (the oldest is closed
  // for a new one), each at most `kHeadTime`; requests being answered and streams at most kMaxBusy.
  static constexpr size_t kMaxPending = 64;
  static constexpr size_t kMaxBusy = 256;
  static constexpr std::chrono::seconds kHeadTime{10};

  ExternalController(boost::asio::any_io_executor executor, Router& router, CoreLog& log, controller::Backend backend);
  ~ExternalController();

  // Listens as `config` says (stopped when it names no address), in place of the running
  // listener when the address changed. Throws boost::system::system_error when it cannot bind;
  // the running one then stops.
  void apply(const ControllerConfig& config);
  void stop();
  uint16_t port() const;
  // Clients held now: sending their head, being answered, or streaming.
  size_t clients() const;

private:
  struct Client;
  struct LogTap;
  void accept();
  boost::asio::awaitable<void> serve(std::shared_ptr<Client> client);
  // Answers and closes.
  boost::asio::awaitable<void> respond(std::shared_ptr<Client> client, controller::Reply reply, std::string extra = {});
  // A listed page's preflight, answered without the secret (a browser sends none with it).
  boost::asio::awaitable<void> preflight(std::shared_ptr<Client> client, const RequestHead& head);
  // The configured entry that is `origin` exactly; none when no entry is.
  const std::string* listedOrigin(std::string_view origin) const;
  boost::asio::awaitable<void> stream(std::shared_ptr<Client> client, controller::Request request, bool webSocket);
  void tapLog();

  boost::asio::any_io_executor _executor;
  Router& _router;
  CoreLog& _log;
  controller::Routes _routes;
  ControllerConfig _config;
  boost::asio::ip::tcp::acceptor _acceptor;
  std::list<std::weak_ptr<Client>> _pending;  // oldest first
  std::shared_ptr<size_t> _busy = std::make_shared<size_t>(0);  // shared: a coroutine frame may end after the controller
  std::list<std::weak_ptr<LogTap>> _logTaps;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ovplat::core

/*
 * Opens a TCP connection straight to a destination or through an upstream proxy. The direct routes
 * gather candidate endpoints, from an address literal, a lookup or a given list, and hand them to
 * connectGuarded(), which drops those the relay guard refuses before connecting. dial() chooses
 * the route: without a proxy it connects directly and returns null, otherwise it checks the kind,
 * connects to the proxy's server unless the kind brings its own transport, and runs the kind's
 * handshake.
 */
#include "platform/core/lib/outbound/outbound.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <optional>
#include <vector>

#include <openssl/sha.h>

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/relay/relay_guard.h"
#include "platform/core/lib/relay/socket_mark.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;


namespace {

// The failure kind of a connect or name lookup that failed with `code`.
std::string connectFailureKind(const boost::system::error_code& code) {
  if (code == asio::error::connection_refused) return "refused";
  if (code == asio::error::timed_out) return "timeout";
  // Lookup failures are told by their category, not by a single code, since the resolver reports
  // through these two.
  if (code.category() == asio::error::get_netdb_category() || code.category() == asio::error::get_addrinfo_category()) return "dns";
  return "unreachable";
}

// Connects to the first of `candidates` that answers (all at once with tcp-concurrent), leaving
// out what the relay guard refuses; `what` names the destination in a failure.
asio::awaitable<void> connectGuarded(tcp::socket& socket, const std::vector<tcp::endpoint>& candidates, const std::string& what) {
  try {
    std::vector<tcp::endpoint> endpoints;
    std::optional<std::string> why;
    for (const auto& candidate : candidates) {
      if (auto refusal = RelayGuard::instance().refusal(candidate)) why = std::move(refusal);
      else endpoints.push_back(candidate);
    }
    // A refusal counts only when no candidate is left: with two addresses and one refused, the
    // other is still tried. This error is no system_error, so the catch below lets it through
    // unchanged.
    if (endpoints.empty() && why) throw DialError("connect to " + what + ": " + *why, "other");
    co_await connectMarked(socket, endpoints);
    socket.set_option(tcp::no_delay(true));
  } catch (const boost::system::system_error& e) {
    throw DialError("connect to " + what + ": " + e.code().message(), connectFailureKind(e.code()));
  }
}

}  // namespace

asio::awaitable<void> connectTo(tcp::socket& socket, const std::string& host, uint16_t port) {
  const std::string what = host + ":" + std::to_string(port);
  boost::system::error_code ec;
  // A literal address parses without error and skips the resolver; a failed parse means a name.
  const auto address = asio::ip::make_address(host, ec);
  std::vector<tcp::endpoint> candidates;
  if (!ec) {
    candidates.emplace_back(address, port);
  } else {
    try {
      tcp::resolver resolver(socket.get_executor());
      for (const auto& result : co_await resolver.async_resolve(host, std::to_string(port), asio::use_awaitable))
        candidates.push_back(result.endpoint());
    } catch (const boost::system::system_error& e) {
      throw DialError("connect to " + what + ": " + e.code().message(), connectFailureKind(e.code()));
    }
  }
  co_await connectGuarded(socket, candidates, what);
}

asio::awaitable<void> connectToAny(tcp::socket& socket, const std::vector<asio::ip::address>& addresses, uint16_t port) {
  std::vector<tcp::endpoint> candidates;
  std::string what;
  for (const auto& a : addresses) {
    candidates.emplace_back(a, port);
    what += (what.empty() ? "" : ", ") + (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(port);
  }
  co_await connectGuarded(socket, candidates, what);
}

bool dialable(const ProxyDef& p, std::string* reason) {
  const UpstreamKind* kind = findKind(p.type);
  if (!kind || !kind->dial) {
    if (reason) *reason = "unsupported kind \"" + p.type + "\" of proxy " + p.name;
    return false;
  }
  // A kind without a check of its own takes every definition.
  return !kind->dialable || kind->dialable(p, reason);
}

asio::awaitable<std::unique_ptr<Stream>> dial(tcp::socket& socket, const ProxyDef* proxy, const std::string& host,
                                              uint16_t port) {
  if (!proxy) {
    co_await connectTo(socket, host, port);
    co_return nullptr;
  }
  std::string reason;
  // Must come before the lookup below, which dereferences findKind() without a null test.
  if (!dialable(*proxy, &reason)) throw DialError(reason, "other");
  const UpstreamKind& kind = *findKind(proxy->type);
  // For a kind that owns its transport the socket is passed on unconnected.
  if (!kind.ownsTransport) co_await connectTo(socket, proxy->server, proxy->port);
  std::unique_ptr<Stream> stream;
  // Socket and argument errors of the handshake get the proxy's type and name; a DialError passes
  // as it is.
  try {
    stream = co_await kind.dial(socket, *proxy, host, port);
  } catch (const boost::system::system_error& e) {
    throw DialError(proxy->type + " upstream " + proxy->name + ": " + e.code().message());
  } catch (const std::invalid_argument& e) {
    throw DialError(proxy->type + " upstream " + proxy->name + ": " + e.what());
  }
  co_return stream;
}

}  // namespace ovplat::core

#pragma once

// Opening the upstream side of a connection: straight to the destination, or through an
// upstream proxy of a kind the core speaks (kind.h), each kind's handshake in its folder.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/lib/base64.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

// Why a dial failed. Every dialer reports through DialError with one of these; the connection
// record's failure "kind" is the cause's wire kind (timeout, refused, unreachable, dns,
// handshake, other) and its message the error's text, which names the step and the cause.
enum class DialCause {
  refused,           // the server (or the destination) refused the connection
  timeout,           // reaching it took too long
  unreachable,       // no route, a network or host down
  dns,               // a name that does not resolve
  tls,               // the TLS handshake failed
  certificate,       // the server's certificate was not trusted
  upstreamRefused,   // the upstream proxy refused the request (its reply says why)
  badId,             // the upstream does not know the user (VMess/VLESS id, key, password)
  handshakeTimeout,  // the upstream's handshake did not complete in time (WireGuard, QUIC)
  handshake,         // any other failure of the upstream's protocol
  other,             // the core itself cannot carry it
};
std::string wireKind(DialCause cause);
// The cause of a socket or name-lookup error met while dialling; `otherwise` for any error that
// says no more than that the step failed.
DialCause causeOf(const boost::system::error_code& code, DialCause otherwise);

// A dial that failed: the text says at which step and why.
class DialError : public std::runtime_error {
public:
  explicit DialError(const std::string& what, DialCause cause = DialCause::handshake)
      : std::runtime_error(what), cause(cause), kind(wireKind(cause)) {}
  DialCause cause;
  std::string kind;  // wireKind(cause)
};

// Connects `socket` to host:port, through `proxy` when it is not null. Throws DialError. The
// stream to carry the bytes over when the proxy transforms them; null when the socket carries
// them as they are. The stream refers to `socket`, which must outlive it.
boost::asio::awaitable<std::unique_ptr<Stream>> dial(boost::asio::ip::tcp::socket& socket, const ProxyDef* proxy,
                                                     const std::string& host, uint16_t port);

// The cause a SOCKS reply code gives (3 and 4 unreachable, 5 refused, 6 timed out).
DialCause socksReplyCause(uint8_t code);

// An upstream's refusal with a SOCKS reply code (the mixed port hands it on).
class UpstreamRefusal : public DialError {
public:
  UpstreamRefusal(uint8_t code, const std::string& what) : DialError(what, socksReplyCause(code)), code(code) {}
  uint8_t code;
};

struct SocksEndpoint {
  std::string host;
  uint16_t port = 0;
};

// Connects to host:port straight (a name through the system resolver). Throws DialError.
boost::asio::awaitable<void> connectTo(boost::asio::ip::tcp::socket& socket, const std::string& host, uint16_t port);
// Connects straight to one of a name's `addresses` at `port`: each in turn, or all at once with
// "tcp-concurrent" (the first to answer is kept). Throws DialError.
boost::asio::awaitable<void> connectToAny(boost::asio::ip::tcp::socket& socket,
                                          const std::vector<boost::asio::ip::address>& addresses, uint16_t port);
// Whether the core can carry traffic through this kind of proxy; the reason when not.
bool dialable(const ProxyDef& proxy, std::string* reason = nullptr);

}  // namespace ovplat::core

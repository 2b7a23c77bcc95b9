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

// A dial that failed: the text says at which step; `kind` is the record's failure kind
// ("handshake" unless reaching the server failed: "refused", "timeout", "unreachable", "dns").
class DialError : public std::runtime_error {
public:
  explicit DialError(const std::string& what, std::string kind = "handshake") : std::runtime_error(what), kind(std::move(kind)) {}
  std::string kind;
};

// Connects `socket` to host:port, through `proxy` when it is not null. Throws DialError. The
// stream to carry the bytes over when the proxy transforms them; null when the socket carries
// them as they are. The stream refers to `socket`, which must outlive it.
boost::asio::awaitable<std::unique_ptr<Stream>> dial(boost::asio::ip::tcp::socket& socket, const ProxyDef* proxy,
                                                     const std::string& host, uint16_t port);

// An upstream's refusal with a SOCKS reply code (the mixed port hands it on).
class UpstreamRefusal : public DialError {
public:
  UpstreamRefusal(uint8_t code, const std::string& what) : DialError(what), code(code) {}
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

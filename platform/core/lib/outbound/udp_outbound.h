#pragma once

// Datagrams through an upstream: a SOCKS5 UDP association, Shadowsocks' UDP relay (the AEAD
// ciphers) and Trojan's UDP framing inside its TLS stream. One association carries datagrams to
// any number of destinations; answers come back with their sender.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

class UdpOutbound {
public:
  virtual ~UdpOutbound() = default;
  // Throws boost::system::system_error when the association is gone.
  virtual boost::asio::awaitable<void> send(const std::string& host, uint16_t port, boost::asio::const_buffer payload) = 0;
  // The next answer's payload (cut to `into`) and its sender. Throws boost::system::system_error
  // once the association has ended (closed here, or by the upstream).
  virtual boost::asio::awaitable<size_t> receive(boost::asio::mutable_buffer into, std::string& host, uint16_t& port) = 0;
  virtual void close() = 0;
};

// Whether datagrams can go through `proxy`: its kind speaks UDP and its "udp" is on. The reason
// when not.
bool carriesUdp(const ProxyDef& proxy, std::string* reason = nullptr);
// Why datagrams cannot go through a chain (`chained`) whose last hop is `last`: only VMess and
// VLESS carry them there. Empty when they can.
std::string udpChainRefusal(const ProxyDef& last, bool chained);

// Opens an association through `proxy` (whose server is an address or a name for the system
// resolver), reached through the chain's hops `before` it (the first first; vmess and vless
// only). Throws DialError.
boost::asio::awaitable<std::shared_ptr<UdpOutbound>> openUdp(boost::asio::any_io_executor executor, ProxyDef proxy,
                                                             std::vector<ProxyDef> before = {});

}  // namespace ovplat::core

#pragma once

// Datagrams through an upstream, each kind's association in its folder (kind.h, makeUdp). One
// association carries datagrams to any number of destinations; answers come back with their
// sender.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

class UdpOutbound {
public:
  virtual ~UdpOutbound() = default;
  // Sets the association up through `proxy` (openUdp does, once); nothing for one that opens its
  // connections as datagrams come.
  virtual boost::asio::awaitable<void> open(ProxyDef proxy);
  // Throws boost::system::system_error when the association is gone.
  virtual boost::asio::awaitable<void> send(const std::string& host, uint16_t port, boost::asio::const_buffer payload) = 0;
  // The next answer's payload (cut to `into`) and its sender. Throws boost::system::system_error
  // once the association has ended (closed here, or by the upstream).
  virtual boost::asio::awaitable<size_t> receive(boost::asio::mutable_buffer into, std::string& host, uint16_t& port) = 0;
  virtual void close() = 0;
};

// What the kinds' associations share.
namespace udp_parts {
inline constexpr size_t kMaxDatagram = 65535;
// Copies n bytes (cut to `into`); the bytes copied.
size_t copyOut(boost::asio::mutable_buffer into, const char* from, size_t n);
// An address as it is; a name through the system resolver. Throws DialError.
boost::asio::awaitable<boost::asio::ip::udp::endpoint> udpEndpoint(boost::asio::any_io_executor executor, std::string host, uint16_t port);
}  // namespace udp_parts

// Whether datagrams can go through `proxy`: its kind speaks UDP and its "udp" is on. The reason
// when not.
bool carriesUdp(const ProxyDef& proxy, std::string* reason = nullptr);
// Why datagrams cannot go through a chain (`chained`) whose last hop is `last`: only the kinds
// whose datagrams go over a chain (kind.h, udpOverChain) carry them there. Empty when they can.
std::string udpChainRefusal(const ProxyDef& last, bool chained);

// Opens an association through `proxy` (whose server is an address or a name for the system
// resolver), reached through the chain's hops `before` it (the first first; only for the kinds
// whose datagrams go over a chain). Throws DialError.
boost::asio::awaitable<std::shared_ptr<UdpOutbound>> openUdp(boost::asio::any_io_executor executor, ProxyDef proxy,
                                                             std::vector<ProxyDef> before = {});

}  // namespace ovplat::core

#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// What VMess and VLESS share: their keys in the configuration, their TLS when asked, their
// transport (TCP, WebSocket, HTTP/2, gRPC) and their place in chains and datagrams; each protocol's
// own request and checks come in its V2Protocol (vmess/, vless/).

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/config/yaml_read.h"
#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/transport/layers.h"
#include "platform/core/lib/outbound/vmess/vmess.h"

namespace ovplat::core {

class UdpOutbound;

// The protocol's stream of a stack openV2 made, for datagrams.
struct V2Packets {
  boost::asio::awaitable<void> (*write)(Stream&, std::string_view) = nullptr;
  boost::asio::awaitable<std::string> (*read)(Stream&) = nullptr;
};

// One of the two protocols over the shared transports.
struct V2Protocol {
  // Why this proxy's protocol settings are not spoken (`of` names the proxy); empty when they are.
  std::string (*refusal)(const ProxyDef& proxy, const std::string& of) = nullptr;
  // The protocol's stream pushed on `stack` and started (`command` 1 TCP, 2 UDP).
  boost::asio::awaitable<void> (*start)(StreamStack& stack, const Uuid& id, const ProxyDef& proxy, uint8_t command,
                                        const std::string& host, uint16_t port) = nullptr;
  V2Packets packets;
};

// The keys of vmess and vless proxies and their transports. Values the core cannot carry out are
// kept as written: the proxy is then named when read and fails with the reason (dialable()).
void readV2Fields(const yaml_read::Fields& field, ProxyDef& p);
// proxy.validate's checks of a definition's uuid; empty when it is usable.
std::string checkV2Definition(const Json& proxy, const std::string& who);

// Whether the core carries this proxy of `protocol`; the reason when not.
bool v2Dialable(const V2Protocol& protocol, const ProxyDef& proxy, std::string* reason);

// `stack` holds the way to the proxy's server: the socket's stream, or the hops before it.
// `socket` is that socket when nothing else lies over it (TLS then runs on it directly).
// `command` 1 TCP, 2 UDP. The protocol's stream ends up on top. Throws DialError.
boost::asio::awaitable<void> openV2(StreamStack& stack, boost::asio::ip::tcp::socket* socket, const V2Protocol& protocol,
                                    const ProxyDef& proxy, uint8_t command, const std::string& host, uint16_t port);

// `hops`: the chain's hops, the first first, the proxy of `protocol` last.
std::shared_ptr<UdpOutbound> makeV2Udp(boost::asio::any_io_executor executor, const V2Protocol& protocol, std::vector<ProxyDef> hops);
// Why datagrams cannot go through this vmess or vless proxy; empty when they can.
std::string v2UdpRefusal(const ProxyDef& proxy);

// A kind's entries over `protocol` (kind.h), alike for both.
template <const V2Protocol& protocol>
struct V2Kind {
  static bool dialable(const ProxyDef& p, std::string* reason) { return v2Dialable(protocol, p, reason); }
  static boost::asio::awaitable<std::unique_ptr<Stream>> dial(boost::asio::ip::tcp::socket& socket, const ProxyDef& p,
                                                              const std::string& host, uint16_t port) {
    auto stack = std::make_unique<StreamStack>();
    stack->push(std::make_unique<SocketStream>(socket));
    co_await openV2(*stack, &socket, protocol, p, 0x01, host, port);
    co_return std::move(stack);
  }
  static boost::asio::awaitable<void> openHop(StreamStack& stack, const ProxyDef& p, const std::string& host, uint16_t port) {
    return openV2(stack, nullptr, protocol, p, 0x01, host, port);
  }
  // Each destination's connection is opened with its first datagram.
  static std::shared_ptr<UdpOutbound> makeUdp(boost::asio::any_io_executor executor, ProxyDef proxy, std::vector<ProxyDef> before) {
    before.push_back(std::move(proxy));
    return makeV2Udp(executor, protocol, std::move(before));
  }
};

}  // namespace ovplat::core

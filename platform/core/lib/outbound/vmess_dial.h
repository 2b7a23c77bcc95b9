#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// Dialling through a VMess or VLESS proxy: its TLS when asked, its transport (TCP, WebSocket,
// HTTP/2) and its protocol's request, laid over the way to its server.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/transport/layers.h"

namespace ovplat::core {

// Whether the core carries this vmess or vless proxy; the reason when not.
bool v2Dialable(const ProxyDef& proxy, std::string* reason);

// `stack` holds the way to the proxy's server: the socket's stream, or the hops before it.
// `socket` is that socket when nothing else lies over it (TLS then runs on it directly).
// `command` 1 TCP, 2 UDP. The protocol's stream ends up on top. Throws DialError.
boost::asio::awaitable<void> openV2(StreamStack& stack, boost::asio::ip::tcp::socket* socket, const ProxyDef& proxy,
                                    uint8_t command, const std::string& host, uint16_t port);

// The protocol's stream of a stack openV2 made, for datagrams.
struct V2Packets {
  boost::asio::awaitable<void> (*write)(Stream&, std::string_view) = nullptr;
  boost::asio::awaitable<std::string> (*read)(Stream&) = nullptr;
};
V2Packets v2Packets(const ProxyDef& proxy);

}  // namespace ovplat::core

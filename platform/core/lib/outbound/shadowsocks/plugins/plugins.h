#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// Shadowsocks plugins ("plugin", "plugin-opts"), one entry each in plugins.cpp: the layers a
// plugin lays between the socket and the Shadowsocks stream. A plugin carries the TCP stream
// only; datagrams go to the server's UDP relay on the same port as without it, unless the
// plugin takes that port for itself. A plugin the core does not build is named with its reason.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <string_view>

#include "platform/core/lib/config/yaml_read.h"
#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/transport/layers.h"

namespace ovplat::core {

struct SsPlugin {
  std::string_view name;
  // Why the core does not speak it; empty when it does.
  std::string_view unbuilt{};
  // Why this proxy's options cannot be carried (`of` names the proxy); empty when they can.
  std::string (*refusal)(const ProxyDef& proxy, const std::string& of) = nullptr;
  // Lays its layers over `stack`, which holds `socket`, connected to the proxy's server.
  boost::asio::awaitable<void> (*open)(StreamStack& stack, boost::asio::ip::tcp::socket& socket, const ProxyDef& proxy) = nullptr;
  // In place of `open` for a plugin that reaches its server itself: makes `socket` (unopened)
  // the end of the stream it carries to the Shadowsocks server. Throws DialError.
  boost::asio::awaitable<void> (*connect)(boost::asio::ip::tcp::socket& socket, const ProxyDef& proxy) = nullptr;
  // Why datagrams cannot go beside it; empty when they go to the server's UDP relay.
  std::string_view udpRefusal{};
};

// The plugin `name` names; null for one the core does not know.
const SsPlugin* findSsPlugin(std::string_view name);
// Why the core cannot carry this proxy's plugin; empty when it can (or there is none).
std::string ssPluginRefusal(const ProxyDef& proxy);
// "plugin-opts" of a Shadowsocks entry. Throws ConfigError.
void readSsPluginOptions(const yaml_read::Fields& field, ProxyDef& proxy);

}  // namespace ovplat::core

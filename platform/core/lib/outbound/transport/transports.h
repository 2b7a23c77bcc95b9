#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// The transports a proxy's stream runs over, one entry each in transports.cpp: TLS when the
// proxy says "tls", then its "network" (tcp when none is written, "ws", "h2", "grpc"). A transport
// checks the settings of a proxy it cannot carry and lays its layer over the stack; a new one
// is one entry of the table.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <string_view>

#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/transport/layers.h"

namespace ovplat::core {

struct Transport {
  std::string_view name;
  bool network = true;    // a "network" a proxy names; false for TLS, laid beneath one
  bool needsTls = false;  // refused unless the proxy says "tls"
  // What TLS beneath it offers when the proxy names no "alpn": what it speaks over TLS (a
  // WebSocket server that is offered h2 takes it and then cannot read the upgrade).
  std::string_view alpn = "http/1.1";
  // Why it cannot carry this proxy's settings (`of` names the proxy); empty when it can.
  std::string (*refusal)(const ProxyDef& proxy, const std::string& of) = nullptr;
  // Lays the layer over `stack` (`socket` when nothing lies over it yet) toward `serverName`.
  // Null: the stream beneath is carried as it is.
  boost::asio::awaitable<void> (*open)(StreamStack& stack, boost::asio::ip::tcp::socket* socket, const ProxyDef& proxy,
                                       const std::string& serverName) = nullptr;
};

// The network `name` names ("" is tcp); null for one the core does not speak.
const Transport* findNetwork(std::string_view name);
// TLS, laid first when the proxy says "tls".
const Transport& tlsTransport();

}  // namespace ovplat::core

#pragma once

// Chains of proxies: a "relay" group's members in order, and a proxy's "dialer-proxy". Each
// hop's connection is made through the one before it; the last hop's request names the target.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

// Whether `proxy` can be a hop after the first (its protocol laid over another hop's stream);
// the reason when not.
bool chainable(const ProxyDef& proxy, std::string* reason = nullptr);

// host:port through `hops`, the first hop first (one hop: as dial() does). Throws DialError.
boost::asio::awaitable<std::unique_ptr<Stream>> dialChain(boost::asio::ip::tcp::socket& socket, const std::vector<ProxyDef>& hops,
                                                          const std::string& host, uint16_t port);

// Refuses (ConfigError) a configuration whose dialer-proxy and relay links loop, naming the
// loop, and a dialer-proxy that names nothing.
void checkChains(const Config& config);

}  // namespace ovplat::core

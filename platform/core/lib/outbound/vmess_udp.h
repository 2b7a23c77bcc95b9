#pragma once

// Datagrams through a VMess or VLESS proxy: one proxied connection (command UDP) per
// destination, each datagram one chunk (VMess) or one length-prefixed frame (VLESS); answers
// come from that destination. The connections may run through a chain's earlier hops.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/udp_outbound.h"

namespace ovplat::core {

// Why datagrams cannot go through this vmess or vless proxy; empty when they can.
std::string v2UdpRefusal(const ProxyDef& proxy);

// `hops`: the chain's hops, the first first, the vmess or vless proxy last.
std::shared_ptr<UdpOutbound> makeV2Udp(boost::asio::any_io_executor executor, std::vector<ProxyDef> hops);

}  // namespace ovplat::core

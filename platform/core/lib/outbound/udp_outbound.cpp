#include "platform/core/lib/outbound/udp_outbound.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/outbound.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

asio::awaitable<void> UdpOutbound::open(ProxyDef) { co_return; }

namespace udp_parts {

size_t copyOut(asio::mutable_buffer into, const char* from, size_t n) {
  const size_t length = std::min(into.size(), n);
  std::memcpy(into.data(), from, length);
  return length;
}

asio::awaitable<udp::endpoint> udpEndpoint(asio::any_io_executor executor, std::string host, uint16_t port) {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (!ec) {
    const udp::endpoint endpoint(address, port);
    co_return endpoint;
  }
  udp::resolver resolver(executor);
  const auto results = co_await resolver.async_resolve(host, std::to_string(port), asio::redirect_error(asio::use_awaitable, ec));
  if (ec || results.empty()) throw DialError("resolve " + host + ": " + (ec ? ec.message() : "no address"));
  const udp::endpoint endpoint = results.begin()->endpoint();
  co_return endpoint;
}

}  // namespace udp_parts

bool carriesUdp(const ProxyDef& p, std::string* reason) {
  if (!dialable(p, reason)) return false;
  auto no = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  const UpstreamKind& kind = *findKind(p.type);  // a dialable proxy's kind is known
  if (!kind.makeUdp) return no("UDP through " + p.type + " proxy " + p.name + " is not supported");
  if (!p.udp) return no("proxy " + p.name + " does not carry UDP (its \"udp\" is off)");
  if (const std::string refusal = kind.udpRefusal ? kind.udpRefusal(p) : std::string(); !refusal.empty()) return no(refusal);
  return true;
}

std::string udpChainRefusal(const ProxyDef& last, bool chained) {
  if (!chained) return {};
  if (const UpstreamKind* kind = findKind(last.type); kind && kind->udpOverChain) return {};
  return "UDP through a chain ending in " + last.type + " proxy " + last.name + " is not spoken";
}

asio::awaitable<std::shared_ptr<UdpOutbound>> openUdp(asio::any_io_executor executor, ProxyDef proxy, std::vector<ProxyDef> before) {
  std::string reason;
  if (!carriesUdp(proxy, &reason)) throw DialError(reason);
  const UpstreamKind& kind = *findKind(proxy.type);
  if (kind.udpOverChain) co_return kind.makeUdp(executor, std::move(proxy), std::move(before));
  if (const std::string refusal = udpChainRefusal(proxy, !before.empty()); !refusal.empty()) throw DialError(refusal);
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  std::shared_ptr<UdpOutbound> out;
  try {
    out = kind.makeUdp(executor, proxy, {});
    co_await out->open(proxy);
  } catch (const boost::system::system_error& e) {
    if (out) out->close();
    throw DialError(proxy.type + " upstream " + proxy.name + ": " + e.code().message());
  } catch (const std::invalid_argument& e) {
    throw DialError(proxy.type + " upstream " + proxy.name + ": " + e.what());
  }
  co_return out;
}

}  // namespace ovplat::core

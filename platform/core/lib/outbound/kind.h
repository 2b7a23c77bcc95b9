#pragma once

// The upstream kinds the core knows, one entry each: a kind's name ("type" in a configuration's
// proxies) to what the core does with it. A kind's code lives in its folder under outbound/,
// its entry is one line of the list in kinds.cpp. A kind whose entry has no dialer is known and
// listed (read, checked, carried in share links) but refused by name with its reason when a
// connection would go through it.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/config/config_error.h"
#include "platform/core/lib/config/yaml_read.h"
#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

class StreamStack;
class UdpOutbound;
struct SocksEndpoint;
namespace links {
struct Uri;
}

struct UpstreamKind {
  std::string_view name{};  // as the configuration writes it
  // As the proxy list and the connection records show it; `name` when empty.
  std::string_view shownName{};
  // Another name "exclude-type" takes for it (besides `name`); none when empty.
  std::string_view excludeName{};

  // The configuration entry: the kind's own keys read (`readKeys`, after the keys every kind
  // shares) and the entry checked once all are read (`checkEntry`). Throw ConfigError.
  void (*readKeys)(const yaml_read::Fields& field, ProxyDef& proxy) = nullptr;
  void (*checkEntry)(const ProxyDef& proxy, const std::string& at) = nullptr;
  // What a configuration's log says of an entry it takes (a setting that weakens it); empty for
  // nothing. Null: nothing.
  std::string (*warning)(const ProxyDef& proxy) = nullptr;
  // proxy.validate: why the definition is refused beyond what the reader checks (`who` names
  // the proxy); empty when it is taken.
  std::string (*checkDefinition)(const Json& proxy, const std::string& who) = nullptr;

  // Whether its settings can be carried; the reason when not. Null: any can.
  bool (*dialable)(const ProxyDef& proxy, std::string* reason) = nullptr;
  // Over `socket`, connected to the proxy's server: the kind's handshake for host:port; the
  // stream to carry the bytes over, null when the socket carries them as they are. Null: the
  // kind is known and not built.
  boost::asio::awaitable<std::unique_ptr<Stream>> (*dial)(boost::asio::ip::tcp::socket& socket, const ProxyDef& proxy,
                                                          const std::string& host, uint16_t port) = nullptr;
  // Whether `dial` reaches the server itself (an ssh session its dials share, a WireGuard
  // tunnel's own datagrams): the socket it is given is unopened, and `dial` makes it the
  // connection's end.
  bool connectsItself = false;
  // The kind as a later hop of a chain, over the stream of the hops before it. Null: only first.
  boost::asio::awaitable<void> (*openHop)(StreamStack& stack, const ProxyDef& proxy, const std::string& host, uint16_t port) = nullptr;

  // Datagrams: an association for `proxy` (reached through `before`, the chain's hops before it
  // when `udpOverChain`), opened by UdpOutbound::open. Null: the kind carries none.
  std::shared_ptr<UdpOutbound> (*makeUdp)(boost::asio::any_io_executor executor, ProxyDef proxy, std::vector<ProxyDef> before) = nullptr;
  bool udpOverChain = false;
  // Why this proxy's settings keep datagrams from it; empty when they do not. Null: none do.
  std::string (*udpRefusal)(const ProxyDef& proxy) = nullptr;

  // SOCKS BIND through it: the request (the address the upstream listens on) and the reply
  // naming the peer that came. Null: it cannot bind.
  boost::asio::awaitable<SocksEndpoint> (*bindRequest)(boost::asio::ip::tcp::socket& socket, const ProxyDef& proxy,
                                                       const std::string& host, uint16_t port) = nullptr;
  boost::asio::awaitable<SocksEndpoint> (*bindReply)(boost::asio::ip::tcp::socket& socket, const ProxyDef& proxy) = nullptr;

  // Share links: the schemes read as this kind; a link read whole (`readLinkText`, for a form of
  // its own) or as a URI (`readLink`); the link of a proxy map. Throw links::LinkError.
  std::array<std::string_view, 2> schemes{};
  Json (*readLinkText)(std::string_view link) = nullptr;
  Json (*readLink)(const links::Uri& uri) = nullptr;
  std::string (*writeLink)(const Json& proxy) = nullptr;
};

// The kind named `name`; null for a name the core does not know.
const UpstreamKind* findKind(std::string_view name);
// The kind whose share links have `scheme` (lower case); null for none.
const UpstreamKind* kindOfScheme(std::string_view scheme);
// How the proxy list shows a proxy of kind `name`.
std::string shownKindName(const std::string& name);
// Refuses (ConfigError) an entry without a server or a port; `at` names its line.
void needServer(const ProxyDef& proxy, const std::string& at);

}  // namespace ovplat::core

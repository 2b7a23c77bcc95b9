// WireGuard upstreams: the entry's keys (one peer, or the "peers" list), TCP and UDP through
// the proxy's tunnel (wg_device.h) and its stack (wg_stack.h); share links wireguard:// and wg://.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <set>

#include "platform/core/lib/ascii_text.h"
#include "platform/core/lib/base64.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "platform/core/lib/outbound/wireguard/wg_device.h"
#include "platform/core/lib/outbound/wireguard/wg_stack.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using namespace links;
using definition::needs;
using wireguard::Cidr;
using wireguard::Key;
using wireguard::PeerSettings;
namespace noise = wireguard::noise;
using yaml_read::at;
using yaml_read::scalar;

std::string yamlText(const YAML::Node& node, const std::string& what) { return scalar<std::string>(node, what); }

Key keyOf(const YAML::Node& node, const std::string& what, const std::string& proxy) {
  const std::string raw = base64Decode(yamlText(node, what));
  if (raw.size() != 32) throw ConfigError("proxy \"" + proxy + "\": " + what + " must be 32 bytes in Base64" + at(node));
  Key key{};
  std::memcpy(key.data(), raw.data(), 32);
  return key;
}

// "[a, b, c]" or the Base64 of three bytes.
std::array<uint8_t, 3> reservedOf(const YAML::Node& node, const std::string& proxy) {
  std::array<uint8_t, 3> out{};
  const std::string bad = "proxy \"" + proxy + "\": reserved must be three bytes ([a, b, c] or Base64)" + at(node);
  if (node.IsSequence()) {
    if (node.size() != 3) throw ConfigError(bad);
    for (size_t i = 0; i < 3; ++i) {
      const int v = scalar<int>(node[i], "reserved byte");
      if (v < 0 || v > 255) throw ConfigError(bad);
      out[i] = uint8_t(v);
    }
    return out;
  }
  const std::string raw = base64Decode(yamlText(node, "reserved"));
  if (raw.size() != 3) throw ConfigError(bad);
  for (size_t i = 0; i < 3; ++i) out[i] = uint8_t(raw[i]);
  return out;
}

Cidr cidrOf(const std::string& written, const YAML::Node& node, const std::string& proxy) {
  const size_t slash = written.find('/');
  boost::system::error_code ec;
  Cidr c;
  c.network = asio::ip::make_address(std::string(trimWhitespace(written.substr(0, slash))), ec);
  const int most = c.network.is_v4() ? 32 : 128;
  c.prefix = most;
  if (!ec && slash != std::string::npos) {
    const std::string bits = written.substr(slash + 1);
    c.prefix = bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stoi(bits);
  }
  if (ec || c.prefix < 0 || c.prefix > most)
    throw ConfigError("proxy \"" + proxy + "\": allowed-ips entry \"" + written + "\" is not a CIDR" + at(node));
  return c;
}

// The keys a peer has, at the top of the entry or in one of its "peers".
PeerSettings peerOf(const yaml_read::Fields& f, const ProxyDef& p, bool top) {
  PeerSettings peer;
  if (top) {
    peer.server = p.server;
    peer.port = p.port;
  } else {
    if (f["server"]) peer.server = yamlText(f["server"], "peer server");
    if (f["port"]) {
      const int port = scalar<int>(f["port"], "peer port");
      if (port < 1 || port > 65535) throw ConfigError("proxy \"" + p.name + "\": a peer's port is out of range" + at(f["port"]));
      peer.port = uint16_t(port);
    }
    if (peer.server.empty() || peer.port == 0) throw ConfigError("proxy \"" + p.name + "\": each peer needs a server and a port");
  }
  if (!f["public-key"]) throw ConfigError("proxy \"" + p.name + "\" needs \"public-key\"");
  peer.publicKey = keyOf(f["public-key"], "public-key", p.name);
  // A low-order point agrees on no secret with any key (this one's as good as another).
  if (!noise::dh(Key{{9}}, peer.publicKey))
    throw ConfigError("proxy \"" + p.name + "\": public-key is not a usable X25519 key" + at(f["public-key"]));
  if (f["pre-shared-key"] && !yamlText(f["pre-shared-key"], "pre-shared-key").empty())
    peer.presharedKey = keyOf(f["pre-shared-key"], "pre-shared-key", p.name);
  if (f["reserved"]) peer.reserved = reservedOf(f["reserved"], p.name);
  if (const YAML::Node list = f["allowed-ips"]) {
    if (!list.IsSequence()) throw ConfigError("proxy \"" + p.name + "\": allowed-ips must be a list" + at(list));
    for (const auto& item : list) peer.allowedIps.push_back(cidrOf(yamlText(item, "allowed-ips entry"), item, p.name));
  } else {
    peer.allowedIps = {{asio::ip::make_address("0.0.0.0"), 0}, {asio::ip::make_address("::"), 0}};
  }
  return peer;
}

template <typename Address>
std::optional<Address> tunnelAddress(const yaml_read::Fields& f, const char* key, const std::string& proxy) {
  if (!f[key]) return std::nullopt;
  const std::string written = yamlText(f[key], key);
  boost::system::error_code ec;
  const auto a = asio::ip::make_address(std::string(trimWhitespace(written.substr(0, written.find('/')))), ec);
  if (ec || a.is_v4() != std::is_same_v<Address, asio::ip::address_v4>)
    throw ConfigError("proxy \"" + proxy + "\": " + key + " \"" + written + "\" is not an address of its family" + at(f[key]));
  if constexpr (std::is_same_v<Address, asio::ip::address_v4>) return a.to_v4();
  else return a.to_v6();
}

void readWireguard(const yaml_read::Fields& f, ProxyDef& p) {
  auto s = std::make_shared<WireguardSettings>();
  // What is missing first, then what is malformed.
  if (!f["private-key"]) throw ConfigError("proxy \"" + p.name + "\" needs \"private-key\"");
  if (!f["ip"] && !f["ipv6"]) throw ConfigError("proxy \"" + p.name + "\" needs \"ip\" or \"ipv6\"");
  s->privateKey = keyOf(f["private-key"], "private-key", p.name);
  s->ip = tunnelAddress<asio::ip::address_v4>(f, "ip", p.name);
  s->ipv6 = tunnelAddress<asio::ip::address_v6>(f, "ipv6", p.name);
  if (f["mtu"]) {
    s->mtu = scalar<int>(f["mtu"], "mtu");
    // IPv6 needs 1280; the stack's packets are at most 64 KiB.
    if (s->mtu < (s->ipv6 ? 1280 : 576) || s->mtu > 65535) throw ConfigError("proxy \"" + p.name + "\": mtu is out of range" + at(f["mtu"]));
  }
  if (f["persistent-keepalive"]) {
    s->persistentKeepalive = scalar<int>(f["persistent-keepalive"], "persistent-keepalive");
    if (s->persistentKeepalive < 0 || s->persistentKeepalive > 65535)
      throw ConfigError("proxy \"" + p.name + "\": persistent-keepalive is out of range" + at(f["persistent-keepalive"]));
  }
  s->amnezia = bool(f["amnezia-wg-option"]);
  if (const YAML::Node peers = f["peers"]) {
    // The top-level copies of a peer's keys are then ignored.
    if (!peers.IsSequence() || peers.size() == 0) throw ConfigError("proxy \"" + p.name + "\": peers must be a list of peers" + at(peers));
    std::set<std::pair<std::string, int>> taken;
    for (const auto& node : peers) {
      if (!node.IsMap()) throw ConfigError("proxy \"" + p.name + "\": a peer must be a mapping" + at(node));
      s->peers.push_back(peerOf(yaml_read::Fields(node), p, false));
      for (const Cidr& c : s->peers.back().allowedIps)
        if (!taken.insert({c.network.to_string(), c.prefix}).second)
          throw ConfigError("proxy \"" + p.name + "\": allowed-ips " + c.network.to_string() + "/" + std::to_string(c.prefix) +
                            " is given to two peers" + at(node));
    }
    // What the route resolves and shows: the first peer, when the entry names no server.
    if (p.server.empty()) {
      p.server = s->peers.front().server;
      p.port = s->peers.front().port;
    }
  } else {
    s->peers.push_back(peerOf(f, p, true));
  }
  // Everything the tunnel is made of, so entries alike share one and a changed one gets its own.
  std::string id = noise::view(s->privateKey) + (s->ip ? s->ip->to_string() : "") + "|" + (s->ipv6 ? s->ipv6->to_string() : "") + "|" +
       std::to_string(s->mtu) + "|" + std::to_string(s->persistentKeepalive);
  for (const auto& peer : s->peers) {
    id += "|" + peer.server + ":" + std::to_string(peer.port) + noise::view(peer.publicKey) + noise::view(peer.presharedKey) +
          std::string(reinterpret_cast<const char*>(peer.reserved.data()), 3);
    for (const auto& c : peer.allowedIps) id += "," + c.network.to_string() + "/" + std::to_string(c.prefix);
  }
  s->identity = noise::view(noise::hash(id));  // the keys are not kept twice
  p.wireguard = std::move(s);
}

bool wireguardDialable(const ProxyDef& p, std::string* reason) {
  if (p.wireguard && !p.wireguard->amnezia) return true;
  if (reason) *reason = p.wireguard ? "proxy " + p.name + ": amnezia-wg-option is not supported" : "proxy " + p.name + " was not read";
  return false;
}

// `host` as an address of a family the tunnel has (a name through the system resolver).
asio::awaitable<asio::ip::address> destinationOf(asio::any_io_executor executor, const WireguardSettings& s, const std::string& host) {
  boost::system::error_code ec;
  const auto literal = asio::ip::make_address(host, ec);
  if (!ec) co_return literal;
  tcp::resolver resolver(executor);
  const auto results = co_await resolver.async_resolve(host, "0", asio::redirect_error(asio::use_awaitable, ec));
  if (ec) throw DialError("resolve " + host + ": " + ec.message(), DialCause::dns);
  for (const auto& r : results) {
    const auto a = r.endpoint().address();
    if (a.is_v4() ? bool(s.ip) : bool(s.ipv6)) co_return a;
  }
  throw DialError("resolve " + host + ": no address of the tunnel's families", DialCause::dns);
}

asio::awaitable<std::unique_ptr<Stream>> dialWireguard(tcp::socket& socket, const ProxyDef& proxy, const std::string& host, uint16_t port) {
  auto device = wireguard::Device::of(socket.get_executor(), proxy);
  const auto to = co_await destinationOf(socket.get_executor(), device->settings(), host);
  co_await device->ready(to, proxy.name);
  co_await device->stack().connect(socket, to, port, device, host + ":" + std::to_string(port));
  co_return nullptr;
}

// One association: a full-cone UDP socket of the tunnel's stack.
class WireguardUdp : public UdpOutbound {
public:
  explicit WireguardUdp(asio::any_io_executor executor) : _executor(std::move(executor)) {}
  asio::awaitable<void> open(ProxyDef proxy) override {
    _name = proxy.name;
    _device = wireguard::Device::of(_executor, proxy);
    _socket = _device->stack().openUdp(_device);
    co_return;
  }
  asio::awaitable<void> send(const std::string& host, uint16_t port, asio::const_buffer payload) override {
    if (!_socket) throw boost::system::system_error(asio::error::not_connected);
    const auto device = _device;
    const auto to = co_await destinationOf(_executor, device->settings(), host);
    co_await device->ready(to, _name);
    if (_socket) _socket->send(udp::endpoint(to, port), std::string_view(static_cast<const char*>(payload.data()), payload.size()));
  }
  asio::awaitable<size_t> receive(asio::mutable_buffer into, std::string& host, uint16_t& port) override {
    if (!_socket) throw boost::system::system_error(asio::error::not_connected);
    const auto socket = _socket;
    udp::endpoint from;
    const size_t n = co_await socket->receive(into, from);
    host = from.address().to_string();
    port = from.port();
    co_return n;
  }
  void close() override {
    if (_socket) _socket->close();
    _socket.reset();
    _device.reset();
  }

private:
  asio::any_io_executor _executor;
  std::string _name;
  std::shared_ptr<wireguard::Device> _device;
  std::shared_ptr<wireguard::StackUdp> _socket;
};

std::shared_ptr<UdpOutbound> makeWireguardUdp(asio::any_io_executor executor, ProxyDef, std::vector<ProxyDef>) {
  return std::make_shared<WireguardUdp>(std::move(executor));
}

std::string checkWireguard(const Json& p, const std::string& who) {
  if (p.contains("amnezia-wg-option")) return who + ": amnezia-wg-option is not supported";
  std::string missing;
  if (!(missing = needs(p, who, "private-key")).empty()) return missing;
  if (!p.contains("peers") && !(missing = needs(p, who, "public-key")).empty()) return missing;
  if (definition::textOf(p, "ip").empty() && definition::textOf(p, "ipv6").empty()) return who + " needs \"ip\" or \"ipv6\"";
  return {};
}

Json decodeWireguard(const Uri& u) {
  Json p = base(u, "wireguard");
  p["private-key"] = percentDecode(u.user);
  if (u.has("publickey")) p["public-key"] = u.param("publickey");
  if (u.has("presharedkey")) p["pre-shared-key"] = u.param("presharedkey");
  for (const auto& address : split(u.param("address"), ',')) {
    const std::string a(trimWhitespace(address));
    if (a.empty()) continue;
    const std::string bare = a.substr(0, a.find('/'));
    p[bare.find(':') != std::string::npos ? "ipv6" : "ip"] = bare;
  }
  if (u.has("mtu")) p["mtu"] = parseInt(u.param("mtu"), "mtu");
  if (u.has("reserved")) {
    Json list = Json::array();
    for (const auto& r : split(u.param("reserved"), ',')) list.push_back(parseInt(trimWhitespace(r), "reserved byte"));
    p["reserved"] = list;
  }
  p["udp"] = true;
  return p;
}

std::string encodeWireguard(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("public-key")) q.emplace_back("publickey", text(p, "public-key"));
  if (p.contains("pre-shared-key")) q.emplace_back("presharedkey", text(p, "pre-shared-key"));
  std::string address;
  if (p.contains("ip")) address = text(p, "ip") + "/32";
  if (p.contains("ipv6")) address += (address.empty() ? "" : ",") + text(p, "ipv6") + "/128";
  if (!address.empty()) q.emplace_back("address", address);
  if (p.contains("mtu")) q.emplace_back("mtu", text(p, "mtu"));
  if (p.contains("reserved")) q.emplace_back("reserved", join(p["reserved"], ','));
  return withQuery("wireguard://" + percentEncode(text(p, "private-key")) + "@" + hostPort(p) + (q.empty() ? "" : "/"), q, p);
}

}  // namespace

extern const UpstreamKind kWireguardKind{
    .name = "wireguard",
    .readKeys = readWireguard,
    .checkEntry = needServer,
    .checkDefinition = checkWireguard,
    .dialable = wireguardDialable,
    .dial = dialWireguard,
    .connectsItself = true,
    .makeUdp = makeWireguardUdp,
    .schemes = {"wireguard", "wg"},
    .readLink = decodeWireguard,
    .writeLink = encodeWireguard,
};

}  // namespace ovplat::core

// Shadowsocks upstreams (the AEAD ciphers and the 2022 edition, shadowsocks.h): the
// destination first, alone, then the bytes; datagrams each sealed alone; share links ss://.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <set>

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/plugins.h"
#include "platform/core/lib/outbound/shadowsocks/shadowsocks.h"
#include "platform/core/lib/outbound/transport/layers.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "platform/core/lib/relay/socket_mark.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using udp_parts::copyOut;
using udp_parts::kMaxDatagram;
using udp_parts::udpEndpoint;
using namespace links;

const std::set<std::string, std::less<>> kSsCiphers = {
    "aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "chacha20-ietf-poly1305", "xchacha20-ietf-poly1305",
    "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305",
    "aes-128-ctr", "aes-192-ctr", "aes-256-ctr", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb",
    "rc4-md5", "chacha20-ietf", "xchacha20", "none"};

void checkShadowsocks(const ProxyDef& p, const std::string& at) {
  needServer(p, at);
  if (p.cipher.empty() || p.password.empty())
    throw ConfigError("proxy \"" + p.name + "\" needs a cipher and a password" + at);
  if (const auto kind = ss2022Kind(p.cipher)) {
    try {
      ss2022Key(*kind, p.password);
    } catch (const std::invalid_argument& e) {
      throw ConfigError("proxy \"" + p.name + "\": " + e.what() + at);
    }
  }
}

std::string checkShadowsocksDefinition(const Json& p, const std::string& who) {
  std::string missing;
  if (!(missing = definition::needs(p, who, "cipher")).empty() || !(missing = definition::needs(p, who, "password")).empty()) return missing;
  if (!kSsCiphers.count(definition::textOf(p, "cipher"))) return who + " has unknown cipher \"" + definition::textOf(p, "cipher") + "\"";
  return {};
}

bool shadowsocksDialable(const ProxyDef& p, std::string* reason) {
  auto no = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  if (std::string why = ssPluginRefusal(p); !why.empty()) return no(std::move(why));
  if (!aeadKind(p.cipher) && !ss2022Kind(p.cipher)) return no("shadowsocks cipher \"" + p.cipher + "\" of " + p.name + " is not supported");
  return true;
}

// Over the socket, or over the plugin's layers on it.
template <typename Carrier>
std::unique_ptr<ShadowsocksStream> shadowsocksStream(Carrier& carrier, const ProxyDef& proxy) {
  if (const auto kind2022 = ss2022Kind(proxy.cipher))
    return std::make_unique<ShadowsocksStream>(carrier, *kind2022, ss2022Key(*kind2022, proxy.password), SsEdition::aead2022);
  const AeadKind kind = *aeadKind(proxy.cipher);
  return std::make_unique<ShadowsocksStream>(carrier, kind, aeadMasterKey(kind, proxy.password));
}

asio::awaitable<std::unique_ptr<Stream>> dialShadowsocks(tcp::socket& socket, const ProxyDef& proxy, const std::string& host,
                                                         uint16_t port) {
  // The destination goes first, alone, so a server that speaks first is heard at once.
  const std::string target = socksAddress(host, port);
  // A dialable proxy's plugin is known.
  const SsPlugin* plugin = proxy.plugin.empty() ? nullptr : findSsPlugin(proxy.plugin);
  if (plugin && plugin->connect) co_await plugin->connect(socket, proxy);
  else co_await connectTo(socket, proxy.server, proxy.port);
  if (!plugin || plugin->connect) {
    std::unique_ptr<ShadowsocksStream> ss = shadowsocksStream(socket, proxy);
    co_await ss->request(target);
    co_return std::move(ss);
  }
  auto stack = std::make_unique<StreamStack>();
  stack->push(std::make_unique<SocketStream>(socket));
  co_await plugin->open(*stack, socket, proxy);
  auto& ss = stack->push(shadowsocksStream(stack->top(), proxy));
  co_await ss.request(target);
  co_return std::move(stack);
}

// Each datagram sealed alone: [salt][sealed SOCKS5 address and payload]; with a 2022 cipher,
// within the association's one client session.
class ShadowsocksUdp : public UdpOutbound {
public:
  ShadowsocksUdp(asio::any_io_executor executor, const ProxyDef& proxy) : _socket(executor), _in(kMaxDatagram) {
    if (const auto kind = ss2022Kind(proxy.cipher)) {
      _session = std::make_unique<Ss2022UdpSession>(*kind, ss2022Key(*kind, proxy.password));
    } else {
      _kind = *aeadKind(proxy.cipher);
      _key = aeadMasterKey(_kind, proxy.password);
    }
  }

  asio::awaitable<void> open(ProxyDef proxy) override {
    const udp::endpoint server = co_await udpEndpoint(_socket.get_executor(), proxy.server, proxy.port);
    _socket.open(server.protocol());
    markOpened(_socket);
    _socket.connect(server);
  }

  asio::awaitable<void> send(const std::string& host, uint16_t port, asio::const_buffer payload) override {
    std::string plain = socksAddress(host, port);
    plain.append(static_cast<const char*>(payload.data()), payload.size());
    _out = _session ? _session->seal(plain, unixSeconds()) : sealPacket(_kind, _key, plain);
    co_await _socket.async_send(asio::buffer(_out), asio::use_awaitable);
  }

  asio::awaitable<size_t> receive(asio::mutable_buffer into, std::string& host, uint16_t& port) override {
    size_t n = 0, size = 0;
    std::optional<std::string> plain;
    while (true) {
      n = co_await _socket.async_receive(asio::buffer(_in), asio::use_awaitable);
      // A forged datagram is dropped, and with a 2022 cipher a replayed or stale one too.
      const std::string_view packet(_in.data(), n);
      plain = _session ? _session->open(packet, unixSeconds()) : openPacket(_kind, _key, packet);
      if (plain && parseSocksAddress(*plain, host, port, size)) break;
    }
    co_return copyOut(into, plain->data() + size, plain->size() - size);
  }

  void close() override {
    boost::system::error_code ignored;
    _socket.close(ignored);
  }

private:
  udp::socket _socket;
  AeadKind _kind = AeadKind::aes256gcm;
  std::string _key;
  std::unique_ptr<Ss2022UdpSession> _session;
  std::vector<char> _in;
  std::string _out;
};

// ss: SIP002 (userinfo Base64 of "cipher:password", or percent-encoded) and the legacy form
// (all of "cipher:password@server:port" in Base64).
Json decodeSs(std::string_view link) {
  std::string_view body = link.substr(5);
  const size_t hash = body.find('#');
  const std::string_view beforeHash = body.substr(0, hash);
  std::string rebuilt;
  if (beforeHash.find('@') == std::string_view::npos) {
    const size_t q = beforeHash.find('?');
    rebuilt = "ss://" + unbase64(beforeHash.substr(0, q), "link") + std::string(q == std::string_view::npos ? "" : beforeHash.substr(q));
    if (hash != std::string_view::npos) rebuilt += std::string(body.substr(hash));
    link = rebuilt;
  }
  const Uri u = parseUri(link);
  if (!u.hasUser) throw LinkError("no cipher and password");
  std::string info = percentDecode(u.user);
  if (info.find(':') == std::string::npos) info = unbase64(u.user, "user info");
  const size_t colon = info.find(':');
  if (colon == std::string::npos || colon == 0) throw LinkError("no cipher and password");
  Json p = base(u, "ss");
  p["cipher"] = info.substr(0, colon);
  p["password"] = info.substr(colon + 1);
  if (const std::string plugin = u.param("plugin"); !plugin.empty()) {
    const auto parts = split(plugin, ';');
    Json opts = Json::object();
    std::string name = parts[0];
    if (name == "obfs-local" || name == "simple-obfs") name = "obfs";
    for (size_t i = 1; i < parts.size(); ++i) {
      const size_t eq = parts[i].find('=');
      const std::string k = parts[i].substr(0, eq), v = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
      if (k == "obfs" || k == "mode") opts["mode"] = v;
      else if (k == "obfs-host" || k == "host") opts["host"] = v;
      else if (k == "path") opts["path"] = v;
      else if (k == "tls") opts["tls"] = true;
      else if (k == "mux") opts["mux"] = truthy(v);
    }
    p["plugin"] = name;
    p["plugin-opts"] = opts;
  }
  if (truthy(u.param("udp"))) p["udp"] = true;
  return p;
}

std::string encodeSs(const Json& p) {
  const std::string cipher = text(p, "cipher"), password = text(p, "password");
  if (cipher.empty()) throw LinkError("no cipher");
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("plugin")) {
    const std::string plugin = text(p, "plugin");
    std::string value = plugin == "obfs" ? "obfs-local" : plugin;
    const Json opts = p.value("plugin-opts", Json::object());
    if (opts.contains("mode")) value += std::string(plugin == "obfs" ? ";obfs=" : ";mode=") + text(opts, "mode");
    if (opts.contains("host")) value += std::string(plugin == "obfs" ? ";obfs-host=" : ";host=") + text(opts, "host");
    if (opts.contains("path")) value += ";path=" + text(opts, "path");
    if (opts.value("tls", false)) value += ";tls";
    if (opts.contains("mux")) value += std::string(";mux=") + (opts["mux"].get<bool>() ? "1" : "0");
    q.emplace_back("plugin", value);
  }
  if (p.value("udp", false)) q.emplace_back("udp", "1");
  // A 2022 cipher's user info is percent-encoded, its key being Base64 already.
  const std::string info = cipher.rfind("2022-", 0) == 0 ? percentEncode(cipher) + ":" + percentEncode(password) : base64Url(cipher + ":" + password);
  return withQuery("ss://" + info + "@" + hostPort(p) + (q.empty() ? "" : "/"), q, p);
}

}  // namespace

extern const UpstreamKind kShadowsocksKind{
    .name = "ss",
    .shownName = "Shadowsocks",
    .excludeName = "shadowsocks",
    .readKeys = readSsPluginOptions,
    .checkEntry = checkShadowsocks,
    .checkDefinition = checkShadowsocksDefinition,
    .dialable = shadowsocksDialable,
    .dial = dialShadowsocks,
    // A plugin may reach its server over other than TCP.
    .connectsItself = true,
    .makeUdp = [](asio::any_io_executor executor, ProxyDef proxy, std::vector<ProxyDef>) -> std::shared_ptr<UdpOutbound> {
      return std::make_shared<ShadowsocksUdp>(executor, proxy);
    },
    .udpRefusal = [](const ProxyDef& p) -> std::string {
      const SsPlugin* plugin = p.plugin.empty() ? nullptr : findSsPlugin(p.plugin);
      if (!plugin || plugin->udpRefusal.empty()) return {};
      return "UDP through proxy " + p.name + " is not carried beside plugin " + p.plugin + ": " + std::string(plugin->udpRefusal);
    },
    .schemes = {"ss"},
    .readLinkText = decodeSs,
    .writeLink = encodeSs,
};

}  // namespace ovplat::core

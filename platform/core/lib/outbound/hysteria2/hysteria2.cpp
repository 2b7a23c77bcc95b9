// Hysteria 2 upstreams over QUIC (hy2_client.h): TCP on the connection's streams, UDP in its
// datagrams; share links hysteria2:// and hy2://.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>

#include "platform/core/lib/outbound/hysteria2/hy2_client.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/quic/quic_proxy.h"
#include "platform/core/lib/outbound/udp_outbound.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace links;
using definition::needs;
using yaml_read::scalar;

// Fills a fresh settings object and attaches it to the proxy only at the end, so a ConfigError
// thrown on the way leaves `p.hysteria2` as it was.
void readHysteria2(const yaml_read::Fields& field, ProxyDef& p) {
  auto s = std::make_shared<Hysteria2Settings>();
  const auto text = [&](const char* key) { return field[key] ? scalar<std::string>(field[key], std::string("proxy ") + key) : std::string(); };
  // Runs a parser on the key's text and turns its std::invalid_argument into a ConfigError that
  // names the proxy, the key and the place in the configuration.
  auto checked = [&](const char* key, auto read) {
    try {
      return read(text(key));
    } catch (const std::invalid_argument& e) {
      throw ConfigError("proxy \"" + p.name + "\": " + key + ": " + e.what() + yaml_read::at(field[key]));
    }
  };
  s->obfs = text("obfs");
  s->obfsPassword = text("obfs-password");
  // An absent key keeps its default; the parser is not run on an empty text.
  if (field["up"]) s->up = checked("up", hysteria2::parseRate);
  if (field["down"]) s->down = checked("down", hysteria2::parseRate);
  if (field["ports"]) s->ports = checked("ports", hysteria2::parsePorts);
  if (field["hop-interval"]) {
    const int64_t seconds = scalar<int64_t>(field["hop-interval"], "proxy hop-interval");
    if (seconds < 5) throw ConfigError("proxy \"" + p.name + "\": hop-interval is at least 5 seconds" + yaml_read::at(field["hop-interval"]));
    s->hopInterval = std::chrono::seconds(seconds);
  }
  // An entry with only "ports: 8443-8450" gets port 8443 here, which lets it pass the port check
  // of needServer later.
  if (p.port == 0 && !s->ports.empty()) p.port = s->ports.front();
  quic::readTlsKeys(field, p);
  p.hysteria2 = std::move(s);
}

// Dereferences the settings, so it must run after readHysteria2. An unknown obfs name passes here
// and is refused by hysteria2Dialable, which keeps such an entry listed though it cannot be
// dialed.
void checkHysteria2(const ProxyDef& p, const std::string& at) {
  needServer(p, at);
  if (p.password.empty()) throw ConfigError("proxy \"" + p.name + "\" needs a password" + at);
  const Hysteria2Settings& s = *p.hysteria2;
  if (!s.obfs.empty() && s.obfsPassword.empty()) throw ConfigError("proxy \"" + p.name + "\": obfs " + s.obfs + " needs an obfs-password" + at);
}

// Joins the TLS warning and the one about "up" with "; ", so one string carries both; it is empty
// when there is nothing to say.
std::string hysteria2Warning(const ProxyDef& p) {
  std::string out = quic::tlsWarning(p);
  if (p.hysteria2 && p.hysteria2->up)
    out += std::string(out.empty() ? "" : "; ") + "proxy \"" + p.name +
           "\": \"up\" is not kept as a send rate (the QUIC library has no rate-driven controller); BBR paces its sending";
  return out;
}

// `reason` may be null when the caller wants only the answer.
bool hysteria2Dialable(const ProxyDef& p, std::string* reason) {
  if (!p.hysteria2) {
    if (reason) *reason = "proxy " + p.name + " was not read";
    return false;
  }
  if (!p.hysteria2->obfs.empty() && p.hysteria2->obfs != "salamander") {
    if (reason) *reason = "proxy " + p.name + ": obfs " + p.hysteria2->obfs + " is not supported (only salamander)";
    return false;
  }
  return true;
}

// Works on the JSON definition rather than a read ProxyDef, and refuses an unsupported obfs at
// once instead of leaving it for the dial.
std::string checkHysteria2Definition(const Json& p, const std::string& who) {
  if (std::string missing = needs(p, who, "password"); !missing.empty()) return missing;
  const std::string obfs = definition::textOf(p, "obfs");
  if (!obfs.empty() && obfs != "salamander") return who + ": obfs " + obfs + " is not supported (only salamander)";
  return {};
}

// The socket only lends its executor: the bytes travel on a stream of the shared QUIC connection.
// The local `client` keeps that connection's object alive while openTcp is suspended.
asio::awaitable<std::unique_ptr<Stream>> dialHysteria2(tcp::socket& socket, const ProxyDef& proxy, const std::string& host, uint16_t port) {
  auto client = hysteria2::clientFor(socket.get_executor(), proxy);
  co_return co_await client->openTcp(host, port);
}

// One association: a UDP session on the upstream's connection.
class Hysteria2Udp : public UdpOutbound {
public:
  // The timer serves as a wake-up signal: cancelling it ends the wait in receive().
  explicit Hysteria2Udp(asio::any_io_executor executor) : _executor(executor), _wake(executor, asio::steady_timer::time_point::max()) {}
  ~Hysteria2Udp() override { close(); }

  asio::awaitable<void> open(ProxyDef proxy) override {
    _client = hysteria2::clientFor(_executor, proxy);
    // udpAllowed() has its answer only after the authentication, so this wait comes before the
    // check.
    co_await _client->ready();
    if (!_client->udpAllowed())
      throw DialError("hysteria2 upstream " + proxy.name + ": the server does not relay UDP (hysteria-udp: false)", DialCause::upstreamRefused);
    // The callback holds a bare `this`; close(), which the destructor also calls, removes the
    // session so that it is not called on a destroyed object.
    _session = _client->addSession([this](hysteria2::UdpMessage m) {
      // At 512 waiting packets new ones are dropped, which bounds the memory a slow reader can
      // cost.
      if (_inbox.size() < 512) _inbox.push_back(std::move(m));
      _wake.cancel();
    });
  }
  asio::awaitable<void> send(const std::string& host, uint16_t port, asio::const_buffer payload) override {
    if (!_client || _client->dead()) throw boost::system::system_error(asio::error::not_connected);
    // The result is not looked at: a packet that cannot go is lost without an error, as UDP
    // permits.
    _client->sendUdp(_session, hysteria2::joinAddress(host, port), std::string_view(static_cast<const char*>(payload.data()), payload.size()));
    // Makes the function a coroutine; the throw above therefore reaches the caller when it awaits
    // the result.
    co_return;
  }
  // Checks the state again after every wake, since a wake may mean a packet, a close or just the
  // passed second. Closing and a dead connection come before the inbox, so packets still queued
  // then are not delivered.
  asio::awaitable<size_t> receive(asio::mutable_buffer into, std::string& host, uint16_t& port) override {
    while (true) {
      if (!_client || _closed) throw boost::system::system_error(asio::error::operation_aborted);
      if (_client->dead()) throw boost::system::system_error(asio::error::connection_aborted);
      if (!_inbox.empty()) {
        hysteria2::UdpMessage m = std::move(_inbox.front());
        _inbox.pop_front();
        try {
          std::tie(host, port) = hysteria2::splitAddress(m.address);
        } catch (const std::invalid_argument&) {
          continue;  // an answer from no address is dropped
        }
        co_return udp_parts::copyOut(into, m.payload.data(), m.payload.size());
      }
      // Woken by an answer, or after a second to see whether the connection died.
      _wake.expires_after(std::chrono::seconds(1));
      boost::system::error_code ec;
      // The cancellation that wakes this wait arrives in `ec` instead of as an exception, and the
      // loop finds out the cause itself.
      co_await _wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }
  // May be called repeatedly and before open(): the session is removed once, and a waiting
  // receive() is woken to see `_closed`.
  void close() override {
    if (_client && !_closed) _client->removeSession(_session);
    _closed = true;
    _wake.cancel();
  }

private:
  asio::any_io_executor _executor;
  std::shared_ptr<hysteria2::Client> _client;
  uint32_t _session = 0;
  bool _closed = false;
  std::deque<hysteria2::UdpMessage> _inbox;
  asio::steady_timer _wake;
};

// The proxy is not needed yet, as open() receives it; the chain before it is ignored.
std::shared_ptr<UdpOutbound> makeHysteria2Udp(asio::any_io_executor executor, ProxyDef, std::vector<ProxyDef>) {
  return std::make_shared<Hysteria2Udp>(std::move(executor));
}

// Maps the link's parameters to configuration keys, setting only those present, so that defaults
// stay with the configuration reader.
Json decodeHysteria2(const Uri& u) {
  Json p = base(u, "hysteria2");
  if (u.port == 0) p["port"] = 443;
  // The whole user part is the password, a colon included: "a:b@" gives "a:b".
  p["password"] = percentDecode(u.user);
  if (u.has("sni")) p["sni"] = u.param("sni");
  if (truthy(u.param("insecure"))) p["skip-cert-verify"] = true;
  if (u.has("obfs")) p["obfs"] = u.param("obfs");
  if (u.has("obfs-password")) p["obfs-password"] = u.param("obfs-password");
  if (u.has("pinSHA256")) p["fingerprint"] = u.param("pinSHA256");
  if (u.has("alpn")) p["alpn"] = split(u.param("alpn"), ',');
  return p;
}

// The reverse of decodeHysteria2, always with the long scheme. Keys without a parameter here, such
// as "up", "down" and "ports", are not carried by the link.
std::string encodeHysteria2(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("sni")) q.emplace_back("sni", text(p, "sni"));
  if (p.value("skip-cert-verify", false)) q.emplace_back("insecure", "1");
  if (p.contains("obfs")) q.emplace_back("obfs", text(p, "obfs"));
  if (p.contains("obfs-password")) q.emplace_back("obfs-password", text(p, "obfs-password"));
  if (p.contains("fingerprint")) q.emplace_back("pinSHA256", text(p, "fingerprint"));
  if (p.contains("alpn")) q.emplace_back("alpn", join(p["alpn"], ','));
  return withQuery("hysteria2://" + percentEncode(text(p, "password")) + "@" + hostPort(p) + (q.empty() ? "" : "/"), q, p);
}

}  // namespace

// A const at namespace scope is private to its source file unless declared extern; the table in
// kinds.cpp links to this name.
extern const UpstreamKind kHysteria2Kind{
    .name = "hysteria2",
    .readKeys = readHysteria2,
    .checkEntry = checkHysteria2,
    .warning = hysteria2Warning,
    .checkDefinition = checkHysteria2Definition,
    .dialable = hysteria2Dialable,
    .dial = dialHysteria2,
    .connectsItself = true,
    .makeUdp = makeHysteria2Udp,
    .schemes = {"hysteria2", "hy2"},
    .readLink = decodeHysteria2,
    .writeLink = encodeHysteria2,
};

}  // namespace ovplat::core

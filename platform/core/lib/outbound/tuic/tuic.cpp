// TUIC v5 upstreams: TCP streams and UDP associations on one QUIC connection per proxy
// (tuic_session.h); share links tuic://.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/tuic/tuic_session.h"
#include "platform/core/lib/outbound/tuic/tuic_settings.h"
#include "platform/core/lib/outbound/udp_outbound.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace links;
using definition::needs;

// Returns true only when settings are present and carry no legacy token. The order matters later:
// Session::of dereferences p.tuic without checking it, so a definition that fails here must not
// reach dialTuic. The reason is optional and may be null; when given, it tells the two refusals
// apart by whether p.tuic is set.
bool tuicDialable(const ProxyDef& p, std::string* reason) {
  if (p.tuic && !p.tuic->legacyToken) return true;
  if (reason && p.tuic) *reason = "tuic token of proxy " + p.name + " (version 4) is not spoken; only uuid and password";
  else if (reason) *reason = "tuic proxy " + p.name + " was not read from a configuration";
  return false;
}

// The socket stays unopened: the connection's bytes go over the QUIC stream returned.
asio::awaitable<std::unique_ptr<Stream>> dialTuic(tcp::socket& socket, const ProxyDef& proxy, const std::string& host, uint16_t port) {
  // Only the socket's executor is used. The local pointer keeps the session alive while connect
  // waits for the handshake and opens its stream.
  const auto session = tuic::Session::of(socket.get_executor(), proxy);
  co_return co_await session->connect(host, port);
}

// One association: its ID on the proxy's session, answers as the session hands them over.
class TuicUdp : public UdpOutbound {
public:
  explicit TuicUdp(asio::any_io_executor executor) : _executor(std::move(executor)) {}
  // Closing twice is harmless, since close() clears both pointers: an explicit close followed by
  // destruction dissociates once.
  ~TuicUdp() override { TuicUdp::close(); }
  asio::awaitable<void> open(ProxyDef proxy) override {
    _session = tuic::Session::of(_executor, proxy);
    // The association is made only after the handshake. If ready() throws, _inbox stays null, so
    // send and receive report not_connected and close() has nothing to dissociate.
    co_await _session->ready();
    _inbox = _session->associate();
  }
  asio::awaitable<void> send(const std::string& host, uint16_t port, asio::const_buffer payload) override {
    if (!_inbox) throw boost::system::system_error(asio::error::not_connected);
    // Local copies, because close() may reset the members while this coroutine is suspended, and
    // Session::send holds the inbox by reference.
    const auto session = _session;
    const auto inbox = _inbox;
    co_await session->send(*inbox, host, port, std::string_view(static_cast<const char*>(payload.data()), payload.size()));
  }
  asio::awaitable<size_t> receive(asio::mutable_buffer into, std::string& host, uint16_t& port) override {
    if (!_inbox) throw boost::system::system_error(asio::error::not_connected);
    const auto inbox = _inbox;
    // The queue is tested before the ended flag, so datagrams that arrived before the end are
    // still delivered; the abort comes once it is empty.
    while (inbox->queue.empty()) {
      if (inbox->ended) throw boost::system::system_error(asio::error::operation_aborted);
      // With the latest possible expiry the timer serves as a signal: the session's cancel() wakes
      // the wait, not the passing of time.
      inbox->arrived.expires_at(asio::steady_timer::time_point::max());
      boost::system::error_code ec;
      // The cancel arrives as an error code, which redirect_error stores instead of throwing. The
      // code is ignored, as the loop looks at the queue and the flag again.
      co_await inbox->arrived.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    tuic::Packet packet = std::move(inbox->queue.front());
    inbox->queue.pop_front();
    host = packet.host;
    port = packet.port;
    co_return udp_parts::copyOut(into, packet.data.data(), packet.data.size());
  }
  void close() override {
    // open() sets _session before _inbox, so a set inbox implies a session to call. Dissociate
    // comes before the resets because it needs both.
    if (_inbox) _session->dissociate(_inbox);
    _inbox.reset();
    _session.reset();
  }

private:
  asio::any_io_executor _executor;
  std::shared_ptr<tuic::Session> _session;
  std::shared_ptr<tuic::Inbox> _inbox;
};

// The definitions are ignored here; the proxy to use is passed to open().
std::shared_ptr<UdpOutbound> makeTuicUdp(asio::any_io_executor executor, ProxyDef, std::vector<ProxyDef>) {
  return std::make_shared<TuicUdp>(std::move(executor));
}

// Returns an empty string for an entry that passes. A non-empty token skips the uuid and password
// checks, leaving legacy settings for tuicDialable to turn away.
std::string checkTuic(const Json& p, const std::string& who) {
  std::string missing;
  if (definition::textOf(p, "token").empty()) {
    if (!(missing = needs(p, who, "uuid")).empty() || !(missing = needs(p, who, "password")).empty()) return missing;
    if (!definition::isUuid(definition::textOf(p, "uuid"))) return who + " has a malformed uuid";
  }
  return {};
}

Json decodeTuic(const Uri& u) {
  const std::string info = u.user;
  // The split is made at the first raw colon, before decoding, so an encoded one stays in its
  // part: "ab:c%3Ad" gives uuid "ab" and password "c:d". Without a colon the whole text is the
  // uuid and no password key is set.
  const size_t colon = info.find(':');
  if (info.empty()) throw LinkError("no uuid");
  Json p = base(u, "tuic");
  p["uuid"] = percentDecode(info.substr(0, colon));
  if (colon != std::string::npos) p["password"] = percentDecode(info.substr(colon + 1));
  if (u.has("congestion_control")) p["congestion-controller"] = u.param("congestion_control");
  if (u.has("udp_relay_mode")) p["udp-relay-mode"] = u.param("udp_relay_mode");
  if (u.has("alpn")) p["alpn"] = split(u.param("alpn"), ',');
  if (u.has("sni")) p["sni"] = u.param("sni");
  // Two spellings are accepted on reading; encodeTuic writes only allow_insecure.
  if (truthy(u.param("allow_insecure")) || truthy(u.param("insecure"))) p["skip-cert-verify"] = true;
  if (truthy(u.param("disable_sni"))) p["disable-sni"] = true;
  return p;
}

// The reverse of decodeTuic: keys absent from the entry, and flags that are false, add no query
// parameter.
std::string encodeTuic(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("congestion-controller")) q.emplace_back("congestion_control", text(p, "congestion-controller"));
  if (p.contains("udp-relay-mode")) q.emplace_back("udp_relay_mode", text(p, "udp-relay-mode"));
  if (p.contains("alpn")) q.emplace_back("alpn", join(p["alpn"], ','));
  if (p.contains("sni")) q.emplace_back("sni", text(p, "sni"));
  if (p.value("skip-cert-verify", false)) q.emplace_back("allow_insecure", "1");
  if (p.value("disable-sni", false)) q.emplace_back("disable_sni", "1");
  // The uuid and password are encoded separately and joined by a literal colon, the separator
  // decodeTuic looks for.
  std::string user = percentEncode(text(p, "uuid"));
  if (p.contains("password")) user += ":" + percentEncode(text(p, "password"));
  return withQuery("tuic://" + user + "@" + hostPort(p), q, p);
}

}  // namespace

// A const at namespace scope is local to its source file by default; extern makes this one visible
// to the others. The connectsItself flag goes with dialTuic, which leaves the socket it is given
// unopened.
extern const UpstreamKind kTuicKind{
    .name = "tuic",
    .readKeys = readTuic,
    .checkEntry = needServer,
    .checkDefinition = checkTuic,
    .dialable = tuicDialable,
    .dial = dialTuic,
    .connectsItself = true,
    .makeUdp = makeTuicUdp,
    .schemes = {"tuic"},
    .readLink = decodeTuic,
    .writeLink = encodeTuic,
};

}  // namespace ovplat::core

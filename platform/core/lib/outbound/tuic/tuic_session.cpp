#include "platform/core/lib/outbound/tuic/tuic_session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/quic/quic_proxy.h"

namespace ovplat::core::tuic {

namespace {

namespace asio = boost::asio;

constexpr size_t kMaxQueued = 512;           // answers an association holds before dropping
constexpr size_t kMaxPacketStream = 70000;   // bytes of one Packet on a stream: a head and 64 KiB

quic::Pool<Session> sessions;

std::string keyOf(const ProxyDef& p) {
  const TuicSettings& s = *p.tuic;
  std::string key = p.name + '\n' + p.server + ':' + std::to_string(p.port) + '\n' + p.uuid + '\n' + p.password + '\n' + p.sni + '\n' +
                    (p.skipCertVerify ? "1" : "0") + (s.nativeUdp ? "n" : "q") + (s.reduceRtt ? "r" : "-") + (s.disableSni ? "d" : "-") +
                    std::to_string(int(s.congestion)) + '\n' + s.ip + '\n' + std::to_string(s.heartbeat.count()) + ',' +
                    std::to_string(s.requestTimeout.count()) + ',' + std::to_string(s.maxPacketSize);
  for (const auto& a : p.alpn) key += '\n' + a;
  return key;
}

quic::Options optionsOf(const ProxyDef& p) {
  const TuicSettings& s = *p.tuic;
  quic::Options o;
  o.name = p.name;
  o.kind = p.type;
  o.server = s.ip.empty() ? p.server : s.ip;
  o.ports = {p.port};
  o.tls = quic::tlsCheckOf(p, {});
  o.tls.sendName = !s.disableSni;
  o.congestion = s.congestion == TuicSettings::Congestion::reno  ? quic::Congestion::reno
                 : s.congestion == TuicSettings::Congestion::bbr ? quic::Congestion::bbr
                                                                 : quic::Congestion::cubic;
  o.handshakeTimeout = s.requestTimeout;
  // Heartbeats keep a connection with relays alive; one without is left to the server's idle close.
  o.keepAlive = std::chrono::milliseconds(0);
  o.maxIncomingBidi = 0;
  o.maxIncomingUni = 256;  // the server's answers in quic mode, a stream each
  o.datagrams = true;
  o.earlyData = s.reduceRtt;
  return o;
}

// A TCP connection's stream: the QUIC stream, with the connection's close reason in its errors.
class TuicStream : public Stream {
public:
  TuicStream(std::shared_ptr<Session> session, std::unique_ptr<quic::QuicStream> stream)
      : _session(std::move(session)), _stream(std::move(stream)) {
    _session->relayStarted();
  }
  ~TuicStream() override {
    _stream.reset();
    _session->relayEnded();
    _session->streamEnded();
  }

  asio::awaitable<size_t> readSome(asio::mutable_buffer into) override {
    size_t n = 0;
    try {
      n = co_await _stream->readSome(into);
    } catch (const boost::system::system_error& e) {
      explain(e);
    }
    _answered = true;
    co_return n;
  }
  asio::awaitable<void> writeAll(asio::const_buffer bytes) override {
    try {
      co_await _stream->writeAll(bytes);
    } catch (const boost::system::system_error& e) {
      explain(e);
    }
  }
  asio::awaitable<void> waitReadable() override {
    try {
      co_await _stream->waitReadable();
    } catch (const boost::system::system_error& e) {
      explain(e);
    }
  }
  bool readable() const override { return _stream->readable(); }
  void shutdownSend() override { _stream->shutdownSend(); }
  // Connect has no answer: the server's first bytes stand for one, and a close before them is
  // the server refusing the user or the target.
  bool awaitingAnswer() const override { return !_answered; }
  std::string refusalHint() const override { return "the server refused the stream (a wrong uuid or password, or a target it cannot reach)"; }

private:
  // The error again, with why the connection closed when it did and the error does not say.
  [[noreturn]] void explain(const boost::system::system_error& e) const {
    const std::string& why = _session->closeReason();
    if (why.empty() || !_session->dead() || std::string_view(e.what()).find(why) != std::string_view::npos) throw e;
    throw boost::system::system_error(e.code(), why);
  }

  std::shared_ptr<Session> _session;
  std::unique_ptr<quic::QuicStream> _stream;
  bool _answered = false;
};

}  // namespace

std::shared_ptr<Session> Session::of(asio::any_io_executor executor, const ProxyDef& proxy) {
  const std::string key = keyOf(proxy);
  const size_t bound = proxy.tuic->maxOpenStreams;
  for (size_t slot = 0;; ++slot) {
    auto s = sessions.get(executor, key + '#' + std::to_string(slot), [&] { return std::make_shared<Session>(executor, proxy); });
    if (bound == 0 || s->streams() < bound) return s;
  }
}

Session::Session(asio::any_io_executor executor, const ProxyDef& proxy)
    : _executor(executor), _proxy(proxy), _settings(proxy.tuic),
      _connection(std::make_shared<quic::Connection>(executor, optionsOf(proxy))) {}

asio::awaitable<void> Session::ready() {
  if (_started) {
    co_await _connection->ready();
    co_return;
  }
  _started = true;
  co_await _connection->ready();
  auto self = shared_from_this();
  _connection->onDatagram([weak = std::weak_ptr<Session>(self)](std::string_view bytes) {
    if (auto s = weak.lock()) s->received(bytes);
  });
  asio::co_spawn(_executor, authenticate(), asio::detached);
  asio::co_spawn(_executor, acceptPackets(), asio::detached);
  asio::co_spawn(_executor, heartbeats(), asio::detached);
}

asio::awaitable<void> Session::authenticate() {
  auto self = shared_from_this();
  std::string command;
  try {
    const std::string token = _connection->exportKeyingMaterial(
        std::string_view(reinterpret_cast<const char*>(_settings->uuid.data()), _settings->uuid.size()), _proxy.password, 32);
    std::array<uint8_t, 32> t{};
    std::copy_n(token.begin(), std::min(token.size(), t.size()), t.begin());
    command = tuic::authenticate(_settings->uuid, t);
  } catch (const std::exception& e) {
    _connection->close(0, "no token");
    co_return;
  }
  co_await sendOnStream(std::move(command));
}

asio::awaitable<void> Session::sendOnStream(std::string command) {
  auto self = shared_from_this();
  try {
    auto stream = co_await _connection->openUni();
    co_await stream->writeAll(asio::buffer(command));
    stream->shutdownSend();
  } catch (const std::exception&) {
    // The connection died: its streams and associations learn it from their own calls.
  }
}

asio::awaitable<void> Session::heartbeats() {
  auto self = shared_from_this();
  asio::steady_timer timer(_executor);
  while (!dead()) {
    timer.expires_after(_settings->heartbeat);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (_relays > 0 && !dead()) _connection->sendDatagram(heartbeat());
  }
}

asio::awaitable<void> Session::acceptPackets() {
  auto self = shared_from_this();
  try {
    while (true) {
      auto stream = co_await _connection->acceptUni();
      asio::co_spawn(_executor, readPacketStream(std::move(stream)), asio::detached);
    }
  } catch (const std::exception&) {
  }
  endInboxes();
}

asio::awaitable<void> Session::readPacketStream(std::unique_ptr<quic::QuicStream> stream) {
  auto self = shared_from_this();
  std::string bytes;
  char buffer[16384];
  try {
    while (bytes.size() < kMaxPacketStream) {
      const size_t n = co_await stream->readSome(asio::buffer(buffer));
      bytes.append(buffer, n);
      // One command a stream: the rest is not read.
      if (parse(bytes).size) break;
    }
  } catch (const CodecError&) {
    co_return;
  } catch (const boost::system::system_error&) {
    // Its end (or a reset): what came is all there is.
  }
  received(bytes);
}

void Session::received(std::string_view bytes) {
  Parsed c;
  try {
    c = parse(bytes);
  } catch (const CodecError&) {
    return;  // not a command: a client has nothing to answer it with
  }
  if (!c.size || c.command != Command::packet) return;
  auto it = _inboxes.find(c.packet.assoc);
  if (it == _inboxes.end()) return;
  auto inbox = it->second.lock();
  if (!inbox) return;
  auto whole = _fragments.add(std::move(c.packet));
  if (!whole || inbox->queue.size() >= kMaxQueued) return;
  inbox->queue.push_back(std::move(*whole));
  inbox->arrived.cancel();
}

void Session::endInboxes() {
  for (auto& [assoc, weak] : _inboxes)
    if (auto inbox = weak.lock()) {
      inbox->ended = true;
      inbox->arrived.cancel();
    }
  _inboxes.clear();
}

asio::awaitable<std::unique_ptr<Stream>> Session::connect(const std::string& host, uint16_t port) {
  co_await ready();
  const std::string command = tuic::connect(host, port);
  ++_streams;
  std::unique_ptr<quic::QuicStream> stream;
  try {
    stream = co_await _connection->openBidi();
    co_await stream->writeAll(asio::buffer(command));
  } catch (const boost::system::system_error& e) {
    --_streams;
    // The connection closed under it: the server's reason is the failure's.
    if (dead() && !closeReason().empty()) throw DialError(closeReason(), DialCause::upstreamRefused);
    throw;
  } catch (...) {
    --_streams;
    throw;
  }
  co_return std::make_unique<TuicStream>(shared_from_this(), std::move(stream));
}

std::shared_ptr<Inbox> Session::associate() {
  // IDs are taken in turn, so one just dissociated is not the next (its Dissociate may still be
  // on its way when the next association's first packet arrives).
  uint16_t assoc = _nextAssoc;
  for (int tries = 0; tries < 65536 && _inboxes.count(assoc) && !_inboxes[assoc].expired(); ++tries) ++assoc;
  _nextAssoc = uint16_t(assoc + 1);
  auto inbox = std::make_shared<Inbox>(_executor, assoc);
  inbox->arrived.expires_at(asio::steady_timer::time_point::max());
  _inboxes[assoc] = inbox;
  relayStarted();
  return inbox;
}

asio::awaitable<void> Session::send(Inbox& inbox, const std::string& host, uint16_t port, std::string_view payload) {
  if (inbox.ended || dead()) throw boost::system::system_error(asio::error::not_connected, closeReason());
  const uint16_t id = inbox.nextPacket++;
  if (_settings->nativeUdp) {
    const size_t limit = std::min(_settings->maxPacketSize, _connection->maxDatagram());
    std::vector<std::string> parts;
    try {
      parts = packets(inbox.assoc, id, host, port, payload, limit);
    } catch (const std::invalid_argument&) {
      co_return;  // no room for it (or a name too long): dropped, as datagrams may be
    }
    for (const std::string& part : parts) _connection->sendDatagram(part);
    co_return;
  }
  // Built before the co_await: GCC 12 mishandles a temporary in a co_await's operands.
  std::string command = encode(Packet{inbox.assoc, id, 1, 0, host, port, std::string(payload)});
  co_await sendOnStream(std::move(command));
}

void Session::dissociate(const std::shared_ptr<Inbox>& inbox) {
  if (inbox->ended) return;
  inbox->ended = true;
  inbox->arrived.cancel();
  _inboxes.erase(inbox->assoc);
  _fragments.forget(inbox->assoc);
  relayEnded();
  if (!dead()) asio::co_spawn(_executor, sendOnStream(tuic::dissociate(inbox->assoc)), asio::detached);
}

}  // namespace ovplat::core::tuic

#include "platform/core/lib/outbound/hysteria2/hy2_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cctype>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include <nghttp3/nghttp3.h>
#include <openssl/rand.h>

#include "platform/core/lib/outbound/hysteria2/salamander.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/quic/quic_proxy.h"

namespace ovplat::core::hysteria2 {

namespace asio = boost::asio;

namespace {

constexpr int kAuthOk = 233;

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string prefixOf(const ProxyDef& p) { return "hysteria2 upstream " + p.name + ": "; }

// Random padding of the given length range, as the server ignores its content.
std::string padding(size_t low, size_t high) {
  uint16_t r = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r);
  return std::string(low + r % (high - low + 1), 'a');
}

size_t paddingLength(size_t low, size_t high) {
  uint16_t r = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r);
  return low + r % (high - low + 1);
}

// A TCP connection: the QUIC stream past the reply (bytes after it in the same read first).
class TcpStream : public Stream {
public:
  TcpStream(std::unique_ptr<quic::QuicStream> stream, std::string early) : _stream(std::move(stream)), _early(std::move(early)) {}
  asio::awaitable<size_t> readSome(asio::mutable_buffer into) override {
    if (!_early.empty()) {
      const size_t n = std::min(into.size(), _early.size());
      std::memcpy(into.data(), _early.data(), n);
      _early.erase(0, n);
      co_return n;
    }
    co_return co_await _stream->readSome(into);
  }
  asio::awaitable<void> writeAll(asio::const_buffer bytes) override { return _stream->writeAll(bytes); }
  asio::awaitable<void> waitReadable() override {
    if (_early.empty()) co_await _stream->waitReadable();
  }
  bool readable() const override { return !_early.empty() || _stream->readable(); }
  void shutdownSend() override { _stream->shutdownSend(); }

private:
  std::unique_ptr<quic::QuicStream> _stream;
  std::string _early;
};

}  // namespace

uint64_t parseRate(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (ec != std::errc() || value < 0) throw std::invalid_argument("not a rate: \"" + text + "\"");
  std::string unit = lower(std::string(end, text.data() + text.size()));
  unit.erase(0, unit.find_first_not_of(' '));
  unit.erase(unit.find_last_not_of(' ') + 1);
  static const std::pair<const char*, double> kUnits[] = {
      {"", 1e6}, {"bps", 1}, {"kbps", 1e3}, {"mbps", 1e6}, {"gbps", 1e9}, {"tbps", 1e12},
      {"b", 1}, {"k", 1e3}, {"m", 1e6}, {"g", 1e9}, {"t", 1e12}};
  for (const auto& [name, bits] : kUnits)
    if (unit == name) return uint64_t(value * bits / 8);
  throw std::invalid_argument("unknown unit \"" + unit + "\" in rate \"" + text + "\" (bps, kbps, mbps, gbps, tbps)");
}

std::vector<uint16_t> parsePorts(const std::string& text) {
  std::vector<uint16_t> out;
  auto number = [&](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v == 0 || v > 65535)
      throw std::invalid_argument("\"" + std::string(s) + "\" is not a port in \"" + text + "\"");
    return uint16_t(v);
  };
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t dash = part.find('-');
    if (dash == std::string_view::npos) {
      out.push_back(number(part));
      continue;
    }
    const uint16_t from = number(part.substr(0, dash)), to = number(part.substr(dash + 1));
    if (to < from) throw std::invalid_argument("the range \"" + std::string(part) + "\" runs backwards");
    for (unsigned p = from; p <= to; ++p) out.push_back(uint16_t(p));
  }
  if (out.empty()) throw std::invalid_argument("no ports in \"" + text + "\"");
  return out;
}

Client::Client(asio::any_io_executor executor, ProxyDef proxy)
    : _executor(executor), _proxy(std::move(proxy)), _readyWait(executor, asio::steady_timer::time_point::max()) {
  const Hysteria2Settings& s = *_proxy.hysteria2;
  quic::Options o;
  o.name = _proxy.name;
  o.kind = "hysteria2";
  o.server = _proxy.server;
  o.ports = s.ports.empty() ? std::vector<uint16_t>{_proxy.port} : s.ports;
  o.hopInterval = s.hopInterval;
  o.tls = quic::tlsCheckOf(_proxy, {"h3"});
  // The library has no rate-driven controller: with "up", BBR (see the kind's warning).
  o.congestion = s.up ? quic::Congestion::bbr : quic::Congestion::cubic;
  o.idleTimeout = std::chrono::seconds(30);
  o.keepAlive = std::chrono::seconds(10);
  o.maxIncomingUni = 16;  // the server's HTTP/3 control and QPACK streams
  if (s.obfs == "salamander") o.codec = std::make_shared<Salamander>(s.obfsPassword);
  _quic = std::make_shared<quic::Connection>(executor, std::move(o));
}

Client::~Client() {
  if (_h3) nghttp3_conn_del(_h3);
}

bool Client::dead() const { return _state == State::dead || _quic->dead(); }

asio::awaitable<void> Client::ready() {
  auto keep = shared_from_this();
  if (_state == State::fresh) {
    _state = State::starting;
    asio::co_spawn(_executor, [keep] { return keep->start(); }, asio::detached);
  }
  while (_state == State::starting) {
    boost::system::error_code ec;
    co_await _readyWait.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  if (_state == State::dead) throw DialError(_failure, DialCause(_cause));
  if (_quic->dead()) throw DialError(_quic->closeReason(), DialCause::handshake);
}

void Client::fail(const std::string& why, int cause) {
  if (_state == State::dead) return;
  _state = State::dead;
  _failure = why;
  _cause = cause;
  _quic->close(0x100, "");
  _readyWait.cancel();
}

asio::awaitable<void> Client::start() {
  auto keep = shared_from_this();
  try {
    co_await _quic->ready();
    co_await authenticate();
    _quic->onDatagram([weak = weak_from_this()](std::string_view d) {
      if (auto self = weak.lock()) self->received(d);
    });
    _state = State::up;
    _readyWait.cancel();
  } catch (const DialError& e) {
    fail(e.what(), int(e.cause));
  } catch (const boost::system::system_error& e) {
    fail(prefixOf(_proxy) + "authentication: " + e.code().message(), int(DialCause::handshake));
  } catch (const std::exception& e) {
    fail(prefixOf(_proxy) + e.what(), int(DialCause::handshake));
  }
}

asio::awaitable<void> Client::authenticate() {
  nghttp3_callbacks cb{};
  cb.recv_header = [](nghttp3_conn*, int64_t, int32_t token, nghttp3_rcbuf* name, nghttp3_rcbuf* value, uint8_t, void* user, void*) {
    auto* self = static_cast<Client*>(user);
    const nghttp3_vec n = nghttp3_rcbuf_get_buf(name), v = nghttp3_rcbuf_get_buf(value);
    const std::string key(reinterpret_cast<const char*>(n.base), n.len), text(reinterpret_cast<const char*>(v.base), v.len);
    if (token == NGHTTP3_QPACK_TOKEN__STATUS) {
      std::from_chars(text.data(), text.data() + text.size(), self->_status);
    } else if (key == "hysteria-udp") {
      self->_udp = lower(text) == "true";
    } else if (key == "hysteria-cc-rx") {
      self->_serverRx = text;
    }
    return 0;
  };
  cb.end_headers = [](nghttp3_conn*, int64_t, int, void* user, void*) {
    static_cast<Client*>(user)->_headersDone = true;
    return 0;
  };
  nghttp3_settings settings;
  nghttp3_settings_default(&settings);
  if (int rv = nghttp3_conn_client_new(&_h3, &cb, &settings, nghttp3_mem_default(), this); rv != 0)
    throw DialError(prefixOf(_proxy) + "HTTP/3: " + nghttp3_strerror(rv), DialCause::other);

  _control = co_await _quic->openUni();
  _encoder = co_await _quic->openUni();
  _decoder = co_await _quic->openUni();
  nghttp3_conn_bind_control_stream(_h3, _control->id());
  nghttp3_conn_bind_qpack_streams(_h3, _encoder->id(), _decoder->id());
  for (auto* s : {_control.get(), _encoder.get(), _decoder.get()}) _h3Streams[s->id()] = s;
  // The server's control and QPACK streams, read for the connection's life.
  asio::co_spawn(_executor, [self = shared_from_this()]() -> asio::awaitable<void> {
    std::unique_ptr<quic::QuicStream> stream;
    while (true) {
      try {
        stream = co_await self->_quic->acceptUni();
      } catch (const std::exception&) {
        co_return;
      }
      asio::co_spawn(self->_executor, self->readControl(std::move(stream)), asio::detached);
    }
  }, asio::detached);

  auto request = co_await _quic->openBidi();
  _h3Streams[request->id()] = request.get();
  const std::string rx = std::to_string(_proxy.hysteria2->down), pad = padding(64, 512);
  auto nv = [](const std::string& name, const std::string& value) {
    return nghttp3_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())), reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())),
                      name.size(), value.size(), NGHTTP3_NV_FLAG_NONE};
  };
  const std::string names[] = {":method", ":scheme", ":authority", ":path", "hysteria-auth", "hysteria-cc-rx", "hysteria-padding"};
  const std::string values[] = {"POST", "https", "hysteria", "/auth", _proxy.password, rx, pad};
  std::vector<nghttp3_nv> headers;
  for (size_t i = 0; i < std::size(names); ++i) headers.push_back(nv(names[i], values[i]));
  if (int rv = nghttp3_conn_submit_request(_h3, request->id(), headers.data(), headers.size(), nullptr, nullptr); rv != 0)
    throw DialError(prefixOf(_proxy) + "HTTP/3 request: " + nghttp3_strerror(rv), DialCause::other);
  co_await flushH3();

  std::string buffer(4096, '\0');
  while (!_headersDone) {
    size_t n = 0;
    bool fin = false;
    try {
      n = co_await request->readSome(asio::buffer(buffer));
    } catch (const boost::system::system_error& e) {
      if (e.code() != asio::error::eof) throw;
      fin = true;
    }
    const auto rv = nghttp3_conn_read_stream(_h3, request->id(), reinterpret_cast<const uint8_t*>(buffer.data()), n, fin);
    if (rv < 0) throw DialError(prefixOf(_proxy) + "HTTP/3 answer: " + nghttp3_strerror(int(rv)), DialCause::handshake);
    co_await flushH3();
    if (fin && !_headersDone) throw DialError(prefixOf(_proxy) + "the server ended the authentication without an answer", DialCause::handshake);
  }
  _h3Streams.erase(request->id());
  if (_status != kAuthOk)
    throw DialError("hysteria2 auth failed (HTTP " + std::to_string(_status) + ") at upstream " + _proxy.name, DialCause::badId);
}

asio::awaitable<void> Client::readControl(std::unique_ptr<quic::QuicStream> stream) {
  auto keep = shared_from_this();
  std::string buffer(4096, '\0');
  size_t n = 0;
  while (true) {
    try {
      n = co_await stream->readSome(asio::buffer(buffer));
    } catch (const std::exception&) {
      co_return;  // the connection's end
    }
    if (!_h3 || nghttp3_conn_read_stream(_h3, stream->id(), reinterpret_cast<const uint8_t*>(buffer.data()), n, 0) < 0) co_return;
    try {
      co_await flushH3();
    } catch (const std::exception&) {
      co_return;
    }
  }
}

asio::awaitable<void> Client::flushH3() {
  if (_flushing) {
    _flushAgain = true;
    co_return;
  }
  _flushing = true;
  auto keep = shared_from_this();
  do {
    _flushAgain = false;
    while (true) {
      int64_t id = -1;
      int fin = 0;
      nghttp3_vec vec[16];
      const auto count = nghttp3_conn_writev_stream(_h3, &id, &fin, vec, 16);
      if (count < 0) {
        _flushing = false;
        throw DialError(prefixOf(_proxy) + "HTTP/3: " + nghttp3_strerror(int(count)), DialCause::handshake);
      }
      if (id < 0) break;
      const auto it = _h3Streams.find(id);
      size_t total = 0;
      for (nghttp3_ssize i = 0; i < count; ++i) {
        if (it != _h3Streams.end()) co_await it->second->writeAll(asio::buffer(vec[i].base, vec[i].len));
        total += vec[i].len;
      }
      if (fin && it != _h3Streams.end()) it->second->shutdownSend();
      // Copied into the stream: the library may let go of it at once.
      nghttp3_conn_add_write_offset(_h3, id, total);
      nghttp3_conn_add_ack_offset(_h3, id, total);
      if (total == 0 && !fin) break;
    }
  } while (_flushAgain);
  _flushing = false;
}

asio::awaitable<std::unique_ptr<Stream>> Client::openTcp(const std::string& host, uint16_t port) {
  auto keep = shared_from_this();
  co_await ready();
  auto stream = co_await _quic->openBidi();
  const std::string address = joinAddress(host, port);
  const std::string request = tcpRequest(address, paddingLength(64, 512));
  co_await stream->writeAll(asio::buffer(request));
  std::string got, buffer(2048, '\0');
  while (true) {
    size_t n = 0;
    try {
      n = co_await stream->readSome(asio::buffer(buffer));
    } catch (const boost::system::system_error& e) {
      throw DialError(prefixOf(_proxy) + "no answer for " + address + ": " + e.code().message(),
                      e.code() == asio::error::eof ? DialCause::upstreamRefused : DialCause::handshake);
    }
    got.append(buffer, 0, n);
    std::optional<TcpReply> reply;
    try {
      reply = parseTcpReply(got);
    } catch (const std::invalid_argument& e) {
      throw DialError(prefixOf(_proxy) + "a malformed answer: " + e.what(), DialCause::handshake);
    }
    if (!reply) continue;
    if (!reply->ok) throw DialError(prefixOf(_proxy) + "the server refused " + address + ": " + reply->message, DialCause::upstreamRefused);
    co_return std::make_unique<TcpStream>(std::move(stream), got.substr(reply->length));
  }
}

uint32_t Client::addSession(std::function<void(UdpMessage)> deliver) {
  const uint32_t id = _nextSession++;
  _sessions[id] = std::move(deliver);
  return id;
}

void Client::removeSession(uint32_t id) { _sessions.erase(id); }

bool Client::sendUdp(uint32_t session, const std::string& address, std::string_view payload) {
  if (dead() || !_udp) return false;
  const auto parts = fragmentUdp(session, _nextPacket++, address, payload, _quic->maxDatagram());
  if (parts.empty()) return false;
  bool all = true;
  for (const auto& part : parts) all = _quic->sendDatagram(part) && all;
  return all;
}

void Client::received(std::string_view datagram) {
  try {
    auto whole = _reassembler.add(decodeUdp(datagram));
    if (!whole) return;
    const auto it = _sessions.find(whole->session);
    if (it != _sessions.end()) it->second(std::move(*whole));
  } catch (const std::invalid_argument&) {
    // A malformed message is dropped, as a lost datagram would be.
  }
}

std::shared_ptr<Client> clientFor(const asio::any_io_executor& executor, const ProxyDef& proxy) {
  static quic::Pool<Client> pool;
  const Hysteria2Settings& s = *proxy.hysteria2;
  std::string key = proxy.name + "\n" + proxy.server + "\n" + std::to_string(proxy.port) + "\n" + proxy.password + "\n" + s.obfs + "\n" +
                    s.obfsPassword + "\n" + proxy.sni + "\n" + proxy.fingerprint + "\n" + proxy.ca + "\n" + proxy.caStr + "\n" +
                    (proxy.skipCertVerify ? "1" : "0") + std::to_string(s.up) + "/" + std::to_string(s.down) + "/" +
                    std::to_string(s.hopInterval.count());
  for (uint16_t p : s.ports) key += "," + std::to_string(p);
  for (const auto& a : proxy.alpn) key += ";" + a;
  return pool.get(executor, key, [&] { return std::make_shared<Client>(executor, proxy); });
}

}  // namespace ovplat::core::hysteria2

#include "platform/core/lib/outbound/udp_outbound.h"

#include "platform/core/lib/outbound/vmess_udp.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/shadowsocks.h"
#include "platform/core/lib/relay/socket_mark.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

namespace {

constexpr size_t kMaxDatagram = 65535;

size_t copyOut(asio::mutable_buffer into, const char* from, size_t n) {
  const size_t length = std::min(into.size(), n);
  std::memcpy(into.data(), from, length);
  return length;
}

// An address as it is; a name through the system resolver.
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

// Datagrams with a SOCKS5 UDP header, to the relay the upstream bound; the association lasts as
// long as its control connection.
class Socks5Udp : public UdpOutbound, public std::enable_shared_from_this<Socks5Udp> {
public:
  explicit Socks5Udp(asio::any_io_executor executor) : _control(executor), _socket(executor), _in(kMaxDatagram) {}

  asio::awaitable<void> open(ProxyDef proxy) {
    co_await connectTo(_control, proxy.server, proxy.port);
    const SocksEndpoint bound = co_await socks5Request(_control, proxy, 0x03, "0.0.0.0", 0);
    // An unspecified (or named) relay address stands for the server's own.
    boost::system::error_code ec;
    asio::ip::address address = asio::ip::make_address(bound.host, ec);
    if (ec || address.is_unspecified()) address = _control.remote_endpoint().address();
    const udp::endpoint relay(address, bound.port);
    _socket.open(relay.protocol());
    markOpened(_socket);
    _socket.connect(relay);
    auto self = shared_from_this();
    asio::co_spawn(
        _control.get_executor(),
        [self]() -> asio::awaitable<void> {
          char sink[64];
          boost::system::error_code ended;
          while (!ended) co_await self->_control.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ended));
          self->close();
        },
        asio::detached);
  }

  asio::awaitable<void> send(const std::string& host, uint16_t port, asio::const_buffer payload) override {
    _out = std::string("\0\0\0", 3) + socksAddress(host, port);
    _out.append(static_cast<const char*>(payload.data()), payload.size());
    co_await _socket.async_send(asio::buffer(_out), asio::use_awaitable);
  }

  asio::awaitable<size_t> receive(asio::mutable_buffer into, std::string& host, uint16_t& port) override {
    size_t n = 0, size = 0;
    while (true) {
      n = co_await _socket.async_receive(asio::buffer(_in), asio::use_awaitable);
      // Fragments (a non-zero third byte) are not reassembled.
      if (n < 4 || _in[0] != 0 || _in[1] != 0 || _in[2] != 0) continue;
      if (parseSocksAddress(std::string_view(_in.data() + 3, n - 3), host, port, size)) break;
    }
    co_return copyOut(into, _in.data() + 3 + size, n - 3 - size);
  }

  void close() override {
    boost::system::error_code ignored;
    _control.close(ignored);
    _socket.close(ignored);
  }

private:
  tcp::socket _control;
  udp::socket _socket;
  std::vector<char> _in;
  std::string _out;
};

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

  asio::awaitable<void> open(ProxyDef proxy) {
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

// After a UDP request, datagrams framed [SOCKS5 address][2-byte big-endian length]["\r\n"]
// [payload] both ways inside the TLS stream.
class TrojanUdp : public UdpOutbound {
public:
  explicit TrojanUdp(asio::any_io_executor executor) : _socket(executor), _chunk(16 * 1024) {}

  asio::awaitable<void> open(ProxyDef proxy) {
    co_await connectTo(_socket, proxy.server, proxy.port);
    _tls = std::make_unique<TlsStream>(_socket, TlsOptions{proxy.sni.empty() ? proxy.server : proxy.sni, proxy.skipCertVerify, proxy.alpn});
    co_await _tls->handshake();
    _out = trojanRequest(proxy, 0x03, "0.0.0.0", 0);
    co_await _tls->writeAll(asio::buffer(_out));
  }

  asio::awaitable<void> send(const std::string& host, uint16_t port, asio::const_buffer payload) override {
    _out = socksAddress(host, port);
    _out += char(payload.size() >> 8);
    _out += char(payload.size() & 0xff);
    _out += "\r\n";
    _out.append(static_cast<const char*>(payload.data()), payload.size());
    co_await _tls->writeAll(asio::buffer(_out));
  }

  asio::awaitable<size_t> receive(asio::mutable_buffer into, std::string& host, uint16_t& port) override {
    size_t size = 0, length = 0, n = 0;
    while (true) {
      if (parseSocksAddress(_in, host, port, size) && _in.size() >= size + 4) {
        length = size_t(uint8_t(_in[size])) << 8 | uint8_t(_in[size + 1]);
        if (_in.compare(size + 2, 2, "\r\n") != 0) throw boost::system::system_error(make_error_code(boost::system::errc::bad_message));
        if (_in.size() >= size + 4 + length) break;
      } else if (_in.size() > 1 + 256 + 2 + 4 || (!_in.empty() && _in[0] != 1 && _in[0] != 3 && _in[0] != 4)) {
        throw boost::system::system_error(make_error_code(boost::system::errc::bad_message));
      }
      n = co_await _tls->readSome(asio::buffer(_chunk));
      _in.append(_chunk.data(), n);
    }
    n = copyOut(into, _in.data() + size + 4, length);
    _in.erase(0, size + 4 + length);
    co_return n;
  }

  void close() override {
    boost::system::error_code ignored;
    _socket.close(ignored);
  }

private:
  tcp::socket _socket;
  std::unique_ptr<TlsStream> _tls;  // over `_socket`, so after it
  std::vector<char> _chunk;
  std::string _in, _out;
};

}  // namespace

bool carriesUdp(const ProxyDef& p, std::string* reason) {
  if (!dialable(p, reason)) return false;
  auto no = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  const bool v2 = isV2(p);
  if (p.type != "socks5" && p.type != "ss" && p.type != "trojan" && !v2) return no("UDP through " + p.type + " proxy " + p.name + " is not supported");
  if (!p.udp) return no("proxy " + p.name + " does not carry UDP (its \"udp\" is off)");
  if (const std::string refusal = v2 ? v2UdpRefusal(p) : std::string(); !refusal.empty()) return no(refusal);
  return true;
}

std::string udpChainRefusal(const ProxyDef& last, bool chained) {
  if (!chained || isV2(last)) return {};
  return "UDP through a chain ending in " + last.type + " proxy " + last.name + " is not spoken";
}

asio::awaitable<std::shared_ptr<UdpOutbound>> openUdp(asio::any_io_executor executor, ProxyDef proxy, std::vector<ProxyDef> before) {
  std::string reason;
  if (!carriesUdp(proxy, &reason)) throw DialError(reason);
  if (isV2(proxy)) {
    // Each destination's connection is opened with its first datagram.
    before.push_back(std::move(proxy));
    co_return makeV2Udp(executor, std::move(before));
  }
  if (const std::string refusal = udpChainRefusal(proxy, !before.empty()); !refusal.empty()) throw DialError(refusal);
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  std::shared_ptr<Socks5Udp> socks;
  std::shared_ptr<ShadowsocksUdp> ss;
  std::shared_ptr<TrojanUdp> trojan;
  std::shared_ptr<UdpOutbound> out;
  try {
    if (proxy.type == "socks5") {
      socks = std::make_shared<Socks5Udp>(executor);
      out = socks;
      co_await socks->open(proxy);
    } else if (proxy.type == "ss") {
      ss = std::make_shared<ShadowsocksUdp>(executor, proxy);
      out = ss;
      co_await ss->open(proxy);
    } else {
      trojan = std::make_shared<TrojanUdp>(executor);
      out = trojan;
      co_await trojan->open(proxy);
    }
  } catch (const boost::system::system_error& e) {
    if (out) out->close();
    throw DialError(proxy.type + " upstream " + proxy.name + ": " + e.code().message());
  } catch (const std::invalid_argument& e) {
    throw DialError(proxy.type + " upstream " + proxy.name + ": " + e.what());
  }
  co_return out;
}

}  // namespace ovplat::core

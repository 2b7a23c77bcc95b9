// Trojan upstreams: TLS to the server, then the request head (the password's SHA-224) and the
// bytes, CONNECT or UDP framing inside the stream; a later hop of a chain too; share links
// trojan://.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/use_awaitable.hpp>

#include <openssl/sha.h>

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/outbound/transport/layers.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"
#include "platform/core/lib/outbound/udp_outbound.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using udp_parts::copyOut;
using namespace links;

std::string trojanRequest(const ProxyDef& p, uint8_t command, const std::string& host, uint16_t port) {
  unsigned char digest[SHA224_DIGEST_LENGTH];
  SHA224(reinterpret_cast<const unsigned char*>(p.password.data()), p.password.size(), digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  out += "\r\n";
  out += char(command);
  out += socksAddress(host, port);
  out += "\r\n";
  return out;
}

asio::awaitable<void> openTrojan(StreamStack& stack, const ProxyDef& p, uint8_t command, const std::string& host, uint16_t port) {
  const TlsOptions options{p.sni.empty() ? p.server : p.sni, p.skipCertVerify, p.alpn};
  // On memory BIOs even over the bare socket: an idle tunnel then holds no record buffers, and
  // it may relay on any loop.
  auto& tls = stack.push(std::make_unique<LayeredTlsStream>(stack.top(), options));
  co_await tls.handshake();
  const std::string request = trojanRequest(p, command, host, port);
  co_await tls.writeAll(asio::buffer(request));
}

// After a UDP request, datagrams framed [SOCKS5 address][2-byte big-endian length]["\r\n"]
// [payload] both ways inside the TLS stream.
class TrojanUdp : public UdpOutbound {
public:
  explicit TrojanUdp(asio::any_io_executor executor) : _socket(executor), _chunk(16 * 1024) {}

  asio::awaitable<void> open(ProxyDef proxy) override {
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

asio::awaitable<std::unique_ptr<Stream>> dialTrojan(tcp::socket& socket, const ProxyDef& proxy, const std::string& host, uint16_t port) {
  auto stack = std::make_unique<StreamStack>();
  stack->push(std::make_unique<SocketStream>(socket));
  co_await openTrojan(*stack, proxy, 0x01, host, port);
  co_return std::move(stack);
}

void checkTrojan(const ProxyDef& p, const std::string& at) {
  needServer(p, at);
  if (p.password.empty()) throw ConfigError("proxy \"" + p.name + "\" needs a password" + at);
}

Json decodeTrojan(const Uri& u) {
  if (u.user.empty()) throw LinkError("no password");
  Json p = base(u, "trojan");
  p["password"] = percentDecode(u.user);
  if (u.has("sni") || u.has("peer")) p["sni"] = u.has("sni") ? u.param("sni") : u.param("peer");
  readTransport(u, p);
  return p;
}

std::string encodeTrojan(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("sni")) q.emplace_back("sni", text(p, "sni"));
  writeTransport(p, q);
  return withQuery("trojan://" + percentEncode(text(p, "password")) + "@" + hostPort(p), q, p);
}

}  // namespace

extern const UpstreamKind kTrojanKind{
    .name = "trojan",
    .shownName = "Trojan",
    .checkEntry = checkTrojan,
    .checkDefinition = [](const Json& p, const std::string& who) { return definition::needs(p, who, "password"); },
    .dial = dialTrojan,
    .openHop = [](StreamStack& stack, const ProxyDef& proxy, const std::string& host, uint16_t port) {
      return openTrojan(stack, proxy, 0x01, host, port);
    },
    .makeUdp = [](asio::any_io_executor executor, ProxyDef, std::vector<ProxyDef>) -> std::shared_ptr<UdpOutbound> {
      return std::make_shared<TrojanUdp>(executor);
    },
    .schemes = {"trojan"},
    .readLink = decodeTrojan,
    .writeLink = encodeTrojan,
};

}  // namespace ovplat::core

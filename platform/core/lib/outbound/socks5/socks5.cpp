// SOCKS5 upstreams: CONNECT, BIND and UDP ASSOCIATE (a relay the upstream binds for the
// association's datagrams, which lasts as long as its control connection), with or without
// credentials; share links socks:// and socks5://.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "platform/core/lib/relay/socket_mark.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using udp_parts::copyOut;
using udp_parts::kMaxDatagram;

// A SOCKS5 reply code as its standard says it.
std::string socksReplyText(uint8_t code) {
  static const char* const kTexts[] = {"succeeded", "general failure", "not allowed by its rules", "network unreachable",
                                       "host unreachable", "connection refused", "TTL expired", "command not supported",
                                       "address type not supported"};
  const std::string number = "reply " + std::to_string(code);
  return code < std::size(kTexts) ? std::string(kTexts[code]) + " (" + number + ")" : number;
}

asio::awaitable<SocksEndpoint> socks5Reply(tcp::socket& s, const ProxyDef& p) {
  std::array<uint8_t, 4> head{};
  co_await asio::async_read(s, asio::buffer(head), asio::use_awaitable);
  if (head[0] != 5) throw DialError("socks5 upstream " + p.name + " answered no SOCKS5");
  if (head[1] != 0) throw UpstreamRefusal(head[1], "socks5 upstream " + p.name + " refused the request: " + socksReplyText(head[1]));
  std::string address(1, char(head[3]));
  size_t rest = 2;
  if (head[3] == 1) rest += 4;
  else if (head[3] == 4) rest += 16;
  else if (head[3] == 3) {
    std::array<uint8_t, 1> n{};
    co_await asio::async_read(s, asio::buffer(n), asio::use_awaitable);
    address += char(n[0]);
    rest += n[0];
  } else {
    throw DialError("socks5 upstream " + p.name + " sent a bad address type");
  }
  std::array<char, 258> tail{};
  co_await asio::async_read(s, asio::buffer(tail.data(), rest), asio::use_awaitable);
  address.append(tail.data(), rest);
  SocksEndpoint bound;
  size_t size = 0;
  if (!parseSocksAddress(address, bound.host, bound.port, size)) throw DialError("socks5 upstream " + p.name + " sent a bad address");
  co_return bound;
}

asio::awaitable<SocksEndpoint> socks5Request(tcp::socket& s, const ProxyDef& p, uint8_t command, const std::string& host,
                                             uint16_t port) {
  const bool auth = !p.username.empty();
  std::string hello = auth ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  co_await asio::async_write(s, asio::buffer(hello), asio::use_awaitable);
  std::array<uint8_t, 2> choice{};
  co_await asio::async_read(s, asio::buffer(choice), asio::use_awaitable);
  if (choice[0] != 5) throw DialError("socks5 upstream " + p.name + " answered no SOCKS5");
  if (choice[1] == 2) {
    if (!auth || p.username.size() > 255 || p.password.size() > 255) throw DialError("socks5 upstream " + p.name + " wants credentials");
    std::string login = "\x01";
    login += char(p.username.size());
    login += p.username;
    login += char(p.password.size());
    login += p.password;
    co_await asio::async_write(s, asio::buffer(login), asio::use_awaitable);
    std::array<uint8_t, 2> status{};
    co_await asio::async_read(s, asio::buffer(status), asio::use_awaitable);
    if (status[1] != 0) throw DialError("socks5 upstream " + p.name + " refused the credentials", DialCause::badId);
  } else if (choice[1] != 0) {
    throw DialError("socks5 upstream " + p.name + " offers no usable method");
  }
  std::string request = {'\x05', char(command), '\x00'};
  try {
    request += socksAddress(host, port);
  } catch (const std::invalid_argument& e) {
    throw DialError("socks5 upstream " + p.name + ": " + e.what());
  }
  co_await asio::async_write(s, asio::buffer(request), asio::use_awaitable);
  co_return co_await socks5Reply(s, p);
}

// Datagrams with a SOCKS5 UDP header, to the relay the upstream bound; the association lasts as
// long as its control connection.
class Socks5Udp : public UdpOutbound, public std::enable_shared_from_this<Socks5Udp> {
public:
  explicit Socks5Udp(asio::any_io_executor executor) : _control(executor), _socket(executor), _in(kMaxDatagram) {}

  asio::awaitable<void> open(ProxyDef proxy) override {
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

asio::awaitable<std::unique_ptr<Stream>> dialSocks5(tcp::socket& socket, const ProxyDef& proxy, const std::string& host, uint16_t port) {
  co_await socks5Request(socket, proxy, 0x01, host, port);
  co_return nullptr;
}

}  // namespace

extern const UpstreamKind kSocks5Kind{
    .name = "socks5",
    .shownName = "Socks5",
    .excludeName = "socks",
    .checkEntry = needServer,
    .dial = dialSocks5,
    .makeUdp = [](asio::any_io_executor executor, ProxyDef, std::vector<ProxyDef>) -> std::shared_ptr<UdpOutbound> {
      return std::make_shared<Socks5Udp>(executor);
    },
    .bindRequest = [](tcp::socket& socket, const ProxyDef& proxy, const std::string& host, uint16_t port) {
      return socks5Request(socket, proxy, 0x02, host, port);
    },
    .bindReply = socks5Reply,
    .schemes = {"socks", "socks5"},
    .readLink = [](const links::Uri& u) { return links::decodeCredentials(u, "socks5"); },
    .writeLink = [](const Json& proxy) { return links::encodeCredentials(proxy, "socks5"); },
};

}  // namespace ovplat::core

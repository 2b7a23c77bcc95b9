#include "platform/core/lib/mixed_listener.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <charconv>

#include "platform/core/lib/outbound.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr size_t kMaxHeader = 64 * 1024;
constexpr size_t kRelayBuffer = 256 * 1024;  // per direction; larger reads cut system calls on fast links

std::string lowerCopy(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// host:port, [v6]:port or a bare host with the default port. False when malformed.
bool splitAuthority(std::string_view authority, uint16_t defaultPort, std::string& host, uint16_t& port) {
  port = defaultPort;
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      portText = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.rfind(':');
    host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (!portText.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) return false;
    port = uint16_t(value);
  }
  return !host.empty();
}

struct Session : std::enable_shared_from_this<Session> {
  Router& router;
  Tracker& tracker;
  std::shared_ptr<Connection> conn;
  int halvesOpen = 2;

  Session(Router& r, Tracker& t, std::shared_ptr<Connection> c) : router(r), tracker(t), conn(std::move(c)) {}

  bool authorized(const std::string& user, const std::string& password) const {
    const auto& auth = router.config().authentication;
    const auto it = auth.find(user);
    return it != auth.end() && it->second == password;
  }

  // Routes and dials; records the route on the connection. False when refused or failed.
  asio::awaitable<bool> open(const std::string& host, uint16_t port) {
    MatchInput in;
    const std::string lowered = lowerCopy(host);
    boost::system::error_code ec;
    const auto ip = asio::ip::make_address(host, ec);
    if (!ec) in.ip = ip;
    in.host = lowered;
    in.port = port;
    const Route route = router.route(in);
    conn->host = ec ? host : "";
    conn->destinationIP = ec ? "" : ip.to_string();
    conn->destinationPort = std::to_string(port);
    conn->chains = route.chains;
    conn->rule = route.rule;
    conn->rulePayload = route.rulePayload;
    conn->ruleIndex = route.ruleIndex;
    conn->proxied = route.proxy != nullptr;
    if (route.reject) co_return false;
    // A copy: a new configuration may replace the one the route points into while dialling.
    std::optional<ProxyDef> upstream;
    if (route.proxy) upstream = *route.proxy;
    try {
      conn->tunnel = co_await dial(conn->remote, upstream ? &*upstream : nullptr, host, port);
    } catch (const DialError&) {
      co_return false;
    }
    if (conn->destinationIP.empty() && !upstream) {
      const auto remote = conn->remote.remote_endpoint(ec);
      if (!ec) conn->destinationIP = remote.address().to_string();
    }
    co_return true;
  }

  // Upstream bytes as the client sees them: through the tunnel when there is one.
  asio::awaitable<size_t> readRemote(asio::mutable_buffer into) {
    if (conn->tunnel) co_return co_await conn->tunnel->readSome(into);
    co_return co_await conn->remote.async_read_some(into, asio::use_awaitable);
  }

  asio::awaitable<void> writeRemote(asio::const_buffer bytes) {
    if (conn->tunnel) co_await conn->tunnel->writeAll(bytes);
    else co_await asio::async_write(conn->remote, bytes, asio::use_awaitable);
  }

  asio::awaitable<void> pump(bool up) {
    auto self = shared_from_this();
    std::vector<char> buffer(kRelayBuffer);
    try {
      while (true) {
        size_t n = 0;
        if (up) {
          n = co_await conn->client.async_read_some(asio::buffer(buffer), asio::use_awaitable);
          co_await writeRemote(asio::buffer(buffer.data(), n));
          tracker.countUp(*conn, n);
        } else {
          n = co_await readRemote(asio::buffer(buffer));
          co_await asio::async_write(conn->client, asio::buffer(buffer.data(), n), asio::use_awaitable);
          tracker.countDown(*conn, n);
        }
      }
    } catch (const boost::system::system_error& e) {
      boost::system::error_code ignored;
      if (e.code() != asio::error::eof) conn->close();
      else if (!up) conn->client.shutdown(tcp::socket::shutdown_send, ignored);
      else if (conn->tunnel) conn->tunnel->shutdownSend();
      else conn->remote.shutdown(tcp::socket::shutdown_send, ignored);
    }
    if (--halvesOpen == 0) {
      conn->close();
      tracker.closed(conn->id);
    }
  }

  // Relays both ways; `early` holds client bytes that arrived with the request.
  asio::awaitable<void> relay(std::string early) {
    if (!early.empty()) {
      co_await writeRemote(asio::buffer(early));
      tracker.countUp(*conn, early.size());
    }
    auto self = shared_from_this();
    asio::co_spawn(conn->client.get_executor(), [self] { return self->pump(true); }, asio::detached);
    co_await pump(false);
  }

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    try {
      std::array<uint8_t, 1> first{};
      co_await asio::async_read(conn->client, asio::buffer(first), asio::use_awaitable);
      if (first[0] == 0x05) co_await socks5();
      else co_await http(char(first[0]));
    } catch (const boost::system::system_error&) {
    }
    if (halvesOpen == 2) {  // never relayed
      conn->close();
      tracker.closed(conn->id);
    }
  }

  asio::awaitable<void> socks5() {
    conn->type = "Socks5";
    tcp::socket& s = conn->client;
    std::array<uint8_t, 255> methods{};
    std::array<uint8_t, 1> count{};
    co_await asio::async_read(s, asio::buffer(count), asio::use_awaitable);
    co_await asio::async_read(s, asio::buffer(methods.data(), count[0]), asio::use_awaitable);
    const bool needAuth = !router.config().authentication.empty();
    const uint8_t wanted = needAuth ? 0x02 : 0x00;
    const bool offered = std::find(methods.begin(), methods.begin() + count[0], wanted) != methods.begin() + count[0];
    const std::array<uint8_t, 2> choice = {0x05, offered ? wanted : uint8_t(0xff)};
    co_await asio::async_write(s, asio::buffer(choice), asio::use_awaitable);
    if (!offered) co_return;
    if (needAuth) {
      std::array<uint8_t, 2> head{};
      co_await asio::async_read(s, asio::buffer(head), asio::use_awaitable);
      std::string user(head[1], '\0');
      co_await asio::async_read(s, asio::buffer(user), asio::use_awaitable);
      std::array<uint8_t, 1> plen{};
      co_await asio::async_read(s, asio::buffer(plen), asio::use_awaitable);
      std::string password(plen[0], '\0');
      co_await asio::async_read(s, asio::buffer(password), asio::use_awaitable);
      const bool ok = head[0] == 0x01 && authorized(user, password);
      const std::array<uint8_t, 2> status = {0x01, ok ? uint8_t(0) : uint8_t(1)};
      co_await asio::async_write(s, asio::buffer(status), asio::use_awaitable);
      if (!ok) co_return;
    }
    std::array<uint8_t, 4> request{};
    co_await asio::async_read(s, asio::buffer(request), asio::use_awaitable);
    auto reply = [&](uint8_t code) -> asio::awaitable<void> {
      const std::array<uint8_t, 10> r = {0x05, code, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
      co_await asio::async_write(s, asio::buffer(r), asio::use_awaitable);
    };
    std::string host;
    if (request[3] == 0x01) {
      std::array<uint8_t, 4> b{};
      co_await asio::async_read(s, asio::buffer(b), asio::use_awaitable);
      host = asio::ip::address_v4(b).to_string();
    } else if (request[3] == 0x04) {
      std::array<uint8_t, 16> b{};
      co_await asio::async_read(s, asio::buffer(b), asio::use_awaitable);
      host = asio::ip::address_v6(b).to_string();
    } else if (request[3] == 0x03) {
      std::array<uint8_t, 1> n{};
      co_await asio::async_read(s, asio::buffer(n), asio::use_awaitable);
      host.resize(n[0]);
      co_await asio::async_read(s, asio::buffer(host), asio::use_awaitable);
    } else {
      co_await reply(0x08);  // address type not supported
      co_return;
    }
    std::array<uint8_t, 2> p{};
    co_await asio::async_read(s, asio::buffer(p), asio::use_awaitable);
    const uint16_t port = uint16_t(p[0] << 8 | p[1]);
    if (request[0] != 0x05 || request[1] != 0x01) {
      co_await reply(0x07);  // only CONNECT so far
      co_return;
    }
    // Awaited into a variable, never inside a condition: GCC 12 miscompiles some co_await
    // expressions in conditions (the HTTP path crashed that way).
    const bool opened = co_await open(host, port);
    if (!opened) {
      co_await reply(conn->chains.front() == "REJECT" || conn->chains.front() == "REJECT-DROP" ? 0x02 : 0x05);
      co_return;
    }
    co_await reply(0x00);
    co_await relay({});
  }

  asio::awaitable<void> respond(std::string_view status, std::string_view extra = {}) {
    std::string text = "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(extra) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
    co_await asio::async_write(conn->client, asio::buffer(text), asio::use_awaitable);
  }

  // Opens the upstream, or tells the client why not: 403 for the rules' refusal, 502 for a
  // failed dial.
  asio::awaitable<bool> openForHttp(const std::string& host, uint16_t port) {
    const bool opened = co_await open(host, port);
    if (opened) co_return true;
    co_await respond(conn->chains.front() == "DIRECT" || conn->proxied ? "502 Bad Gateway" : "403 Forbidden");
    co_return false;
  }

  asio::awaitable<void> http(char first) {
    std::string data(1, first);
    size_t end;
    std::vector<char> chunk(4096);
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() > kMaxHeader) {
        co_await respond("431 Request Header Fields Too Large");
        co_return;
      }
      const size_t n = co_await conn->client.async_read_some(asio::buffer(chunk), asio::use_awaitable);
      data.append(chunk.data(), n);
    }
    std::string early = data.substr(end + 4);
    const std::string_view head = std::string_view(data).substr(0, end + 2);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) {
      co_await respond("400 Bad Request");
      co_return;
    }
    const std::string method(line.substr(0, sp1));
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);

    // Headers, keeping all but those meant for this proxy.
    std::string forwarded;
    std::string credentials;
    for (size_t pos = lineEnd + 2; pos < head.size();) {
      const size_t next = head.find("\r\n", pos);
      const std::string_view header = head.substr(pos, next - pos);
      pos = next + 2;
      const std::string name = lowerCopy(header.substr(0, header.find(':')));
      if (name == "proxy-authorization") {
        std::string_view value = header.substr(header.find(':') + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (lowerCopy(value.substr(0, 6)) == "basic ") credentials = base64Decode(value.substr(6));
        continue;
      }
      if (name == "proxy-connection") continue;
      forwarded.append(header).append("\r\n");
    }
    if (!router.config().authentication.empty()) {
      const size_t colon = credentials.find(':');
      if (colon == std::string::npos || !authorized(credentials.substr(0, colon), credentials.substr(colon + 1))) {
        co_await respond("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
        co_return;
      }
    }

    std::string host;
    uint16_t port = 0;
    if (method == "CONNECT") {
      conn->type = "HTTPS";
      if (!splitAuthority(target, 443, host, port)) {
        co_await respond("400 Bad Request");
        co_return;
      }
      const bool opened = co_await openForHttp(host, port);
      if (!opened) co_return;
      const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
      co_await asio::async_write(conn->client, asio::buffer(ok), asio::use_awaitable);
      co_await relay(std::move(early));
      co_return;
    }
    conn->type = "HTTP";
    constexpr std::string_view scheme = "http://";
    if (lowerCopy(target.substr(0, scheme.size())) != scheme) {
      co_await respond("400 Bad Request");
      co_return;
    }
    const std::string_view rest = target.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (!splitAuthority(authority, 80, host, port)) {
      co_await respond("400 Bad Request");
      co_return;
    }
    const bool opened = co_await openForHttp(host, port);
    if (!opened) co_return;
    // One request per connection: the origin sees origin-form and closes after answering, so a
    // later request on this connection can never reach a host the rules did not choose.
    std::string request = method + " " + path + " " + std::string(version) + "\r\n";
    for (size_t pos = 0; pos < forwarded.size();) {
      const size_t next = forwarded.find("\r\n", pos);
      const std::string_view header = std::string_view(forwarded).substr(pos, next - pos);
      pos = next + 2;
      if (lowerCopy(header.substr(0, header.find(':'))) == "connection") continue;
      request.append(header).append("\r\n");
    }
    request += "Connection: close\r\n\r\n";
    co_await relay(request + early);
  }
};

}  // namespace

MixedListener::MixedListener(asio::any_io_executor executor, Router& router, Tracker& tracker)
    : _acceptor(executor), _router(router), _tracker(tracker) {}

MixedListener::~MixedListener() { stop(); }

void MixedListener::start(const std::string& address, uint16_t port) {
  stop();
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  tcp::acceptor acceptor(_acceptor.get_executor());
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  _acceptor = std::move(acceptor);
  _alive = std::make_shared<bool>(true);
  auto alive = _alive;
  asio::co_spawn(
      _acceptor.get_executor(),
      [this, alive]() -> asio::awaitable<void> {
        while (*alive) {
          tcp::socket client(_acceptor.get_executor());
          boost::system::error_code ec;
          try {
            client = co_await _acceptor.async_accept(asio::use_awaitable);
          } catch (const boost::system::system_error& e) {
            if (!*alive || e.code() == asio::error::operation_aborted) co_return;
            continue;  // a failed accept (out of descriptors) drops that one client only
          }
          client.set_option(tcp::no_delay(true), ec);
          auto session = std::make_shared<Session>(_router, _tracker, _tracker.open(std::move(client)));
          asio::co_spawn(_acceptor.get_executor(), [session] { return session->run(); }, asio::detached);
        }
      },
      asio::detached);
}

void MixedListener::stop() {
  if (_alive) *_alive = false;
  boost::system::error_code ignored;
  _acceptor.close(ignored);
}

uint16_t MixedListener::port() const {
  boost::system::error_code ec;
  const auto endpoint = _acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

}  // namespace ovplat::core

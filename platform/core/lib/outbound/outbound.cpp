#include "platform/core/lib/outbound/outbound.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <optional>
#include <vector>

#include <openssl/sha.h>

#include "platform/core/lib/outbound/vmess_dial.h"
#include "platform/core/lib/relay/relay_guard.h"
#include "platform/core/lib/relay/socket_mark.h"
#include "platform/core/lib/outbound/shadowsocks.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"
#include "platform/core/lib/outbound/transport/layers.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;


namespace {

// The failure kind of a connect or name lookup that failed with `code`.
std::string connectFailureKind(const boost::system::error_code& code) {
  if (code == asio::error::connection_refused) return "refused";
  if (code == asio::error::timed_out) return "timeout";
  if (code.category() == asio::error::get_netdb_category() || code.category() == asio::error::get_addrinfo_category()) return "dns";
  return "unreachable";
}

// Connects to the first of `candidates` that answers (all at once with tcp-concurrent), leaving
// out what the relay guard refuses; `what` names the destination in a failure.
asio::awaitable<void> connectGuarded(tcp::socket& socket, const std::vector<tcp::endpoint>& candidates, const std::string& what) {
  try {
    std::vector<tcp::endpoint> endpoints;
    std::optional<std::string> why;
    for (const auto& candidate : candidates) {
      if (auto refusal = RelayGuard::instance().refusal(candidate)) why = std::move(refusal);
      else endpoints.push_back(candidate);
    }
    if (endpoints.empty() && why) throw DialError("connect to " + what + ": " + *why, "other");
    co_await connectMarked(socket, endpoints);
    socket.set_option(tcp::no_delay(true));
  } catch (const boost::system::system_error& e) {
    throw DialError("connect to " + what + ": " + e.code().message(), connectFailureKind(e.code()));
  }
}

}  // namespace

asio::awaitable<void> connectTo(tcp::socket& socket, const std::string& host, uint16_t port) {
  const std::string what = host + ":" + std::to_string(port);
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  std::vector<tcp::endpoint> candidates;
  if (!ec) {
    candidates.emplace_back(address, port);
  } else {
    try {
      tcp::resolver resolver(socket.get_executor());
      for (const auto& result : co_await resolver.async_resolve(host, std::to_string(port), asio::use_awaitable))
        candidates.push_back(result.endpoint());
    } catch (const boost::system::system_error& e) {
      throw DialError("connect to " + what + ": " + e.code().message(), connectFailureKind(e.code()));
    }
  }
  co_await connectGuarded(socket, candidates, what);
}

asio::awaitable<void> connectToAny(tcp::socket& socket, const std::vector<asio::ip::address>& addresses, uint16_t port) {
  std::vector<tcp::endpoint> candidates;
  std::string what;
  for (const auto& a : addresses) {
    candidates.emplace_back(a, port);
    what += (what.empty() ? "" : ", ") + (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(port);
  }
  co_await connectGuarded(socket, candidates, what);
}

asio::awaitable<SocksEndpoint> socks5Reply(tcp::socket& s, const ProxyDef& p) {
  std::array<uint8_t, 4> head{};
  co_await asio::async_read(s, asio::buffer(head), asio::use_awaitable);
  if (head[0] != 5) throw DialError("socks5 upstream " + p.name + " answered no SOCKS5");
  if (head[1] != 0) throw Socks5Refusal(head[1], "socks5 upstream " + p.name + " refused the request with reply " + std::to_string(head[1]));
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
    if (status[1] != 0) throw DialError("socks5 upstream " + p.name + " refused the credentials");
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

namespace {

// The CONNECT exchange, over `tls` when the proxy is reached over TLS.
asio::awaitable<void> httpConnect(tcp::socket& s, Stream* tls, const ProxyDef& p, const std::string& host, uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  const std::string authority = (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (!p.username.empty()) request += "Proxy-Authorization: Basic " + base64Encode(p.username + ":" + p.password) + "\r\n";
  request += "\r\n";
  if (tls) co_await tls->writeAll(asio::buffer(request));
  else co_await asio::async_write(s, asio::buffer(request), asio::use_awaitable);
  // Read byte by byte up to the blank line so no tunnelled byte is taken from the socket.
  std::string head;
  char c;
  while (head.size() < 16384 && (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)) {
    if (tls) co_await tls->readSome(asio::buffer(&c, 1));
    else co_await asio::async_read(s, asio::buffer(&c, 1), asio::use_awaitable);
    head += c;
  }
  if (head.size() < 12 || head.compare(0, 5, "HTTP/") != 0 || head[9] != '2')
    throw DialError("http upstream " + p.name + " refused the tunnel: " + head.substr(0, head.find('\r')));
}

}  // namespace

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

bool dialable(const ProxyDef& p, std::string* reason) {
  auto no = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  if (p.type == "socks5" || p.type == "trojan" || p.type == "http") return true;
  if (isV2(p)) return v2Dialable(p, reason);
  if (p.type == "ss") {
    if (!p.plugin.empty()) return no("shadowsocks plugin \"" + p.plugin + "\" of " + p.name + " is not supported");
    if (!aeadKind(p.cipher) && !ss2022Kind(p.cipher)) return no("shadowsocks cipher \"" + p.cipher + "\" of " + p.name + " is not supported");
    return true;
  }
  return no("unsupported kind \"" + p.type + "\" of proxy " + p.name);
}

asio::awaitable<std::unique_ptr<Stream>> dial(tcp::socket& socket, const ProxyDef* proxy, const std::string& host,
                                              uint16_t port) {
  if (!proxy) {
    co_await connectTo(socket, host, port);
    co_return nullptr;
  }
  std::string reason;
  if (!dialable(*proxy, &reason)) throw DialError(reason, "other");
  co_await connectTo(socket, proxy->server, proxy->port);
  std::unique_ptr<Stream> stream;
  try {
    if (proxy->type == "socks5") {
      co_await socks5Request(socket, *proxy, 0x01, host, port);
    } else if (proxy->type == "http") {
      if (proxy->tls) {
        auto tls = std::make_unique<TlsStream>(socket, TlsOptions{proxy->sni.empty() ? proxy->server : proxy->sni,
                                                                  proxy->skipCertVerify, proxy->alpn});
        co_await tls->handshake();
        stream = std::move(tls);
      }
      co_await httpConnect(socket, stream.get(), *proxy, host, port);
    } else if (isV2(*proxy)) {
      auto stack = std::make_unique<StreamStack>();
      stack->push(std::make_unique<SocketStream>(socket));
      co_await openV2(*stack, &socket, *proxy, 0x01, host, port);
      stream = std::move(stack);
    } else if (proxy->type == "ss") {
      std::unique_ptr<ShadowsocksStream> ss;
      if (const auto kind2022 = ss2022Kind(proxy->cipher)) {
        ss = std::make_unique<ShadowsocksStream>(socket, *kind2022, ss2022Key(*kind2022, proxy->password), SsEdition::aead2022);
      } else {
        const AeadKind kind = *aeadKind(proxy->cipher);
        ss = std::make_unique<ShadowsocksStream>(socket, kind, aeadMasterKey(kind, proxy->password));
      }
      // The destination goes first, alone, so a server that speaks first is heard at once.
      const std::string target = socksAddress(host, port);
      co_await ss->request(target);
      stream = std::move(ss);
    } else {
      auto stack = std::make_unique<StreamStack>();
      stack->push(std::make_unique<SocketStream>(socket));
      co_await openTrojan(*stack, *proxy, 0x01, host, port);
      stream = std::move(stack);
    }
  } catch (const boost::system::system_error& e) {
    throw DialError(proxy->type + " upstream " + proxy->name + ": " + e.code().message());
  } catch (const std::invalid_argument& e) {
    throw DialError(proxy->type + " upstream " + proxy->name + ": " + e.what());
  }
  co_return stream;
}

}  // namespace ovplat::core

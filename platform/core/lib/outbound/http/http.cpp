// HTTP upstreams: a CONNECT tunnel, over TLS when the proxy says "tls", with Basic
// credentials; share links http:// and https://.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "platform/core/lib/base64.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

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
    throw DialError("http upstream " + p.name + " refused the tunnel: " + head.substr(0, head.find('\r')),
                    head.compare(9, 3, "407") == 0 ? DialCause::badId : DialCause::upstreamRefused);
}

asio::awaitable<std::unique_ptr<Stream>> dialHttp(tcp::socket& socket, const ProxyDef& proxy, const std::string& host, uint16_t port) {
  std::unique_ptr<Stream> stream;
  if (proxy.tls) {
    auto tls = std::make_unique<TlsStream>(socket, TlsOptions{proxy.sni.empty() ? proxy.server : proxy.sni, proxy.skipCertVerify, proxy.alpn});
    co_await tls->handshake();
    stream = std::move(tls);
  }
  co_await httpConnect(socket, stream.get(), proxy, host, port);
  co_return std::move(stream);
}

}  // namespace

extern const UpstreamKind kHttpKind{
    .name = "http",
    .shownName = "Http",
    .checkEntry = needServer,
    .dial = dialHttp,
    .schemes = {"http", "https"},
    .readLink = [](const links::Uri& u) { return links::decodeCredentials(u, "http"); },
    .writeLink = [](const Json& proxy) { return links::encodeCredentials(proxy, proxy.value("tls", false) ? "https" : "http"); },
};

}  // namespace ovplat::core

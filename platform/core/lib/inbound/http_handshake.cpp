#include "platform/core/lib/inbound/http_handshake.h"

// First: it includes what Boost.Asio 1.74's coroutines need before they are seen.
#include "platform/core/lib/inbound/mixed_session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <charconv>

#include "platform/core/lib/inbound/http_head.h"
#include "platform/core/lib/outbound/outbound.h"

namespace ovplat::core::mixed {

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

std::string authorityText(const std::string& host, uint16_t port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

asio::awaitable<void> Session::forwardAnswerHead() {
  std::string data, out;
  size_t end = 0, at = 0, n = 0;
  bool interim = true;
  while (interim) {
    while ((end = data.find("\r\n\r\n", at > 3 ? at - 3 : 0)) == std::string::npos) {
      if (data.size() > kMaxHeader) {  // not an answer head: passed on as it is
        co_await asio::async_write(conn->client, asio::buffer(data), asio::use_awaitable);
        tracker.countDown(*conn, data.size());
        co_return;
      }
      at = data.size();
      data.resize(at + 4096);
      n = co_await readRemote(asio::buffer(data.data() + at, 4096));
      data.resize(at + n);
    }
    const std::string_view head = std::string_view(data).substr(0, end + 2);
    if (head.substr(0, 5) != "HTTP/") break;
    const size_t sp = head.find(' ');
    interim = sp != std::string_view::npos && head.substr(sp + 1, 1) == "1" && head.substr(sp + 1, 3) != "101";
    out.clear();
    if (interim) {
      out = data.substr(0, end + 4);
    } else {
      for (size_t pos = 0; pos < head.size();) {
        const size_t next = head.find("\r\n", pos);
        const std::string_view line = head.substr(pos, next - pos);
        const std::string name = pos == 0 ? std::string() : lowerCopy(line.substr(0, line.find(':')));
        pos = next + 2;
        if (name == "connection" || name == "keep-alive" || name == "proxy-connection") continue;
        out.append(line).append("\r\n");
      }
      out += "Connection: close\r\n\r\n";
    }
    co_await asio::async_write(conn->client, asio::buffer(out), asio::use_awaitable);
    tracker.countDown(*conn, end + 4);
    data.erase(0, end + 4);
    at = 0;
  }
  if (!data.empty()) {
    co_await asio::async_write(conn->client, asio::buffer(data), asio::use_awaitable);
    tracker.countDown(*conn, data.size());
  }
}

asio::awaitable<void> Session::respond(std::string_view status, std::string_view extra) {
  std::string text = "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(extra) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
  co_await asio::async_write(conn->client, asio::buffer(text), asio::use_awaitable);
}

asio::awaitable<bool> Session::openForHttp(const std::string& host, uint16_t port) {
  const bool opened = co_await open(host, port);
  if (opened) co_return true;
  co_await respond(conn->chains.front() == "DIRECT" || conn->proxied ? "502 Bad Gateway" : "403 Forbidden");
  co_return false;
}

Session::HttpAsk Session::readAsk(std::string_view head) const {
  HttpAsk ask;
  std::string error;
  const std::optional<RequestHead> parsed = parseRequestHead(head, error);
  if (!parsed) {
    if (log.enabled(LogLevel::info)) log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " sent a malformed request: " + error);
    ask.refusal = "400 Bad Request";
    return ask;
  }
  ask.method = parsed->method;
  if (const auto value = parsed->header("proxy-authorization")) {
    if (lowerCopy(std::string_view(*value).substr(0, 6)) == "basic ") {
      const std::string credentials = base64Decode(std::string_view(*value).substr(6));
      const size_t colon = credentials.find(':');
      if (colon != std::string::npos) {
        ask.hasCredentials = true;
        ask.user = credentials.substr(0, colon);
        ask.password = credentials.substr(colon + 1);
      }
    }
  }
  const std::string_view target = parsed->target;
  if (ask.method == "CONNECT") {
    if (!splitAuthority(target, 443, ask.host, ask.port) || !validHostName(ask.host)) ask.refusal = "400 Bad Request";
    return ask;
  }
  constexpr std::string_view scheme = "http://";
  if (lowerCopy(target.substr(0, scheme.size())) != scheme) {
    ask.refusal = "400 Bad Request";
    return ask;
  }
  const std::string_view rest = target.substr(scheme.size());
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (!splitAuthority(authority, 80, ask.host, ask.port) || !validHostName(ask.host)) {
    ask.refusal = "400 Bad Request";
    return ask;
  }
  // One request per connection: the origin sees origin-form and closes after answering, so a
  // later request on this connection can never reach a host the rules did not choose.
  ask.request = ask.method + " " + path + " " + parsed->version + "\r\n";
  for (const auto& [name, value] : parsed->headers) {
    const std::string lower = lowerCopy(name);
    if (lower == "proxy-authorization" || lower == "proxy-connection" || lower == "connection" || lower == "keep-alive") continue;
    ask.request.append(name).append(": ").append(value).append("\r\n");
  }
  ask.request += "Connection: close\r\n\r\n";
  return ask;
}

asio::awaitable<void> Session::http(char first) {
  std::string data(1, first);
  size_t end = 0, at = 0, n = 0;
  // Searched from where the last read began: a client sending a byte at a time costs no more.
  while ((end = data.find("\r\n\r\n", at > 3 ? at - 3 : 0)) == std::string::npos) {
    if (data.size() > kMaxHeader) {
      handshakeDone();
      co_await respond("431 Request Header Fields Too Large");
      co_return;
    }
    at = data.size();
    data.resize(at + 4096);
    n = co_await conn->client.async_read_some(asio::buffer(data.data() + at, 4096), asio::use_awaitable);
    data.resize(at + n);
  }
  handshakeDone();
  std::string early = data.substr(end + 4);
  HttpAsk ask = readAsk(std::string_view(data).substr(0, end + 2));
  std::string().swap(data);
  if (!ask.refusal.empty()) {
    co_await respond(ask.refusal);
    co_return;
  }
  if (!router.config().authentication.empty()) {
    bool ok = false;
    if (ask.hasCredentials) ok = co_await authorized(ask.user, ask.password);
    if (!ok) {
      log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " gave no valid proxy credentials");
      co_await respond("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
      co_return;
    }
  }
  ask.password.clear();
  const std::string host = std::move(ask.host);
  const uint16_t port = ask.port;
  if (ask.method == "CONNECT") {
    conn->type = "HTTPS";
    if (early.empty() && sniffing(host, port)) {
      const std::string granted = "HTTP/1.1 200 Connection established\r\n\r\n";
      co_await asio::async_write(conn->client, asio::buffer(granted), asio::use_awaitable);
      const std::string to = co_await sniffed(host, port, early);
      const bool reached = co_await open(to, port);
      if (reached) plan = Plan{to, port, std::move(early), false, true};
      co_return;
    }
    const bool opened = co_await openForHttp(host, port);
    if (!opened) co_return;
    const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    co_await asio::async_write(conn->client, asio::buffer(ok), asio::use_awaitable);
    plan = Plan{host, port, std::move(early), false, true};
    co_return;
  }
  conn->type = "HTTP";
  const bool opened = co_await openForHttp(host, port);
  if (!opened) co_return;
  plan = Plan{host, port, std::move(ask.request) + early, true, false};
}
}  // namespace ovplat::core::mixed

#include "platform/core/lib/mitm/interceptor.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <charconv>
#include <regex>

#include "platform/core/lib/outbound.h"
#include "platform/core/lib/tls_stream.h"

namespace ovplat::core {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kChunk = 64 * 1024;

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool sameName(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

// A message that cannot be carried on: the client gets `status` when it is not 0.
struct HttpFault : std::runtime_error {
  int status;
  HttpFault(int s, const std::string& what) : std::runtime_error(what), status(s) {}
};

// The client's side: TLS ended here with the leaf for the host it asked for.
class TlsServerStream : public Stream {
public:
  TlsServerStream(tcp::socket& socket, const std::shared_ptr<SSL_CTX>& context)
      : _keep(context), _context((SSL_CTX_up_ref(context.get()), context.get())), _tls(socket, _context) {}

  asio::awaitable<void> handshake() {
    boost::system::error_code ec;
    co_await _tls.async_handshake(ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) throw HttpFault(0, "the client's TLS handshake failed: " + ec.message());
  }
  asio::awaitable<size_t> readSome(asio::mutable_buffer into) override {
    boost::system::error_code ec;
    const size_t n = co_await _tls.async_read_some(into, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == ssl::error::stream_truncated) throw boost::system::system_error(asio::error::eof);
    if (ec) throw boost::system::system_error(ec);
    co_return n;
  }
  asio::awaitable<void> writeAll(asio::const_buffer bytes) override { co_await asio::async_write(_tls, bytes, asio::use_awaitable); }
  void shutdownSend() override {
    boost::system::error_code ignored;
    _tls.next_layer().shutdown(tcp::socket::shutdown_send, ignored);
  }

private:
  std::shared_ptr<SSL_CTX> _keep;
  ssl::context _context;
  ssl::stream<tcp::socket&> _tls;
};

// Reads a stream through a buffer: heads, chunk lines and body bytes.
class Reader {
public:
  Stream* stream = nullptr;
  std::string buffer;

  // False at the stream's end.
  asio::awaitable<bool> more() {
    char bytes[16 * 1024];
    size_t n = 0;
    try {
      n = co_await stream->readSome(asio::buffer(bytes));
    } catch (const boost::system::system_error& e) {
      if (e.code() == asio::error::eof) co_return false;
      throw;
    }
    buffer.append(bytes, n);
    co_return true;
  }

  // Up to and including the blank line; none when the stream ended before a byte of it.
  asio::awaitable<std::optional<std::string>> head() {
    size_t end = 0;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead) throw HttpFault(431, "the head is too large");
      const bool got = co_await more();
      if (!got) {
        if (buffer.empty()) co_return std::nullopt;
        throw HttpFault(400, "the stream ended inside a head");
      }
    }
    std::string out = buffer.substr(0, end + 4);
    buffer.erase(0, end + 4);
    co_return out;
  }

  asio::awaitable<std::string> line() {
    size_t end = 0;
    while ((end = buffer.find("\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead) throw HttpFault(400, "a chunk line is too long");
      const bool got = co_await more();
      if (!got) throw HttpFault(502, "the stream ended inside a chunked body");
    }
    std::string out = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    co_return out;
  }

  // At most `max` bytes; empty only at the stream's end.
  asio::awaitable<std::string> some(size_t max) {
    if (buffer.empty()) {
      const bool got = co_await more();
      if (!got) co_return std::string();
    }
    const size_t n = std::min(max, buffer.size());
    std::string out = buffer.substr(0, n);
    buffer.erase(0, n);
    co_return out;
  }
};

struct Message {
  std::string first;  // request or status line
  HeaderList headers;
};

Message parseHead(const std::string& head, int faultStatus) {
  Message m;
  size_t pos = head.find("\r\n");
  m.first = head.substr(0, pos);
  pos += 2;
  while (pos + 2 <= head.size()) {
    const size_t next = head.find("\r\n", pos);
    if (next == pos) break;
    const std::string_view line = std::string_view(head).substr(pos, next - pos);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) throw HttpFault(faultStatus, "a malformed header line");
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    m.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    pos = next + 2;
  }
  return m;
}

std::string headText(const Message& m) {
  std::string out = m.first + "\r\n";
  for (const auto& [name, value] : m.headers) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

void removeHeader(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
}

bool hasToken(const HeaderList& headers, std::string_view name, std::string_view token) {
  for (const auto& [n, v] : headers)
    if (sameName(n, name) && lower(v).find(token) != std::string::npos) return true;
  return false;
}

enum class Framing { none, length, chunked, close };

struct Body {
  Framing framing = Framing::none;
  uint64_t length = 0;
};

Body requestBody(const HeaderList& headers) {
  if (hasToken(headers, "transfer-encoding", "chunked")) return {Framing::chunked, 0};
  const std::string length = headerValue(headers, "content-length");
  if (length.empty()) return {};
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
  if (ec != std::errc() || end != length.data() + length.size()) throw HttpFault(400, "a bad Content-Length");
  return {Framing::length, n};
}

Body responseBody(const std::string& method, int status, const HeaderList& headers) {
  if (method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200)) return {};
  if (hasToken(headers, "transfer-encoding", "chunked")) return {Framing::chunked, 0};
  if (!headerValue(headers, "content-length").empty()) {
    Body b = requestBody(headers);
    return b;
  }
  return {Framing::close, 0};
}

// Bodies the core answers itself for the reject actions.
struct LocalAnswer {
  int status = 200;
  std::string reason = "OK", type, body, location;
};

LocalAnswer rejectAnswer(const std::string& action) {
  if (action == "reject") return {404, "Not Found", "", "", ""};
  if (action == "reject-img") {
    static const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                                 "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
    return {200, "OK", "image/gif", gif, ""};
  }
  if (action == "reject-dict") return {200, "OK", "application/json", "{}", ""};
  if (action == "reject-array") return {200, "OK", "application/json", "[]", ""};
  return {200, "OK", "", "", ""};  // reject-200
}

std::string fingerprintKey(std::string s) {
  std::erase(s, ':');
  return lower(s);
}

class Interception : public std::enable_shared_from_this<Interception> {
public:
  Interception(std::shared_ptr<Connection> c, Tracker& t, std::shared_ptr<const MitmConfig> cfg, CaptureStore& store,
               const CoreLog& log, std::string host, uint16_t port)
      : conn(std::move(c)), tracker(t), config(std::move(cfg)), capture(store), log(log), host(std::move(host)), port(port) {}

  std::shared_ptr<Connection> conn;
  Tracker& tracker;
  std::shared_ptr<const MitmConfig> config;  // as when the connection began
  CaptureStore& capture;
  const CoreLog& log;
  std::string host;
  uint16_t port;
  std::unique_ptr<TlsServerStream> client;
  std::unique_ptr<TlsStream> upstream;
  Reader fromClient, fromServer;
  std::string upstreamFailure;

  std::string authority() const {
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port == 443 ? h : h + ":" + std::to_string(port);
  }

  asio::awaitable<void> toClient(std::string_view bytes) {
    co_await client->writeAll(asio::buffer(bytes.data(), bytes.size()));
    tracker.countDown(*conn, bytes.size());
  }

  asio::awaitable<void> toServer(std::string_view bytes) {
    co_await upstream->writeAll(asio::buffer(bytes.data(), bytes.size()));
    tracker.countUp(*conn, bytes.size());
  }

  // The server's TLS, opened at the first request that goes there. False when it failed; the
  // reason is kept for every later request.
  asio::awaitable<bool> openUpstream() {
    if (upstream) co_return true;
    if (!upstreamFailure.empty()) co_return false;
    TlsOptions options;
    options.serverName = host;
    options.skipVerify = config->skipsVerify(host);
    options.alpn = {"http/1.1"};
    auto tls = std::make_unique<TlsStream>(conn->remote, options);
    try {
      co_await tls->handshake();
    } catch (const DialError& e) {
      upstreamFailure = e.what();
    }
    if (!upstreamFailure.empty()) {
      log.warning("[MITM] " + authority() + ": " + upstreamFailure);
      co_return false;
    }
    upstream = std::move(tls);
    fromServer.stream = upstream.get();
    co_return true;
  }

  // Copies one body from `from` to `to` (none: read and dropped), capturing it; the bytes
  // carried.
  asio::awaitable<int64_t> copyBody(Reader& from, bool toServerSide, bool forward, Body body, CapturedExchange* ex,
                                    bool response) {
    int64_t carried = 0;
    std::string piece, framed;
    if (body.framing == Framing::length || body.framing == Framing::close) {
      uint64_t left = body.length;
      while (body.framing == Framing::close || left > 0) {
        piece = co_await from.some(body.framing == Framing::close ? kChunk : size_t(std::min<uint64_t>(left, kChunk)));
        if (piece.empty()) {
          if (body.framing == Framing::close) break;
          throw HttpFault(502, "the stream ended inside a body");
        }
        left -= piece.size();
        carried += int64_t(piece.size());
        if (ex) capture.addBody(*ex, response, piece);
        if (forward && toServerSide) co_await toServer(piece);
        else if (forward) co_await toClient(piece);
      }
      co_return carried;
    }
    if (body.framing != Framing::chunked) co_return 0;
    while (true) {
      const std::string sizeLine = co_await from.line();
      const std::string sizeText = sizeLine.substr(0, sizeLine.find(';'));
      uint64_t size = 0;
      const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
      if (sizeText.empty() || ec != std::errc()) throw HttpFault(400, "a malformed chunk size");
      if (size == 0) {
        // Trailers are read and dropped; the chunked body ends with a blank line.
        while (true) {
          const std::string trailer = co_await from.line();
          if (trailer.empty()) break;
        }
        if (forward && toServerSide) co_await toServer("0\r\n\r\n");
        else if (forward) co_await toClient("0\r\n\r\n");
        co_return carried;
      }
      uint64_t left = size;
      while (left > 0) {
        piece = co_await from.some(size_t(std::min<uint64_t>(left, kChunk)));
        if (piece.empty()) throw HttpFault(502, "the stream ended inside a chunk");
        left -= piece.size();
        carried += int64_t(piece.size());
        if (ex) capture.addBody(*ex, response, piece);
        if (forward) {
          char hex[20];
          const auto r = std::to_chars(hex, hex + sizeof hex, piece.size(), 16);
          framed.assign(hex, r.ptr);
          framed += "\r\n";
          framed += piece;
          framed += "\r\n";
          if (toServerSide) co_await toServer(framed);
          else co_await toClient(framed);
        }
      }
      const std::string crlf = co_await from.line();
      if (!crlf.empty()) throw HttpFault(400, "a chunk is longer than its size");
    }
  }

  void applyHeaderRewrites(bool response, const std::string& url, const std::string& head, HeaderList& headers,
                           CapturedExchange* ex, bool& changed) {
    for (const auto& r : config->headerRewrites) {
      if (r.response != response || !std::regex_search(url, r.url)) continue;
      if (r.head && !std::regex_search(head, *r.head)) continue;
      const HeaderList before = headers;
      if (r.action == "header-add") {
        headers.emplace_back(r.args[0], r.args[1]);
      } else if (r.action == "header-del") {
        removeHeader(headers, r.args[0]);
      } else if (r.action == "header-replace") {
        for (auto& [n, v] : headers)
          if (sameName(n, r.args[0])) v = r.args[1];
      } else if (r.action == "header-replace-regex") {
        const std::regex re(r.args[1]);
        for (auto& [n, v] : headers)
          if (sameName(n, r.args[0])) v = std::regex_replace(v, re, r.args[2]);
      } else if (r.action == "header-text-replace") {
        const std::regex re(r.args[0]);
        for (auto& [n, v] : headers) {
          const std::string joined = std::regex_replace(n + ": " + v, re, r.args[1]);
          const size_t colon = joined.find(':');
          if (colon == std::string::npos) continue;
          n = joined.substr(0, colon);
          v = joined.substr(colon + 1);
          while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        }
        std::erase_if(headers, [](const auto& h) { return h.first.empty(); });
      }
      if (headers == before) continue;
      changed = true;
      std::string detail = r.action;
      for (const auto& a : r.args) detail += " " + a;
      if (ex) ex->actions.push_back({"header-rewrite", response ? "response" : "request", detail, ""});
    }
  }

  asio::awaitable<void> answerLocally(const LocalAnswer& a, bool keepAlive) {
    std::string text = "HTTP/1.1 " + std::to_string(a.status) + " " + a.reason + "\r\n";
    if (!a.location.empty()) text += "Location: " + a.location + "\r\n";
    if (!a.type.empty()) text += "Content-Type: " + a.type + "\r\n";
    text += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    if (!keepAlive) text += "Connection: close\r\n";
    text += "\r\n" + a.body;
    co_await toClient(text);
  }

  // One request and its answer. False when the connection ends after it.
  asio::awaitable<bool> exchangeOnce(std::shared_ptr<CapturedExchange>& ex) {
    const std::optional<std::string> head = co_await fromClient.head();
    if (!head) co_return false;
    Message request = parseHead(*head, 400);
    const size_t sp1 = request.first.find(' '), sp2 = request.first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) throw HttpFault(400, "a malformed request line");
    const std::string method = request.first.substr(0, sp1);
    std::string target = request.first.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = request.first.substr(sp2 + 1);
    if (method == "CONNECT" || (version != "HTTP/1.1" && version != "HTTP/1.0")) throw HttpFault(400, "a request this connection cannot carry");
    // Origin form: the URL is the host the client tunnelled to; an absolute form keeps its own.
    std::string url = target.rfind("https://", 0) == 0 ? target : "https://" + authority() + target;
    if (target.rfind("https://", 0) == 0) {
      const size_t slash = target.find('/', 8);
      target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    const bool clientKeepAlive = version == "HTTP/1.1" ? !hasToken(request.headers, "connection", "close")
                                                       : hasToken(request.headers, "connection", "keep-alive");
    ex = capture.begin();
    if (ex) {
      ex->method = method;
      ex->url = ex->originalUrl = url;
      ex->host = host;
      ex->path = target;
      ex->proto = version;
      ex->connectionId = conn->id;
      ex->rule = conn->rule;
      ex->rulePayload = conn->rulePayload;
      ex->chains = conn->chains;
      if (conn->process) {
        ex->process = conn->process->name;
        ex->processPath = conn->process->path;
        if (conn->process->uid) ex->uid = int64_t(*conn->process->uid);
      }
    }
    const Body reqBody = requestBody(request.headers);

    // The first URL rewrite whose patterns match decides.
    std::optional<LocalAnswer> local;
    bool rewritten = false;
    for (const auto& r : config->urlRewrites) {
      if (!std::regex_search(url, r.url) || (r.head && !std::regex_search(*head, *r.head))) continue;
      if (r.action == "302" || r.action == "307") {
        const std::string to = std::regex_replace(url, r.url, r.replacement, std::regex_constants::format_first_only);
        local = LocalAnswer{r.action == "302" ? 302 : 307, r.action == "302" ? "Found" : "Temporary Redirect", "", "", to};
        if (ex) {
          ex->answer = "redirect";
          ex->actions.push_back({"url-rewrite", "request", r.action + " " + to, ""});
        }
      } else {
        local = rejectAnswer(r.action);
        if (ex) {
          ex->answer = "reject";
          ex->actions.push_back({"url-rewrite", "request", r.action, ""});
        }
      }
      break;
    }
    applyHeaderRewrites(false, url, *head, request.headers, ex.get(), rewritten);
    if (ex) {
      ex->requestHeader = request.headers;
      capture.changed(*ex);
    }

    if (local) {
      if (ex) ex->requestSize = co_await copyBody(fromClient, true, false, reqBody, ex.get(), false);
      else co_await copyBody(fromClient, true, false, reqBody, nullptr, false);
      co_await answerLocally(*local, clientKeepAlive);
      if (ex) {
        ex->status = local->status;
        ex->reason = local->reason;
        ex->responseHeader = {{"Content-Length", std::to_string(local->body.size())}};
        if (!local->type.empty()) ex->responseHeader.emplace_back("Content-Type", local->type);
        if (!local->location.empty()) ex->responseHeader.emplace_back("Location", local->location);
        capture.addBody(*ex, true, local->body);
        ex->responseSize = int64_t(local->body.size());
        capture.finish(*ex);
      }
      co_return clientKeepAlive;
    }

    const bool opened = co_await openUpstream();
    if (!opened) {
      if (ex) capture.finish(*ex, upstreamFailure);
      LocalAnswer failure{502, "Bad Gateway", "text/plain", upstreamFailure + "\n", ""};
      co_await answerLocally(failure, false);
      co_return false;
    }
    request.first = method + " " + target + " " + version;
    co_await toServer(headText(request));
    const int64_t sent = co_await copyBody(fromClient, true, true, reqBody, ex.get(), false);
    if (ex) ex->requestSize = sent;

    // Interim answers (100 Continue) go to the client as they come.
    Message response;
    int status = 0;
    while (true) {
      const std::optional<std::string> answerHead = co_await fromServer.head();
      if (!answerHead) throw HttpFault(502, "the server closed the connection without an answer");
      response = parseHead(*answerHead, 502);
      const std::string& line = response.first;
      if (line.size() < 12 || line.rfind("HTTP/1.", 0) != 0) throw HttpFault(502, "the server's answer is not HTTP/1.x");
      status = std::atoi(line.substr(9, 3).c_str());
      if (status < 100 || status > 999) throw HttpFault(502, "the server's status is malformed");
      if (status >= 200 || status == 101) break;
      co_await toClient(*answerHead);
    }
    if (ex) {
      ex->ttfb = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ex->startClock).count();
      ex->status = status;
      ex->reason = response.first.size() > 13 ? response.first.substr(13) : "";
    }
    const Body resBody = responseBody(method, status, response.headers);
    applyHeaderRewrites(true, url, *head, response.headers, ex.get(), rewritten);
    if (ex) {
      ex->responseHeader = response.headers;
      capture.changed(*ex);
    }
    co_await toClient(headText(response));
    const int64_t received = co_await copyBody(fromServer, false, true, resBody, ex.get(), true);
    if (ex) {
      ex->responseSize = received;
      capture.finish(*ex);
    }
    if (status == 101) {
      co_await relayRaw();
      co_return false;
    }
    const bool serverKeepAlive = resBody.framing != Framing::close && !hasToken(response.headers, "connection", "close");
    co_return clientKeepAlive && serverKeepAlive;
  }

  // After a protocol switch (WebSocket) the bytes go as they are, both ways.
  asio::awaitable<void> relayRaw() {
    auto self = shared_from_this();
    asio::co_spawn(
        conn->client.get_executor(),
        [self]() -> asio::awaitable<void> {
          std::string piece;
          try {
            while (true) {
              piece = co_await self->fromClient.some(kChunk);
              if (piece.empty()) break;
              co_await self->toServer(piece);
            }
          } catch (const std::exception&) {
          }
          self->conn->close();
        },
        asio::detached);
    std::string piece;
    try {
      while (true) {
        piece = co_await fromServer.some(kChunk);
        if (piece.empty()) break;
        co_await toClient(piece);
      }
    } catch (const std::exception&) {
    }
    conn->close();
  }

  asio::awaitable<void> serve(std::shared_ptr<SSL_CTX> context) {
    auto self = shared_from_this();
    client = std::make_unique<TlsServerStream>(conn->client, context);
    fromClient.stream = client.get();
    std::shared_ptr<CapturedExchange> ex;
    std::string failure;
    int status = 0;
    bool keepAlive = true;
    try {
      co_await client->handshake();
      while (keepAlive) {
        ex.reset();
        keepAlive = co_await exchangeOnce(ex);
      }
    } catch (const HttpFault& e) {
      failure = e.what();
      status = e.status;
    } catch (const boost::system::system_error& e) {
      failure = e.code().message();
    } catch (const std::regex_error& e) {
      failure = std::string("a rewrite pattern failed: ") + e.what();
      status = 502;
    }
    if (failure.empty()) co_return;
    if (ex && ex->pending) capture.finish(*ex, failure);
    if (log.enabled(LogLevel::debug)) log.debug("[MITM] " + authority() + ": " + failure);
    if (status != 0 && client) {
      // Best effort: the client may be gone.
      try {
        co_await answerLocally(LocalAnswer{status, status == 400 ? "Bad Request" : status == 431 ? "Request Header Fields Too Large" : "Bad Gateway",
                                           "text/plain", failure + "\n", ""},
                               false);
      } catch (const std::exception&) {
      }
    }
  }
};

}  // namespace

void MitmEngine::setHomeDir(const std::string& homeDir) {
  const std::string folder = homeDir.empty() ? std::string() : homeDir + "/mitm";
  if (folder == _folder) return;
  _authority.reset();
  _folder = folder;
}

void MitmEngine::configure(const MitmConfig& config) {
  _config = std::make_shared<const MitmConfig>(config);
  _warnedUntrusted = false;
  for (const auto& line : config.ignored) _log.warning("[MITM] " + line);
  _capture.configure(config.limits, config.enable && config.decryptTls);
}

CertificateAuthority& MitmEngine::authority() {
  if (!_authority) {
    if (_folder.empty()) throw CertificateError("the core has no home folder for its interception authority");
    _authority = std::make_unique<CertificateAuthority>(_folder);
  }
  return *_authority;
}

bool MitmEngine::intercepts(const std::string& host, uint16_t port) {
  if (!_config->intercepts(host, port)) return false;
  std::string ours;
  try {
    ours = authority().fingerprint();
  } catch (const CertificateError& e) {
    _log.error("[MITM] " + std::string(e.what()));
    return false;
  }
  // The root the user trusts must be ours, or nothing they see would check.
  if (!_config->caFingerprint.empty() && fingerprintKey(_config->caFingerprint) != fingerprintKey(ours)) {
    if (!_warnedUntrusted) _log.warning("[MITM] the trusted root is not the core's own: nothing is decrypted");
    _warnedUntrusted = true;
    return false;
  }
  return true;
}

bool MitmEngine::blocksQuic(const std::string& host, uint16_t port) {
  return port == 443 && _config->autoQuicBlock && _config->intercepts(host, port);
}

asio::awaitable<void> MitmEngine::intercept(std::shared_ptr<Connection> conn, Tracker& tracker, std::string host, uint16_t port) {
  std::shared_ptr<SSL_CTX> context;
  std::string failure;
  try {
    context = authority().serverContext(host, size_t(std::max<int64_t>(_config->limits.certificateCache, 1)), {"http/1.1"});
  } catch (const CertificateError& e) {
    failure = e.what();
  }
  if (!context) {
    _log.error("[MITM] " + failure);
    co_return;
  }
  auto session = std::make_shared<Interception>(std::move(conn), tracker, _config, _capture, _log, std::move(host), port);
  co_await session->serve(std::move(context));
}

Json MitmEngine::handle(const std::string& method, const Json& args) {
  auto id = [&]() -> int64_t {
    if (!args.is_object() || !args.contains("id") || !args["id"].is_number())
      throw MethodError{std::string(kInvalidArguments), "\"id\" must be a number", nullptr};
    return args["id"].get<int64_t>();
  };
  if (method == "mitm.query") return _capture.query(args);
  if (method == "mitm.exchange") return _capture.exchange(id());
  if (method == "mitm.body") {
    const bool response = args.is_object() && args.value("response", false);
    return _capture.body(id(), response);
  }
  // mitm.certificate
  if (_folder.empty()) throw MethodError{"not_initialized", "mitm.certificate before core.init", nullptr};
  try {
    CertificateAuthority& ca = authority();
    std::string pem;
    if (FILE* f = std::fopen(ca.certificatePath().c_str(), "rb")) {
      char bytes[4096];
      size_t n;
      while ((n = std::fread(bytes, 1, sizeof bytes, f)) > 0) pem.append(bytes, n);
      std::fclose(f);
    }
    return {{"certificate", pem}, {"path", ca.certificatePath()}, {"fingerprint", ca.fingerprint()}};
  } catch (const CertificateError& e) {
    throw MethodError{"certificate_failed", e.what(), nullptr};
  }
}

}  // namespace ovplat::core

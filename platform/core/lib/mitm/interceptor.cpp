#include "platform/core/lib/mitm/interceptor.h"
#include "platform/core/lib/ascii_text.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <charconv>

#include "platform/core/lib/http_get.h"
#include "platform/core/lib/mitm/h2_client.h"
#include "platform/core/lib/mitm/h2_server.h"
#include "platform/core/lib/mitm/http1_codec.h"
#include "platform/core/lib/mitm/json_program.h"
#include "platform/core/lib/mitm/off_loop.h"
#include "platform/core/lib/mitm/regex_calls.h"
#include "platform/core/lib/mitm/script_engine.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"

namespace ovplat::core {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;

namespace {

using namespace http1;

// HTTP/1.1 connections to one server that the streams of one HTTP/2 client may hold at once.
constexpr size_t kServerLinks = 6;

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
  // The protocol the client and the core agreed on ("h2", "http/1.1"), empty when none.
  std::string alpn() {
    const unsigned char* name = nullptr;
    unsigned length = 0;
    SSL_get0_alpn_selected(_tls.native_handle(), &name, &length);
    return name ? std::string(reinterpret_cast<const char*>(name), length) : std::string();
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

const std::string& tinyGif() {
  static const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                               "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
  return gif;
}

// Bodies the core answers itself: the reject actions, map-local lines and scripts.
struct LocalAnswer {
  int status = 200;
  std::string reason = "OK", type, body, location;
  HeaderList headers;  // more headers, after the ones above
};

LocalAnswer rejectAnswer(const std::string& action) {
  if (action == "reject") return {404, "Not Found", "", "", "", {}};
  if (action == "reject-img") return {200, "OK", "image/gif", tinyGif(), "", {}};
  if (action == "reject-dict") return {200, "OK", "application/json", "{}", "", {}};
  if (action == "reject-array") return {200, "OK", "application/json", "[]", "", {}};
  return {200, "OK", "", "", "", {}};  // reject-200
}

std::string fingerprintKey(std::string s) {
  std::erase(s, ':');
  return lowerCopy(s);
}

bool headsMatch(const HeadConditions& c, const std::string& requestHead, const std::string* responseHead) {
  if (c.request && !regexFinds(requestHead, *c.request)) return false;
  if (c.response && (!responseHead || !regexFinds(*responseHead, *c.response))) return false;
  return true;
}

// One request as either front end hands it over: HTTP/1.1 from the client's bytes, or an
// HTTP/2 stream turned into the HTTP/1.1 request that goes to the server.
struct Request {
  std::string method, target, version = "HTTP/1.1", url;
  HeaderList headers;
  std::string head;  // as received, for the head patterns
  bool keepAlive = true;
  std::optional<std::string> whole;  // the whole body (HTTP/2); the client's reader otherwise
  BodyCursor cursor;
};

// The client's side of an answer: HTTP/1.1 bytes, or one HTTP/2 stream.
struct ClientSide {
  H2Server* h2 = nullptr;
  int32_t stream = 0;
};

// One HTTP/1.1 connection to the server: the tunnel's own socket, or one more dialled the
// same way. One exchange at a time holds it.
struct ServerLink {
  std::unique_ptr<tcp::socket> own;  // null for the tunnel's socket
  std::unique_ptr<TlsStream> tls;
  Reader reader;
  bool busy = false;
  bool closed = false;  // ended by the server, or in an unknown state after a failure
};

// Where one exchange meets the server: a connection it holds until its answer is carried, or
// a stream of the server's HTTP/2 connection.
struct Leg {
  ServerLink* link = nullptr;
  int32_t stream = 0;  // HTTP/2 once the request is sent
  std::unique_ptr<Stream> body;  // that stream's answer body, read through `reader`
  Reader reader;
  std::string failure;  // why no connection could be had
  bool clean = false;  // the exchange completed: a connection can carry the next one

  Reader& from() { return link ? link->reader : reader; }
};

// Runs one script on the script threads with its source read from the stored resources; its
// console lines and its failure go to the log. A script that fails changes nothing.
asio::awaitable<ScriptOutput> runLogged(asio::thread_pool& pool, const ScriptRule& s, ScriptInput input, const std::string& resources,
                                        const MitmLimits& limits, const CoreLog& log) {
  ScriptOutput out;
  std::string why;
  auto source = readModuleResource(resources, s.path, size_t(std::max<int64_t>(limits.bodyBuffer, 1)), why);
  if (!source) {
    out.error = why;
  } else {
    input.source = std::move(*source);
    input.name = s.name;
    input.response = s.response;
    input.argument = s.argument;
    input.argumentJson = s.argumentJson;
    input.binaryBody = s.binaryBody;
    input.timeoutMs = s.timeoutMs;
    input.memoryLimit = size_t(std::max<int64_t>(limits.scriptMemory, 1024 * 1024));
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    auto work = [input = std::move(input)] { return runScript(input); };
    out = co_await onPool<ScriptOutput>(pool, executor, std::move(work));
  }
  for (const auto& line : out.logs)
    if (log.enabled(LogLevel::debug)) log.debug("[Script] " + s.name + ": " + line);
  if (!out.error.empty()) log.warning("[Script] " + s.name + ": " + out.error);
  co_return out;
}

class Interception : public std::enable_shared_from_this<Interception> {
public:
  Interception(std::shared_ptr<Connection> c, Tracker& t, std::shared_ptr<const MitmConfig> cfg, CaptureStore& store,
               const CoreLog& log, std::string host, uint16_t port, std::string resources, std::shared_ptr<asio::thread_pool> scripts,
               MitmEngine::Redial redial)
      : conn(std::move(c)), tracker(t), config(std::move(cfg)), capture(store), log(log), host(std::move(host)), port(port),
        resources(std::move(resources)), scriptPool(std::move(scripts)), redial(std::move(redial)),
        linksChanged(std::make_unique<asio::steady_timer>(conn->client.get_executor(), asio::steady_timer::time_point::max())) {}

  std::shared_ptr<Connection> conn;
  Tracker& tracker;
  std::shared_ptr<const MitmConfig> config;  // as when the connection began
  CaptureStore& capture;
  const CoreLog& log;
  std::string host;
  uint16_t port;
  std::string resources;  // the stored module resources' folder
  std::shared_ptr<asio::thread_pool> scriptPool;
  MitmEngine::Redial redial;  // another socket to the server, routed as the tunnel's
  std::unique_ptr<TlsServerStream> client;
  std::unique_ptr<H2Server> h2;
  Reader fromClient;
  std::vector<std::unique_ptr<ServerLink>> links;
  std::unique_ptr<ServerLink> link2;  // the connection that carries `server2`
  std::unique_ptr<H2Client> server2;  // the server chose HTTP/2
  bool opening = false, tunnelSocketUsed = false, wentAway = false;
  std::unique_ptr<asio::steady_timer> linksChanged;
  std::string upstreamFailure;  // the tunnel's own connection failed: every request gets it
  bool upstreamClosed = false;  // the server ended a connection after an answer

  std::string authority() const {
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port == 443 ? h : h + ":" + std::to_string(port);
  }

  size_t bodyLimit() const { return size_t(std::max<int64_t>(config->limits.bodyBuffer, 1)); }

  asio::awaitable<void> toClient(std::string_view bytes) {
    co_await client->writeAll(asio::buffer(bytes.data(), bytes.size()));
    tracker.countDown(*conn, bytes.size());
  }

  asio::awaitable<void> toServer(ServerLink& link, std::string_view bytes) {
    co_await link.tls->writeAll(asio::buffer(bytes.data(), bytes.size()));
    tracker.countUp(*conn, bytes.size());
  }

  asio::awaitable<void> linksWait() {
    boost::system::error_code ignored;
    co_await linksChanged->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }

  // Ends the other connections to the server with the tunnel's.
  void closeLinks() {
    boost::system::error_code ignored;
    for (auto& l : links)
      if (l->own) l->own->close(ignored);
    if (link2 && link2->own) link2->own->close(ignored);
    linksChanged->cancel();
  }

  // The first time: the client may not come back for the streams it has not sent yet.
  asio::awaitable<void> goAwayOnce() {
    if (!h2 || wentAway || h2->clientGone()) co_return;
    wentAway = true;
    co_await h2->goAway();
  }

  // A connection to the server, TLS checked as the settings say. The first is the tunnel's own
  // socket; it offers "h2" to a server when the client speaks HTTP/2 and "h2" is on. Null with
  // `why` when it failed.
  asio::awaitable<std::unique_ptr<ServerLink>> openLink(bool offerH2, std::string& why) {
    auto link = std::make_unique<ServerLink>();
    tcp::socket* socket = &conn->remote;
    if (tunnelSocketUsed) {
      if (!redial) {
        why = "the server closed its connection";
        co_return nullptr;
      }
      link->own = std::make_unique<tcp::socket>(conn->client.get_executor());
      socket = link->own.get();
      try {
        co_await redial(*socket);
      } catch (const DialError& e) {
        why = e.what();
      }
      if (!why.empty()) co_return nullptr;
    }
    tunnelSocketUsed = true;
    TlsOptions options;
    options.serverName = host;
    options.skipVerify = config->skipsVerify(host);
    options.alpn = offerH2 ? std::vector<std::string>{"h2", "http/1.1"} : std::vector<std::string>{"http/1.1"};
    link->tls = std::make_unique<TlsStream>(*socket, options);
    try {
      co_await link->tls->handshake();
    } catch (const DialError& e) {
      why = e.what();
    }
    if (!why.empty()) co_return nullptr;
    link->reader.stream = link->tls.get();
    co_return link;
  }

  // The server's side for one exchange: a free HTTP/1.1 connection, a new one while fewer than
  // the bound are open (waiting for one to come free otherwise), or the server's HTTP/2
  // connection. False with `leg.failure` when none can be had.
  asio::awaitable<bool> acquire(Leg& leg, bool clientH2) {
    const size_t bound = clientH2 && redial ? kServerLinks : 1;
    while (true) {
      if (!conn->client.is_open()) {
        leg.failure = "the client left";
        co_return false;
      }
      if (!upstreamFailure.empty()) {
        leg.failure = upstreamFailure;
        co_return false;
      }
      if (server2) {
        if (!server2->gone()) co_return true;
        leg.failure = "the server closed its HTTP/2 connection";
        co_return false;
      }
      for (auto& l : links)
        if (!l->busy && !l->closed) {
          l->busy = true;
          leg.link = l.get();
          co_return true;
        }
      if (opening || links.size() >= bound) {
        co_await linksWait();
        continue;
      }
      opening = true;
      const bool first = !tunnelSocketUsed;
      std::string why;
      std::unique_ptr<ServerLink> link = co_await openLink(first && clientH2 && config->h2, why);
      opening = false;
      linksChanged->cancel();
      if (!link) {
        log.warning("[MITM] " + authority() + ": " + why);
        if (first) upstreamFailure = why;
        leg.failure = why;
        co_return false;
      }
      if (link->tls->alpn() == "h2") {
        link2 = std::move(link);
        server2 = std::make_unique<H2Client>(*link2->tls, conn->client.get_executor());
        auto self = shared_from_this();
        asio::co_spawn(
            conn->client.get_executor(),
            [self]() -> asio::awaitable<void> {
              co_await self->server2->readLoop();
              self->upstreamClosed = true;
              self->linksChanged->cancel();
              co_await self->goAwayOnce();
            },
            asio::detached);
        continue;
      }
      link->busy = true;
      leg.link = link.get();
      links.push_back(std::move(link));
      co_return true;
    }
  }

  // The exchange is over: its connection can carry the next one unless it closed or the
  // exchange failed half way; its HTTP/2 stream is dropped.
  void release(Leg& leg) {
    if (leg.link) {
      leg.link->busy = false;
      if (!leg.clean) leg.link->closed = true;
      if (leg.link->closed) {
        boost::system::error_code ignored;
        if (leg.link->own) leg.link->own->close(ignored);
        else conn->remote.close(ignored);
        std::erase_if(links, [&](const auto& l) { return l.get() == leg.link; });
      }
      leg.link = nullptr;
    }
    if (leg.stream && server2) server2->forget(leg.stream);
    leg.stream = 0;
    linksChanged->cancel();
  }

  // Reads a whole body up to `limit` bytes; false (with what was read) when it is longer.
  asio::awaitable<bool> collect(Reader& from, BodyCursor& c, std::string& into, size_t limit) {
    while (true) {
      const std::string piece = co_await nextPiece(from, c);
      if (piece.empty()) co_return true;
      into += piece;
      if (into.size() > limit) co_return false;
    }
  }

  // Reads the rest of a body and drops it; the bytes read.
  asio::awaitable<int64_t> drain(Reader& from, BodyCursor& c) {
    int64_t n = 0;
    while (true) {
      const std::string piece = co_await nextPiece(from, c);
      if (piece.empty()) break;
      n += int64_t(piece.size());
    }
    co_return n;
  }

  static std::string chunkOf(std::string_view piece) {
    char hex[20];
    const auto r = std::to_chars(hex, hex + sizeof hex, piece.size(), 16);
    std::string framed(hex, r.ptr);
    framed += "\r\n";
    framed += piece;
    framed += "\r\n";
    return framed;
  }

  // One piece of a body toward the server (over `server`'s connection) or the client, in the
  // framing its head announced.
  asio::awaitable<void> emit(ServerLink* server, const ClientSide& side, bool chunked, std::string_view piece) {
    if (piece.empty()) co_return;
    if (!server && side.h2) {
      const bool open = co_await h2->write(side.stream, piece);
      if (!open) throw HttpFault(0, "the client reset the stream");
      tracker.countDown(*conn, piece.size());
      co_return;
    }
    const std::string framed = chunked ? chunkOf(piece) : std::string();
    const std::string_view bytes = chunked ? std::string_view(framed) : piece;
    if (server) co_await toServer(*server, bytes);
    else co_await toClient(bytes);
  }

  asio::awaitable<void> emitEnd(ServerLink* server, const ClientSide& side, bool chunked) {
    if (!server && side.h2) co_await h2->end(side.stream);
    else if (chunked && server) co_await toServer(*server, "0\r\n\r\n");
    else if (chunked) co_await toClient("0\r\n\r\n");
  }

  // Streams the rest of a body from `from` on, capturing it; the bytes carried.
  asio::awaitable<int64_t> pass(Reader& from, BodyCursor& c, ServerLink* server, const ClientSide& side, bool chunked,
                                CapturedExchange* ex, bool response) {
    int64_t carried = 0;
    while (true) {
      const std::string piece = co_await nextPiece(from, c);
      if (piece.empty()) break;
      carried += int64_t(piece.size());
      if (ex) capture.addBody(*ex, response, piece);
      co_await emit(server, side, chunked, piece);
    }
    co_await emitEnd(server, side, chunked);
    co_return carried;
  }

  // The head sent to the client: HTTP/1.1 text, or the stream's HEADERS.
  asio::awaitable<void> sendHead(const ClientSide& side, const std::string& statusLine, int status, const HeaderList& headers,
                                 bool withBody) {
    if (side.h2) {
      co_await h2->respond(side.stream, status, headers, withBody);
      co_return;
    }
    const std::string text = headText(Message{statusLine, headers});
    co_await toClient(text);
  }

  void applyHeaderRewrites(bool response, const std::string& url, const std::string& requestHead, const std::string* responseHead,
                           HeaderList& headers, CapturedExchange* ex) {
    for (const auto& r : config->headerRewrites) {
      if (r.response != response || !regexFinds(url, r.url) || !headsMatch(r.heads, requestHead, responseHead)) continue;
      const HeaderList before = headers;
      if (r.action == "header-add") {
        headers.emplace_back(r.args[0], r.args[1]);
      } else if (r.action == "header-del") {
        removeHeader(headers, r.args[0]);
      } else if (r.action == "header-replace") {
        for (auto& [n, v] : headers)
          if (sameName(n, r.args[0])) v = r.args[1];
      } else if (r.action == "header-replace-regex") {
        for (auto& [n, v] : headers)
          if (sameName(n, r.args[0])) v = regexReplaced(v, *r.valuePattern, r.args[2]);
      } else if (r.action == "header-text-replace") {
        for (auto& [n, v] : headers) {
          const std::string joined = regexReplaced(n + ": " + v, *r.valuePattern, r.args[1]);
          const size_t colon = joined.find(':');
          if (colon == std::string::npos) continue;
          n = joined.substr(0, colon);
          v = joined.substr(colon + 1);
          while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        }
        std::erase_if(headers, [](const auto& h) { return h.first.empty(); });
      }
      if (headers == before) continue;
      std::string detail = r.action;
      for (const auto& a : r.args) detail += " " + a;
      if (ex) ex->actions.push_back({"header-rewrite", response ? "response" : "request", detail, ""});
    }
  }

  // A stored module resource, within the body limit. Throws HttpFault when it cannot be read.
  std::string resource(const std::string& name) const {
    std::string why;
    auto bytes = readModuleResource(resources, name, bodyLimit(), why);
    if (!bytes) throw HttpFault(502, why);
    return std::move(*bytes);
  }

  std::string dataOf(const LocalData& d) const {
    if (d.dataType == "file") return resource(d.data);
    if (d.dataType == "base64") return base64Decode(d.data);
    if (d.dataType == "tiny-gif") return tinyGif();
    return d.data;
  }

  // The body as text for rewriting: gzip and deflate undone (the header then goes); none when
  // the coding is one the core cannot undo.
  std::optional<std::string> decoded(HeaderList& headers, std::string body) const {
    const std::string coding = lowerCopy(headerValue(headers, "content-encoding"));
    if (coding.empty() || coding == "identity") return body;
    if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return std::nullopt;
    try {
      std::string plain = gunzip(body, bodyLimit());
      removeHeader(headers, "content-encoding");
      return plain;
    } catch (const HttpError&) {
      return std::nullopt;
    }
  }

  std::vector<const ScriptRule*> scriptsFor(bool response, const std::string& url, const std::string& requestHead,
                                            const std::string* responseHead) const {
    std::vector<const ScriptRule*> out;
    for (const auto& s : config->scripts)
      if (s.onExchanges() && s.response == response && regexFinds(url, s.url) && headsMatch(s.heads, requestHead, responseHead)) out.push_back(&s);
    return out;
  }

  std::vector<const BodyRewrite*> bodyRewritesFor(bool response, const std::string& url, const std::string& requestHead,
                                                  const std::string* responseHead) const {
    std::vector<const BodyRewrite*> out;
    for (const auto& r : config->bodyRewrites)
      if (r.response == response && regexFinds(url, r.url) && headsMatch(r.heads, requestHead, responseHead)) out.push_back(&r);
    return out;
  }

  // Pattern pairs apply over the body as text; a JSON program replaces it with its output. A
  // program that fails changes nothing and the exchange records why.
  asio::awaitable<void> applyBodyRewrites(const std::vector<const BodyRewrite*>& rules, bool response, std::string& body,
                                          CapturedExchange* ex) {
    const char* phase = response ? "response" : "request";
    for (const BodyRewrite* r : rules) {
      if (!r->program.empty()) {
        JsonProgramInput input;
        input.program = r->program;
        input.body = body;
        input.timeoutMs = r->timeoutMs;
        input.memoryLimit = size_t(std::max<int64_t>(config->limits.scriptMemory, 1024 * 1024));
        input.outputLimit = bodyLimit();
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        auto work = [input = std::move(input)] { return runJsonProgram(input); };
        JsonProgramOutput out = co_await onPool<JsonProgramOutput>(*scriptPool, executor, std::move(work));
        if (!out.error.empty()) {
          log.warning("[MITM] body-rewrite \"" + r->line + "\": " + out.error);
          if (ex) ex->actions.push_back({"body-rewrite", phase, "jq " + r->program + ": " + out.error, ""});
          continue;
        }
        if (out.body == body) continue;
        body = std::move(out.body);
        if (ex) ex->actions.push_back({"body-rewrite", phase, "jq " + r->program, ""});
        continue;
      }
      const std::string before = body;
      for (const auto& [re, replacement] : r->replacements) body = regexReplaced(body, re, replacement);
      if (body == before) continue;
      std::string detail;
      const auto fields = rewriteFields(r->line);
      for (size_t i = fields ? fields->size() - r->replacements.size() * 2 : 0; fields && i < fields->size(); ++i)
        detail += (detail.empty() ? "" : " ") + (*fields)[i];
      if (ex) ex->actions.push_back({"body-rewrite", phase, detail, ""});
    }
  }

  // Runs one script off the event loop; its failure is logged and recorded and changes nothing.
  asio::awaitable<ScriptOutput> runOne(const ScriptRule& s, ScriptInput input, CapturedExchange* ex) {
    ScriptOutput out = co_await runLogged(*scriptPool, s, std::move(input), resources, config->limits, log);
    if (ex) ex->actions.push_back({"script", s.response ? "response" : "request", out.error.empty() ? s.name : s.name + ": " + out.error, ""});
    co_return out;
  }

  asio::awaitable<void> answerLocally(const ClientSide& side, const LocalAnswer& a, bool keepAlive, CapturedExchange* ex) {
    HeaderList headers;
    if (!a.location.empty()) headers.emplace_back("Location", a.location);
    if (!a.type.empty()) headers.emplace_back("Content-Type", a.type);
    for (const auto& h : a.headers)
      if (!sameName(h.first, "content-length") && !sameName(h.first, "transfer-encoding")) headers.push_back(h);
    headers.emplace_back("Content-Length", std::to_string(a.body.size()));
    if (!keepAlive && !side.h2) headers.emplace_back("Connection", "close");
    const std::string reason = a.reason.empty() ? reasonOf(a.status) : a.reason;
    const std::string statusLine = "HTTP/1.1 " + std::to_string(a.status) + " " + reason;
    co_await sendHead(side, statusLine, a.status, headers, !a.body.empty());
    if (!a.body.empty()) co_await emit(nullptr, side, false, a.body);
    if (!a.body.empty() || side.h2) co_await emitEnd(nullptr, side, false);
    if (ex) {
      ex->status = a.status;
      ex->reason = reason;
      ex->responseHeader = headers;
      capture.addBody(*ex, true, a.body);
      ex->responseSize = int64_t(a.body.size());
      capture.finish(*ex);
    }
  }

  // Gives the exchange's connection or stream back however the exchange ends.
  struct LegGuard {
    Interception* self;
    Leg* leg;
    ~LegGuard() { self->release(*leg); }
  };

  // One request and its answer, whichever front end it came from. False when the connection
  // ends after it.
  asio::awaitable<bool> carry(Request& rq, const ClientSide& side, std::shared_ptr<CapturedExchange>& ex) {
    ex = capture.begin();
    if (ex) {
      ex->method = rq.method;
      ex->url = ex->originalUrl = rq.url;
      ex->host = host;
      ex->path = rq.target;
      ex->proto = side.h2 ? "HTTP/2.0" : rq.version;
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
    const std::string& url = rq.url;

    // The first URL rewrite whose patterns match decides; then the first map-local line.
    std::optional<LocalAnswer> local;
    for (const auto& r : config->urlRewrites) {
      if (!regexFinds(url, r.url) || (r.head && !regexFinds(rq.head, *r.head))) continue;
      if (r.action == "302" || r.action == "307") {
        const std::string to = regexReplaced(url, r.url, r.replacement, true);
        local = LocalAnswer{r.action == "302" ? 302 : 307, r.action == "302" ? "Found" : "Temporary Redirect", "", "", to, {}};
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
    if (!local)
      for (const auto& m : config->mapLocals) {
        if (!regexFinds(url, m.url) || (m.head && !regexFinds(rq.head, *m.head))) continue;
        local = LocalAnswer{m.status, "", "", dataOf(m), "", m.headers};
        if (ex) {
          ex->answer = "map-local";
          ex->actions.push_back({"map-local", "request", m.dataType == "file" ? m.data : m.dataType, ""});
        }
        break;
      }
    applyHeaderRewrites(false, url, rq.head, nullptr, rq.headers, ex.get());
    if (ex) {
      ex->requestHeader = rq.headers;
      capture.changed(*ex);
    }

    if (local) {
      if (rq.whole) {
        if (ex) {
          capture.addBody(*ex, false, *rq.whole);
          ex->requestSize = int64_t(rq.whole->size());
        }
      } else {
        while (true) {
          const std::string piece = co_await nextPiece(fromClient, rq.cursor);
          if (piece.empty()) break;
          if (ex) {
            capture.addBody(*ex, false, piece);
            ex->requestSize += int64_t(piece.size());
          }
        }
      }
      co_await answerLocally(side, *local, rq.keepAlive, ex.get());
      co_return rq.keepAlive;
    }

    // What needs the whole request body: a body mock, body rewrites, scripts asking for it.
    const LocalData* mock = nullptr;
    for (const auto& m : config->requestBodyMocks)
      if (regexFinds(url, m.url) && (!m.head || regexFinds(rq.head, *m.head))) {
        mock = &m;
        break;
      }
    const auto rewrites = bodyRewritesFor(false, url, rq.head, nullptr);
    const auto scripts = scriptsFor(false, url, rq.head, nullptr);
    bool needsBody = mock || !rewrites.empty() || rq.whole;
    for (const ScriptRule* s : scripts) needsBody = needsBody || s->requiresBody;
    std::optional<std::string> body = rq.whole;
    if (needsBody && !body) {
      std::string whole;
      const bool fits = co_await collect(fromClient, rq.cursor, whole, bodyLimit());
      if (!fits) throw HttpFault(413, "the request body passes the body-buffer limit for rewriting");
      body = std::move(whole);
    }
    if (body) {
      if (mock) {
        body = dataOf(*mock);
        for (const auto& [n, v] : mock->headers) setHeader(rq.headers, n, v);
        removeHeader(rq.headers, "content-encoding");
        if (ex) ex->actions.push_back({"request-body-mock", "request", mock->dataType == "file" ? mock->data : mock->dataType, ""});
      }
      if (!rewrites.empty()) {
        if (auto text = decoded(rq.headers, *body)) {
          co_await applyBodyRewrites(rewrites, false, *text, ex.get());
          body = std::move(*text);
        }
      }
    }
    for (const ScriptRule* s : scripts) {
      ScriptInput input;
      input.url = url;
      input.method = rq.method;
      input.requestHeaders = rq.headers;
      if (s->requiresBody && body && (!s->maxSize || body->size() <= size_t(*s->maxSize))) input.requestBody = *body;
      const ScriptOutput out = co_await runOne(*s, std::move(input), ex.get());
      if (!out.error.empty()) continue;
      if (out.answers) {
        if (ex) ex->answer = "script";
        local = LocalAnswer{out.status.value_or(200), "", "", out.body.value_or(""), "", out.headers.value_or(HeaderList{})};
        break;
      }
      if (out.headers) rq.headers = withFraming(*out.headers, rq.headers);
      if (out.body) {
        if (!body) co_await drain(fromClient, rq.cursor);  // replaced unread
        body = *out.body;
        removeHeader(rq.headers, "content-encoding");
      }
      if (out.url && *out.url != rq.url) {
        const std::string origin = "https://" + authority();
        if (out.url->rfind(origin, 0) == 0 && (out.url->size() == origin.size() || (*out.url)[origin.size()] == '/')) {
          rq.target = out.url->size() == origin.size() ? "/" : out.url->substr(origin.size());
          rq.url = *out.url;
          if (ex) ex->url = rq.url;
        } else {
          log.warning("[Script] " + s->name + ": a URL on another host is not followed");
        }
      }
    }
    if (local) {
      if (ex && body) capture.addBody(*ex, false, *body);
      if (!body) co_await drain(fromClient, rq.cursor);
      co_await answerLocally(side, *local, rq.keepAlive, ex.get());
      co_return rq.keepAlive;
    }
    if (body) {
      removeHeader(rq.headers, "transfer-encoding");
      removeHeader(rq.headers, "expect");  // the body is at hand: nothing to wait for
      if (!body->empty() || rq.cursor.body.framing != Framing::none || rq.method == "POST" || rq.method == "PUT" || rq.method == "PATCH")
        setHeader(rq.headers, "Content-Length", std::to_string(body->size()));
    }
    if (ex) {
      ex->requestHeader = rq.headers;
      capture.changed(*ex);
    }

    Leg leg;
    const LegGuard held{this, &leg};
    const bool opened = co_await acquire(leg, side.h2 != nullptr);
    if (!opened) {
      if (ex) capture.finish(*ex, leg.failure);
      const LocalAnswer failure{502, "Bad Gateway", "text/plain", leg.failure + "\n", "", {}};
      co_await answerLocally(side, failure, false, nullptr);
      co_return false;
    }
    Message response;
    std::string responseHead;
    int status = 0;
    bool answerEnded = false;  // HTTP/2: the head came with the end of the stream
    if (leg.link) {
      const std::string requestText = headText(Message{rq.method + " " + rq.target + " " + rq.version, rq.headers});
      co_await toServer(*leg.link, requestText);
      if (body) {
        co_await toServer(*leg.link, *body);
        if (ex) {
          capture.addBody(*ex, false, *body);
          ex->requestSize = int64_t(body->size());
        }
      } else {
        const int64_t sent =
            co_await pass(fromClient, rq.cursor, leg.link, side, rq.cursor.body.framing == Framing::chunked, ex.get(), false);
        if (ex) ex->requestSize = sent;
      }
      // Interim answers (100 Continue) go to an HTTP/1.1 client as they come.
      while (true) {
        const std::optional<std::string> answerHead = co_await leg.link->reader.head();
        if (!answerHead) throw HttpFault(502, "the server closed the connection without an answer");
        response = parseHead(*answerHead, 502);
        const std::string& line = response.first;
        if (line.size() < 12 || line.rfind("HTTP/1.", 0) != 0) throw HttpFault(502, "the server's answer is not HTTP/1.x");
        status = std::atoi(line.substr(9, 3).c_str());
        if (status < 100 || status > 999) throw HttpFault(502, "the server's status is malformed");
        if (status >= 200 || (status == 101 && !side.h2)) {
          responseHead = *answerHead;
          break;
        }
        if (!side.h2) co_await toClient(*answerHead);
      }
    } else {
      // The request as HTTP/2: the target and the host become pseudo-headers.
      H2Headers request;
      request.add(":method", rq.method);
      request.add(":scheme", "https");
      const std::string hostHeader = headerValue(rq.headers, "host");
      request.add(":authority", hostHeader.empty() ? authority() : hostHeader);
      request.add(":path", rq.target);
      request.addMessageHeaders(rq.headers);
      std::optional<std::string> sent = body;
      if (sent && sent->empty()) sent.reset();
      const int64_t size = body ? int64_t(body->size()) : 0;
      leg.stream = co_await server2->request(std::move(request), std::move(sent));
      if (leg.stream == 0) throw HttpFault(502, "the server's HTTP/2 connection takes no more requests");
      if (ex && body) {
        capture.addBody(*ex, false, *body);
        ex->requestSize = size;
      }
      leg.body = server2->bodyOf(leg.stream);
      leg.reader.stream = leg.body.get();
      const std::optional<H2Client::Response> answer = co_await server2->response(leg.stream);
      if (!answer) throw HttpFault(502, "the server reset the stream without an answer");
      status = answer->status;
      if (status < 200 || status > 999) throw HttpFault(502, "the server's status is malformed");
      const char* reason = reasonOf(status);
      response = Message{"HTTP/1.1 " + std::to_string(status) + (*reason ? std::string(" ") + reason : std::string()), answer->headers};
      responseHead = headText(response);
      answerEnded = answer->ended;
    }
    if (ex) {
      ex->ttfb = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ex->startClock).count();
      ex->status = status;
      ex->reason = response.first.size() > 13 ? response.first.substr(13) : "";
    }
    Reader& fromServer = leg.from();
    // An HTTP/2 stream's end delimits its answer.
    BodyCursor answer{leg.link ? responseBody(rq.method, status, response.headers)
                               : Body{answerEnded || rq.method == "HEAD" ? Framing::none : Framing::close, 0}};
    const bool serverKeepAlive = !leg.link || (answer.body.framing != Framing::close && !hasToken(response.headers, "connection", "close"));
    if (!serverKeepAlive) {
      leg.link->closed = true;
      upstreamClosed = true;
    }
    applyHeaderRewrites(true, rq.url, rq.head, &responseHead, response.headers, ex.get());

    const auto answerRewrites = bodyRewritesFor(true, rq.url, rq.head, &responseHead);
    const auto answerScripts = scriptsFor(true, rq.url, rq.head, &responseHead);
    bool wantsBody = !answerRewrites.empty();
    for (const ScriptRule* s : answerScripts) wantsBody = wantsBody || s->requiresBody;
    // A body announced larger than the buffer is carried untouched.
    if (answer.body.framing == Framing::length && answer.body.length > bodyLimit()) wantsBody = false;
    std::optional<std::string> answerBody;
    bool fits = true;
    if (wantsBody && answer.body.framing != Framing::none) {
      std::string whole;
      fits = co_await collect(fromServer, answer, whole, bodyLimit());
      answerBody = std::move(whole);
      if (!fits) log.warning("[MITM] " + rq.url + ": the answer passes the body-buffer limit and is carried unchanged");
    }
    if (fits && (wantsBody || !answerScripts.empty())) {
      std::optional<std::string> text;
      if (answerBody) text = decoded(response.headers, *answerBody);
      if (text) co_await applyBodyRewrites(answerRewrites, true, *text, ex.get());
      for (const ScriptRule* s : answerScripts) {
        ScriptInput input;
        input.url = rq.url;
        input.method = rq.method;
        input.requestHeaders = rq.headers;
        input.status = status;
        input.responseHeaders = response.headers;
        if (s->requiresBody && text && (!s->maxSize || text->size() <= size_t(*s->maxSize))) input.responseBody = *text;
        const ScriptOutput out = co_await runOne(*s, std::move(input), ex.get());
        if (!out.error.empty()) continue;
        if (out.status && *out.status >= 100 && *out.status <= 999 && *out.status != status) {
          status = *out.status;
          const char* reason = reasonOf(status);
          response.first = "HTTP/1.1 " + std::to_string(status) + (*reason ? std::string(" ") + reason : std::string());
          if (ex) {
            ex->status = status;
            ex->reason = reason;
          }
        }
        if (out.headers) response.headers = withFraming(*out.headers, response.headers);
        if (out.body) {
          // A new body from a script that did not read the old one: the old one is dropped.
          if (!answerBody) {
            co_await drain(fromServer, answer);
            answerBody = std::string();
          }
          removeHeader(response.headers, "content-encoding");
          text = *out.body;
        }
      }
      if (text) {
        answerBody = std::move(*text);
        removeHeader(response.headers, "transfer-encoding");
        setHeader(response.headers, "Content-Length", std::to_string(answerBody->size()));
        answer.body.framing = Framing::length;  // as the client now sees it
      }
    }
    if (ex) {
      ex->responseHeader = response.headers;
      capture.changed(*ex);
    }
    const bool chunkedOut = answer.body.framing == Framing::chunked;
    const bool hasBody = answer.body.framing != Framing::none && !(side.h2 && answerBody && answerBody->empty() && answer.done);
    co_await sendHead(side, response.first, status, response.headers, hasBody);
    int64_t received = 0;
    if (answerBody) {
      received = int64_t(answerBody->size());
      if (ex) capture.addBody(*ex, true, *answerBody);
      co_await emit(nullptr, side, chunkedOut, *answerBody);
    }
    if (!answerBody || !answer.done) {
      const int64_t rest = co_await pass(fromServer, answer, nullptr, side, chunkedOut, ex.get(), true);
      received += rest;
    } else if (hasBody || side.h2) {
      co_await emitEnd(nullptr, side, chunkedOut);
    }
    if (ex) {
      ex->responseSize = received;
      capture.finish(*ex);
    }
    leg.clean = true;
    if (status == 101 && !side.h2) {
      co_await relayRaw(*leg.link);
      co_return false;
    }
    co_return rq.keepAlive && serverKeepAlive;
  }

  // One HTTP/1.1 request from the client's bytes. False when the connection ends after it.
  asio::awaitable<bool> exchangeOnce(std::shared_ptr<CapturedExchange>& ex) {
    const std::optional<std::string> head = co_await fromClient.head();
    if (!head) co_return false;
    Message request = parseHead(*head, 400);
    const size_t sp1 = request.first.find(' '), sp2 = request.first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) throw HttpFault(400, "a malformed request line");
    Request rq;
    rq.method = request.first.substr(0, sp1);
    rq.target = request.first.substr(sp1 + 1, sp2 - sp1 - 1);
    rq.version = request.first.substr(sp2 + 1);
    if (rq.method == "CONNECT" || (rq.version != "HTTP/1.1" && rq.version != "HTTP/1.0"))
      throw HttpFault(400, "a request this connection cannot carry");
    // Origin form: the URL is the host the client tunnelled to; an absolute form keeps its own.
    rq.url = rq.target.rfind("https://", 0) == 0 ? rq.target : "https://" + authority() + rq.target;
    if (rq.target.rfind("https://", 0) == 0) {
      const size_t slash = rq.target.find('/', 8);
      rq.target = slash == std::string::npos ? "/" : rq.target.substr(slash);
    }
    rq.keepAlive = rq.version == "HTTP/1.1" ? !hasToken(request.headers, "connection", "close")
                                            : hasToken(request.headers, "connection", "keep-alive");
    rq.headers = std::move(request.headers);
    rq.head = *head;
    rq.cursor.body = requestBody(rq.headers);
    const ClientSide side;
    const bool keep = co_await carry(rq, side, ex);
    co_return keep;
  }

  // One stream of an HTTP/2 client, carried while the others are. A failure answers this
  // stream alone.
  static asio::awaitable<void> serveStream(std::shared_ptr<Interception> self, H2Server::Request next) {
    const int32_t id = next.id;
    const ClientSide side{self->h2.get(), id};
    std::shared_ptr<CapturedExchange> ex;
    std::string failure;
    int status = 0;
    Request rq;
    try {
      rq = fromH2(next);
      if (next.tooLarge) throw HttpFault(413, "the request body passes the body-buffer limit");
      co_await self->carry(rq, side, ex);
    } catch (const HttpFault& e) {
      failure = e.what();
      status = e.status;
    } catch (const boost::system::system_error& e) {
      failure = e.code().message();
      status = 502;
    } catch (const std::regex_error& e) {
      failure = std::string("a rewrite pattern failed: ") + e.what();
      status = 502;
    }
    if (!failure.empty()) {
      if (ex && ex->pending) self->capture.finish(*ex, failure);
      if (self->log.enabled(LogLevel::debug)) self->log.debug("[MITM] " + self->authority() + ": " + failure);
      if (status != 0 && !self->h2->clientGone()) {
        const LocalAnswer answer{status, reasonOf(status), "text/plain", failure + "\n", "", {}};
        try {
          co_await self->answerLocally(side, answer, true, nullptr);
        } catch (const std::exception&) {
        }
      }
    }
    self->h2->forget(id);
    if (self->upstreamClosed) co_await self->goAwayOnce();
  }

  // HTTP/2 toward the client: each stream is carried as it arrives, on a connection to the
  // server of its own (HTTP/1.1) or as a stream of the server's HTTP/2 connection. When the
  // server closes a connection, the client is told to open a new one for the streams it has
  // not sent yet; the tunnel ends once the streams it has are answered.
  asio::awaitable<void> serveH2() {
    auto self = shared_from_this();
    h2 = std::make_unique<H2Server>(*client, conn->client.get_executor(), bodyLimit());
    asio::co_spawn(conn->client.get_executor(), [self]() -> asio::awaitable<void> { co_await self->h2->readLoop(); }, asio::detached);
    while (true) {
      std::optional<H2Server::Request> next = co_await h2->nextRequest();
      if (!next) break;
      asio::co_spawn(conn->client.get_executor(), serveStream(self, std::move(*next)), asio::detached);
    }
    co_await h2->settle();
    conn->close();
  }

  static Request fromH2(H2Server::Request& in) {
    Request rq;
    std::string authority, scheme, cookies;
    for (auto& [name, value] : in.headers) {
      if (name == ":method") rq.method = value;
      else if (name == ":path") rq.target = value;
      else if (name == ":authority") authority = value;
      else if (name == ":scheme") scheme = value;
      else if (!name.empty() && name.front() == ':') continue;
      else if (name == "cookie") cookies += (cookies.empty() ? "" : "; ") + value;
      else if (name != "connection" && name != "te" && name != "content-length") rq.headers.emplace_back(name, value);
    }
    if (rq.method.empty() || rq.target.empty()) throw HttpFault(400, "a request without :method or :path");
    if (rq.method == "CONNECT") throw HttpFault(400, "a request this connection cannot carry");
    if (headerValue(rq.headers, "host").empty() && !authority.empty()) rq.headers.insert(rq.headers.begin(), {"host", authority});
    if (!cookies.empty()) rq.headers.emplace_back("cookie", cookies);
    rq.url = "https://" + (authority.empty() ? headerValue(rq.headers, "host") : authority) + rq.target;
    rq.head = rq.method + " " + rq.target + " HTTP/2.0\r\n";
    for (const auto& [n, v] : rq.headers) rq.head += n + ": " + v + "\r\n";
    rq.head += "\r\n";
    rq.whole = std::move(in.body);
    return rq;
  }

  // After a protocol switch (WebSocket) the bytes go as they are, both ways.
  asio::awaitable<void> relayRaw(ServerLink& server) {
    auto self = shared_from_this();
    asio::co_spawn(
        conn->client.get_executor(),
        [self, &server]() -> asio::awaitable<void> {
          std::string piece;
          try {
            while (true) {
              piece = co_await self->fromClient.some(kChunk);
              if (piece.empty()) break;
              co_await self->toServer(server, piece);
            }
          } catch (const std::exception&) {
          }
          self->conn->close();
        },
        asio::detached);
    std::string piece;
    try {
      while (true) {
        piece = co_await server.reader.some(kChunk);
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
      if (client->alpn() == "h2") {
        co_await serveH2();
        co_return;
      }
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
      const ClientSide side;
      const LocalAnswer answer{status, reasonOf(status), "text/plain", failure + "\n", "", {}};
      try {
        co_await answerLocally(side, answer, false, nullptr);
      } catch (const std::exception&) {
      }
    }
  }
};

}  // namespace

std::optional<std::string> readModuleResource(const std::string& folder, const std::string& name, size_t limit, std::string& why) {
  if (folder.empty()) {
    why = "the core has no folder of module resources";
    return std::nullopt;
  }
  FILE* f = std::fopen((folder + "/" + name).c_str(), "rb");
  if (!f) {
    why = "the module resource \"" + name + "\" cannot be read";
    return std::nullopt;
  }
  std::string out;
  char bytes[16 * 1024];
  size_t n = 0;
  while ((n = std::fread(bytes, 1, sizeof bytes, f)) > 0 && out.size() <= limit) out.append(bytes, n);
  std::fclose(f);
  if (out.size() > limit) {
    why = "the module resource \"" + name + "\" is larger than the body buffer";
    return std::nullopt;
  }
  return out;
}

// What the scheduled and event runs hold on to: they end when the generation moves on (a new
// configuration, or the engine going away) and touch nothing of the engine then.
struct MitmEngine::Triggers {
  asio::any_io_executor executor;
  const CoreLog& log;
  uint64_t generation = 0;
  std::vector<std::shared_ptr<asio::steady_timer>> timers;
};

MitmEngine::MitmEngine(const CoreLog& log, asio::any_io_executor executor)
    : _log(log), _triggers(std::make_shared<Triggers>(Triggers{std::move(executor), log, 0, {}})) {}

MitmEngine::~MitmEngine() {
  ++_triggers->generation;
  for (const auto& t : _triggers->timers) t->cancel();
}

std::string MitmEngine::resources() const { return _folder.empty() ? std::string() : _folder + "/resources"; }

namespace {

// Runs a scheduled or event script (no exchange) unless its configuration was replaced meanwhile.
asio::awaitable<void> runTriggered(std::shared_ptr<MitmEngine::Triggers> triggers, uint64_t generation,
                                   std::shared_ptr<const MitmConfig> config, size_t index, std::string resources,
                                   std::shared_ptr<asio::thread_pool> pool) {
  if (triggers->generation != generation) co_return;
  ScriptInput input;
  input.exchange = false;
  co_await runLogged(*pool, config->scripts[index], std::move(input), resources, config->limits, triggers->log);
}

// One scheduled script: waits for each time its schedule names on the system clock, then runs.
// Runs of one script never overlap; a run that takes past the next time waits for the one after.
asio::awaitable<void> runSchedule(std::shared_ptr<MitmEngine::Triggers> triggers, uint64_t generation,
                                  std::shared_ptr<const MitmConfig> config, size_t index, std::string resources,
                                  std::shared_ptr<asio::thread_pool> pool, std::shared_ptr<asio::steady_timer> timer) {
  const ScriptRule& s = config->scripts[index];
  while (triggers->generation == generation) {
    const auto next = s.cron->nextAfter(std::chrono::system_clock::now());
    if (!next) co_return;
    // Waits in steps of at most a minute, so that a change of the wall clock is noticed.
    while (triggers->generation == generation && std::chrono::system_clock::now() < *next) {
      const auto left = *next - std::chrono::system_clock::now();
      timer->expires_after(std::min<std::chrono::system_clock::duration>(left, std::chrono::minutes(1)));
      boost::system::error_code ec;
      co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    co_await runTriggered(triggers, generation, config, index, resources, pool);
  }
}

}  // namespace

void MitmEngine::profileLoaded() {
  raise(_profileLoaded ? "profile-reloaded" : "engine-started");
  _profileLoaded = true;
}

void MitmEngine::raise(const std::string& event) {
  for (size_t i = 0; i < _config->scripts.size(); ++i)
    if (_config->scripts[i].event == event)
      asio::co_spawn(_triggers->executor, runTriggered(_triggers, _triggers->generation, _config, i, resources(), _scripts), asio::detached);
}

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
  // Scripts and JSON programs run on their own threads, as many at once as the limit allows; a pool in use by
  // connections of the old configuration lives on with them.
  const size_t threads = size_t(std::clamp<int64_t>(config.limits.scriptConcurrency, 1, 64));
  const bool programs = std::any_of(config.bodyRewrites.begin(), config.bodyRewrites.end(), [](const auto& r) { return !r.program.empty(); });
  if ((!config.scripts.empty() || programs) && (!_scripts || _scriptThreads != threads)) {
    _scripts = std::make_shared<boost::asio::thread_pool>(threads);
    _scriptThreads = threads;
  }
  // The schedules of the old configuration stop; those of this one start from now.
  ++_triggers->generation;
  for (const auto& t : _triggers->timers) t->cancel();
  _triggers->timers.clear();
  for (size_t i = 0; i < _config->scripts.size(); ++i) {
    if (!_config->scripts[i].cron) continue;
    auto timer = std::make_shared<boost::asio::steady_timer>(_triggers->executor);
    _triggers->timers.push_back(timer);
    boost::asio::co_spawn(_triggers->executor, runSchedule(_triggers, _triggers->generation, _config, i, resources(), _scripts, timer),
                          boost::asio::detached);
  }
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

asio::awaitable<void> MitmEngine::intercept(std::shared_ptr<Connection> conn, Tracker& tracker, std::string host, uint16_t port,
                                            Redial redial) {
  std::shared_ptr<SSL_CTX> context;
  std::string failure;
  try {
    const std::vector<std::string> alpn = _config->h2 ? std::vector<std::string>{"h2", "http/1.1"} : std::vector<std::string>{"http/1.1"};
    context = authority().serverContext(host, size_t(std::max<int64_t>(_config->limits.certificateCache, 1)), alpn);
  } catch (const CertificateError& e) {
    failure = e.what();
  }
  if (!context) {
    _log.error("[MITM] " + failure);
    co_return;
  }
  auto session = std::make_shared<Interception>(std::move(conn), tracker, _config, _capture, _log, std::move(host), port, resources(),
                                                _scripts, std::move(redial));
  // Closing the connection (the client left, or "connection.close") ends the other sockets too.
  session->conn->onClose = [weak = std::weak_ptr<Interception>(session)] {
    if (auto s = weak.lock()) s->closeLinks();
  };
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

/*
 * Serves the control interface over HTTP, one request per connection, with live streams as chunked
 * JSON lines or WebSocket messages. One coroutine accepts, and one per client reads the head,
 * checks origin, Host and secret, then reads the body and either answers from the routes or hands
 * over to stream(). Coroutines can outlive the controller, so they hold a shared alive flag and
 * look at it after waiting, before they touch a member. The table of waiting clients and the busy
 * count limit how many are served at once.
 */
#include "platform/core/lib/controller/controller.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <charconv>
#include <deque>

#include "platform/core/lib/ascii_text.h"
#include "platform/core/lib/controller/websocket.h"
#include "platform/core/lib/inbound/http_handshake.h"
#include "platform/core/lib/inbound/http_head.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;
using controller::Reply;
using controller::Request;
using controller::StreamKind;

namespace {

// Limits the read buffer while the head is awaited: a head that has not ended within 16 KiB makes
// the read fail, and the client is closed without an answer.
constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;
constexpr size_t kMaxQueuedLines = 1024;  // a log stream's lines waiting for a slow client; older ones go

const char* statusText(int status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Internal Server Error";
  }
}

// `extra` must be whole header lines, each with its line end, as it is pasted in before the last
// header. A null body gives Content-Length 0 and no content type; invalid UTF-8 in a body is
// replaced, where a strict dump would throw.
std::string replyBytes(const Reply& reply, std::string_view extra = {}) {
  const std::string body = reply.body.is_null() ? std::string() : reply.body.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + statusText(reply.status) + "\r\n";
  if (!body.empty()) out += "Content-Type: application/json\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += extra;
  out += "Connection: close\r\n\r\n";
  return out + body;
}

Reply refusal(int status, const std::string& message) { return {status, Json{{"message", message}}}; }

bool loopback(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback();
  return a.is_loopback();
}

// A Host a page's rebound name cannot give: an address literal or localhost, port aside.
bool literalHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    boost::system::error_code ec;
    asio::ip::make_address_v6(std::string(host.substr(1, close - 1)), ec);
    return !ec;
  }
  const std::string name(host.substr(0, host.find(':')));
  if (lowerCopy(name) == "localhost") return true;
  boost::system::error_code ec;
  asio::ip::make_address_v4(name, ec);
  return !ec;
}

// `token` must be given in lower case, as only the header's value is lowered before the search.
bool headerHas(const RequestHead& head, std::string_view name, std::string_view token) {
  const auto value = head.header(name);
  return value && lowerCopy(*value).find(token) != std::string::npos;
}

// The size, in hexadecimal, counts the newline that ends the JSON line but not the chunk's own
// line end: "abc" becomes "4\r\nabc\n\r\n".
std::string chunk(std::string_view text) {
  char size[20];
  const auto end = std::to_chars(size, size + sizeof size, text.size() + 1, 16).ptr;
  std::string out(size, end);
  out += "\r\n";
  out += text;
  out += "\n\r\n";
  return out;
}

// A value that does not parse leaves the default of 1000 ms; one that does is held between 100 ms
// and a minute, so "10" gives 100.
std::chrono::milliseconds intervalOf(const Request& request) {
  const auto it = request.query.find("interval");
  int64_t ms = 1000;
  if (it != request.query.end()) std::from_chars(it->second.data(), it->second.data() + it->second.size(), ms);
  return std::chrono::milliseconds(std::clamp<int64_t>(ms, 100, 60000));
}

}  // namespace

// The timer has two uses in turn: the deadline for receiving the request, then the pace of a
// stream's samples. Cancelling it in close() also wakes a stream that is waiting for its next
// sample.
struct ExternalController::Client {
  tcp::socket socket;
  asio::steady_timer timer;
  std::string cors;  // header lines of every answer to a listed page: its origin allowed
  explicit Client(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
  void close() {
    boost::system::error_code ignored;
    socket.close(ignored);
    timer.cancel();
  }
};

// Owned by the stream that reads it, while the controller's list holds weak pointers; the log side
// fills `lines` and cancels `wake` to rouse the stream early.
struct ExternalController::LogTap {
  LogLevel level;
  std::deque<std::string> lines;
  asio::steady_timer wake;
  LogTap(asio::any_io_executor e, LogLevel l) : level(l), wake(e) {}
};

ExternalController::ExternalController(asio::any_io_executor executor, Router& router, CoreLog& log, controller::Backend backend)
    : _executor(executor), _router(router), _log(log), _routes(executor, router, std::move(backend)), _acceptor(executor) {}

// The flag is cleared first, so a coroutine or posted log line that resumes later sees it and
// leaves the controller's members alone.
ExternalController::~ExternalController() {
  *_alive = false;
  stop();
  _log.setTap(nullptr);
}

// With the address unchanged, a new secret or origin list takes effect for later checks without
// rebinding, and a port picked by the system for port 0 is kept. Otherwise the old listener is
// closed before the new one is opened. A bad host or a failed bind throws, leaving the new
// configuration stored and nothing listening.
void ExternalController::apply(const ControllerConfig& config) {
  const bool sameAddress = _acceptor.is_open() && config.host == _config.host && config.port == _config.port &&
                           (config.port != 0 || !config.address.empty());
  _config = config;
  if (config.address.empty()) {
    stop();
    return;
  }
  if (sameAddress) return;
  stop();
  const tcp::endpoint endpoint(asio::ip::make_address(config.host), config.port);
  // Set up in a local and moved into the member once it listens, so a throw on the way leaves no
  // half-open acceptor behind.
  tcp::acceptor acceptor(_executor);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  _acceptor = std::move(acceptor);
  _log.info("The external controller listens on " + mixed::authorityText(config.host, port()));
  accept();
}

// Ends listening only; clients already accepted are served on.
void ExternalController::stop() {
  boost::system::error_code ignored;
  _acceptor.close(ignored);
}

// Asks the socket instead of the configuration, so port 0 yields the port the system chose; 0
// means not listening.
uint16_t ExternalController::port() const {
  boost::system::error_code ec;
  const auto endpoint = _acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

// Adds the clients whose head is still awaited to the requests in progress; a client leaves the
// first group before it can join the second.
size_t ExternalController::clients() const {
  size_t pending = 0;
  for (const auto& w : _pending) pending += !w.expired();
  return pending + *_busy;
}

void ExternalController::accept() {
  asio::co_spawn(
      _executor,
      [this, alive = _alive]() -> asio::awaitable<void> {
        while (*alive && _acceptor.is_open()) {
          tcp::socket socket(_executor);
          boost::system::error_code ec;
          co_await _acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
          // An aborted accept must end this loop even if _acceptor is open again: apply() starts a
          // new loop for the new listener, and two would otherwise accept on it.
          if (!*alive || ec == asio::error::operation_aborted || !_acceptor.is_open()) co_return;
          if (ec) {
            // Out of descriptors and the like: the client stays queued, so wait instead of spinning.
            asio::steady_timer pause(_executor, std::chrono::milliseconds(100));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
          }
          const auto peer = socket.remote_endpoint(ec);
          // Without a secret only peers on this machine are served; others are closed without an
          // answer.
          if (ec || (_config.secret.empty() && !loopback(peer.address()))) {
            socket.close(ec);
            continue;
          }
          // When the waiting places are full, the client that has waited longest for its head is
          // closed, so idle connections cannot keep new ones out.
          std::erase_if(_pending, [](const std::weak_ptr<Client>& w) { return w.expired(); });
          if (_pending.size() >= kMaxPending) {
            if (auto oldest = _pending.front().lock()) oldest->close();
            _pending.pop_front();
          }
          auto client = std::make_shared<Client>(std::move(socket));
          _pending.push_back(client);
          asio::co_spawn(_executor, serve(std::move(client)), asio::detached);
        }
      },
      asio::detached);
}

// The order of checks matters: origin and Host come before the secret, the secret before a busy
// place is taken, and the body is read only after all of them.
asio::awaitable<void> ExternalController::serve(std::shared_ptr<Client> client) {
  const auto alive = _alive;
  // One deadline covers both the head and the body. The handler holds a weak pointer, so the timer
  // does not keep a finished client alive.
  client->timer.expires_after(kHeadTime);
  client->timer.async_wait([weak = std::weak_ptr<Client>(client)](const boost::system::error_code& ec) {
    if (auto c = weak.lock(); c && !ec) c->close();
  });
  std::string buffer;
  boost::system::error_code ec;
  // The read may take in bytes past the blank line; they stay in `buffer` and become the start of
  // the body.
  const size_t headEnd = co_await asio::async_read_until(client->socket, asio::dynamic_buffer(buffer, kMaxHead), "\r\n\r\n",
                                                         asio::redirect_error(asio::use_awaitable, ec));
  if (ec || !*alive) {
    client->close();
    co_return;
  }
  // With its head complete, the client can no longer be pushed out by newer connections.
  std::erase_if(_pending, [&](const std::weak_ptr<Client>& w) { return w.expired() || w.lock() == client; });
  std::string error;
  // Dropping two bytes removes the blank line but keeps the line end of the last header.
  const auto head = parseRequestHead(std::string_view(buffer).substr(0, headEnd - 2), error);
  if (!head) co_return co_await respond(client, refusal(400, error));
  // A page's request (a fetch, a WebSocket, a navigation) is answered only when its origin is
  // listed: a browser applies no CORS to a WebSocket, so the origin is checked here for all.
  const auto origin = head->header("origin");
  const std::string* listed = origin ? listedOrigin(*origin) : nullptr;
  // Sec-Fetch-Site catches browser requests that carry no Origin, such as a plain navigation; with
  // no origin to look up they are refused.
  if ((origin || head->header("sec-fetch-site")) && !listed)
    co_return co_await respond(client, refusal(403, "requests from web pages are refused unless external-controller-cors lists their origin"));
  // Vary keeps a cache from handing the answer made for one origin to a page of another.
  if (listed) client->cors = "Access-Control-Allow-Origin: " + *listed + "\r\nVary: Origin\r\n";
  // With no secret to ask for, the Host is what tells a local client from a page whose own domain
  // name was pointed at this machine.
  if (_config.secret.empty() && !literalHost(head->header("host").value_or("")))
    co_return co_await respond(client, refusal(403, "the Host must be an address or localhost"));
  // Handled before the secret, because browsers send a preflight without the Authorization header.
  if (head->method == "OPTIONS") co_return co_await preflight(client, *head);
  // A target that does not parse is not refused here but after the secret check, so that a caller
  // without the secret gets the 401 instead.
  auto request = controller::parseTarget(head->method, head->target);
  const StreamKind kind = request ? controller::streamOf(*request) : StreamKind::none;
  const bool webSocket = headerHas(*head, "upgrade", "websocket");
  if (!_config.secret.empty()) {
    const std::string given = head->header("authorization").value_or("");
    // Seven is the length of "bearer " with its space; the scheme's case is ignored, the rest is
    // compared as given.
    const bool bearer = given.size() > 7 && lowerCopy(given.substr(0, 7)) == "bearer ";
    // A browser cannot set a header on a WebSocket: a stream's socket takes the secret as ?token=.
    const std::string* token = nullptr;
    if (webSocket && kind != StreamKind::none)
      if (const auto it = request->query.find("token"); it != request->query.end()) token = &it->second;
    if (!secretMatches(_config.secret, bearer ? std::string_view(given).substr(7) : std::string_view()) &&
        !(token && secretMatches(_config.secret, *token)))
      co_return co_await respond(client, refusal(401, "Unauthorized"), "WWW-Authenticate: Bearer\r\n");
  }
  // Counted after the secret check, so refused callers take none of these places.
  if (*_busy >= kMaxBusy) co_return co_await respond(client, refusal(503, "too many requests at once"));
  ++*_busy;
  // Gives the place back on each way out of the coroutine, and shares ownership of the count
  // because the controller may be gone by then.
  struct Busy {
    std::shared_ptr<size_t> n;
    ~Busy() { --*n; }
  } busy{_busy};
  // Stays 0 when the header is missing or not a number, which leaves the request with an empty
  // body.
  size_t length = 0;
  if (const auto text = head->header("content-length")) {
    std::from_chars(text->data(), text->data() + text->size(), length);
    if (length > kMaxBody) co_return co_await respond(client, refusal(413, "the body is larger than 1 MiB"));
  }
  std::string body = buffer.substr(headEnd);
  if (body.size() < length) {
    const size_t had = body.size();
    body.resize(length);
    // Reads exactly what is still owed: with a length of 100 and 30 bytes already in the buffer,
    // 70 more.
    co_await asio::async_read(client->socket, asio::buffer(body.data() + had, length - had), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !*alive) co_return client->close();
  }
  // Cuts off whatever came after the announced length: 10 buffered bytes with a length of 4 leave
  // 4.
  body.resize(length);
  if (!request) co_return co_await respond(client, refusal(400, "the target is not a path"));
  request->body = std::move(body);
  // Connections are streamed only over a WebSocket; a plain request for them falls through to the
  // routes and gets a single answer. The other kinds stream either way.
  if (kind != StreamKind::none && (webSocket || kind != StreamKind::connections)) {
    if (webSocket) {
      const auto key = head->header("sec-websocket-key");
      if (!key || head->header("sec-websocket-version").value_or("") != "13")
        co_return co_await respond(client, refusal(400, "a WebSocket request needs Sec-WebSocket-Key and version 13"));
      // The request's deadline must be off before streaming, or it would close a healthy stream;
      // stream() then uses the same timer for its samples.
      client->timer.cancel();
      const std::string accepted = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                                   controller::webSocketAccept(*key) + "\r\n\r\n";
      co_await asio::async_write(client->socket, asio::buffer(accepted), asio::redirect_error(asio::use_awaitable, ec));
    } else {
      if (kind == StreamKind::logs && request->query.count("level") && !logLevelFromName(request->query["level"]))
        co_return co_await respond(client, refusal(400, "level must be debug, info, warning, error or silent"));
      client->timer.cancel();
      const std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n" +
                                  client->cors + "Connection: close\r\n\r\n";
      co_await asio::async_write(client->socket, asio::buffer(chunked), asio::redirect_error(asio::use_awaitable, ec));
    }
    if (!ec && *alive) co_await stream(client, std::move(*request), webSocket);
    co_return client->close();
  }
  // The answer may take longer than the time allowed for receiving the request, so the deadline is
  // lifted first.
  client->timer.cancel();
  const Reply reply = co_await _routes.answer(std::move(*request));
  if (!*alive) co_return;
  co_await respond(client, reply);
}

// The bytes live in this coroutine until the write ends, as the buffer only points at them. A
// failed write is ignored, since the connection is closed either way.
asio::awaitable<void> ExternalController::respond(std::shared_ptr<Client> client, Reply reply, std::string extra) {
  boost::system::error_code ignored;
  client->timer.cancel();
  const std::string bytes = replyBytes(reply, client->cors + extra);
  co_await asio::async_write(client->socket, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ignored));
  client->close();
}

// An empty `cors` here means that no listed origin was given. `head` is a reference into the
// caller, which stays alive because it awaits this call.
asio::awaitable<void> ExternalController::preflight(std::shared_ptr<Client> client, const RequestHead& head) {
  if (client->cors.empty() || !head.header("access-control-request-method"))
    co_return co_await respond(client, refusal(405, "OPTIONS answers only the preflight of a page external-controller-cors lists"));
  // Chromium asks before a page of a farther network (a public site) reaches this one.
  const bool privateNetwork = headerHas(head, "access-control-request-private-network", "true");
  if (privateNetwork && !_config.cors.allowPrivateNetwork)
    co_return co_await respond(client, refusal(403, "external-controller-cors does not allow private network access"));
  std::string allowed =
      "Access-Control-Allow-Methods: GET, PUT, PATCH, DELETE\r\n"
      "Access-Control-Allow-Headers: Authorization, Content-Type\r\n"
      "Access-Control-Max-Age: 600\r\n";
  if (privateNetwork) allowed += "Access-Control-Allow-Private-Network: true\r\n";
  // The origin lines are added by respond() from the client, so only the preflight's own headers
  // are passed.
  co_await respond(client, Reply{204, nullptr}, std::move(allowed));
}

// Compares the whole text exactly. The pointer leads into the configuration, which apply()
// replaces, so it must be used before the next wait.
const std::string* ExternalController::listedOrigin(std::string_view origin) const {
  for (const auto& entry : _config.cors.allowOrigins)
    if (entry == origin) return &entry;
  return nullptr;
}

// Two coroutines share the socket: one reads to notice the client leaving, this one writes.
// Whichever ends first clears `open`, and the other stops at its next check.
asio::awaitable<void> ExternalController::stream(std::shared_ptr<Client> client, Request request, bool webSocket) {
  const auto alive = _alive;
  const StreamKind kind = controller::streamOf(request);
  auto open = std::make_shared<bool>(true);
  // The client's side: a WebSocket's close frame, or the connection's end, stops the stream.
  asio::co_spawn(
      _executor,
      [client, open, webSocket]() -> asio::awaitable<void> {
        std::string frames;
        char piece[4096];
        while (*open) {
          boost::system::error_code ec;
          const size_t n = co_await client->socket.async_read_some(asio::buffer(piece), asio::redirect_error(asio::use_awaitable, ec));
          if (ec) break;
          // Bytes sent on a plain stream are dropped; reading goes on just to learn when the
          // connection ends.
          if (!webSocket) continue;
          // A frame may arrive over several reads, so the unread rest stays in `frames` for the
          // next one.
          frames.append(piece, n);
          bool bad = false, closing = false;  // each take resets `bad`: a close frame is kept apart
          while (auto frame = controller::takeWebSocketFrame(frames, bad))
            if (frame->opcode == controller::kWsClose) closing = true;
          if (bad || closing) break;
        }
        *open = false;
        // Wakes a stream waiting between samples. A log stream waits on its own timer and notices
        // within a second.
        client->timer.cancel();
      },
      asio::detached);
  std::shared_ptr<LogTap> tap;
  // An unknown level over a WebSocket falls back to info; a plain request with one was already
  // refused with 400.
  if (kind == StreamKind::logs) {
    const auto level = logLevelFromName(request.query.count("level") ? request.query["level"] : "info");
    tap = std::make_shared<LogTap>(_executor, level.value_or(LogLevel::info));
    _logTaps.push_back(tap);
    tapLog();
  }
  const auto every = intervalOf(request);
  boost::system::error_code ec;
  while (*open && *alive) {
    std::vector<std::string> texts;
    if (tap) {
      // Wakes when a line arrives or after a second, so the loop also notices a client that left
      // while the log was quiet.
      if (tap->lines.empty()) {
        tap->wake.expires_after(std::chrono::seconds(1));
        co_await tap->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      texts.assign(tap->lines.begin(), tap->lines.end());
      tap->lines.clear();
    } else {
      client->timer.expires_after(every);
      co_await client->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      // The wait may have been cut short by the client leaving or the controller going; the
      // samples below need the controller.
      if (!*open || !*alive) break;
      const Json sample = kind == StreamKind::traffic ? _routes.traffic() : kind == StreamKind::memory ? _routes.memory() : _routes.connections();
      texts.push_back(sample.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    if (!*open || !*alive) break;
    std::string bytes;
    for (const auto& text : texts) bytes += webSocket ? controller::webSocketFrame(controller::kWsText, text) : chunk(text);
    // A quiet second of the log gives nothing to send, and an empty write is skipped.
    if (bytes.empty()) continue;
    co_await asio::async_write(client->socket, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
  }
  if (webSocket && *alive) {
    // The two bytes are 0x03e8, status 1000 for a normal closure, in network order.
    const std::string closing = controller::webSocketFrame(controller::kWsClose, std::string("\x03\xe8", 2));
    co_await asio::async_write(client->socket, asio::buffer(closing), asio::redirect_error(asio::use_awaitable, ec));
  }
  *open = false;
  // The tap is released first, so that tapLog() finds its weak pointer expired and removes it;
  // with no tap left, the log's hook is taken off.
  if (tap && *alive) {
    tap.reset();
    tapLog();
  }
}

// Called whenever a log stream starts or ends; a single hook serves all taps, however many there
// are.
void ExternalController::tapLog() {
  std::erase_if(_logTaps, [](const std::weak_ptr<LogTap>& w) { return w.expired(); });
  if (_logTaps.empty()) {
    _log.setTap(nullptr);
    return;
  }
  _log.setTap([this, alive = _alive](LogLevel level, std::string_view text) {
    Json line = {{"type", logLevelName(level)}, {"payload", text}};
    // Lines may be written on another loop: they are handed to the controller's.
    asio::post(_executor, [this, alive, level, line = line.dump(-1, ' ', false, Json::error_handler_t::replace)] {
      // Tested here, on the controller's loop, because the controller may have gone between the
      // post and this run.
      if (!*alive) return;
      for (const auto& w : _logTaps)
        if (auto tap = w.lock(); tap && level >= tap->level) {
          // A client that reads too slowly loses its oldest lines, which keeps the queue at 1024
          // and never holds up the writer of the log.
          if (tap->lines.size() >= kMaxQueuedLines) tap->lines.pop_front();
          tap->lines.push_back(line);
          tap->wake.cancel();
        }
    });
  });
}

}  // namespace ovplat::core

#include "helper/service/hub/helper_connection.h"

#include <limits>

#include "helper/service/hub/blocking_jobs.h"
#include "helper/service/hub/http2_session.h"

namespace ovhelper {

namespace {

constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

std::string_view bufferText(const beast::flat_buffer& buffer) {
  auto data = buffer.data();
  return {static_cast<const char*>(data.data()), data.size()};
}

}  // namespace

HelperConnection::HelperConnection(asio::ip::tcp::socket socket, ServingContext& context)
    : _context(context), _stream(std::move(socket)) {}

HelperConnection::~HelperConnection() {
  // The session goes first: its callbacks reach back into this object.
  _http2.reset();
  if (_id) _context.connections.remove(*_id);
}

void HelperConnection::start() {
  _id = _context.connections.add(weak_from_this());
  if (!_id) {
    closeSocket();
    return;
  }
  asio::co_spawn(_stream.get_executor(), [self = shared_from_this()] { return self->run(); }, asio::detached);
}

void HelperConnection::requestClose() {
  asio::post(_stream.get_executor(), [self = shared_from_this()] {
    self->_closing = true;
    if (self->_http2) {
      self->_http2->goAway();
      asio::co_spawn(self->_stream.get_executor(), [self] { return self->flushHttp2(); }, asio::detached);
    } else if (self->_idle) {
      self->closeSocket();
    }
  });
}

void HelperConnection::closeSocket() {
  if (_closed) return;
  _closed = true;
  beast::error_code ignored;
  _stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  _stream.socket().close(ignored);
}

asio::awaitable<void> HelperConnection::run() {
  // The protocol: HTTP/2 when the bytes open with the client preface.
  bool http2 = false;
  for (;;) {
    std::string_view data = bufferText(_buffer);
    size_t n = std::min(data.size(), kHttp2Preface.size());
    if (data.substr(0, n) != kHttp2Preface.substr(0, n)) break;
    if (data.size() >= kHttp2Preface.size()) {
      http2 = true;
      break;
    }
    _stream.expires_after(kIdleTimeout);
    beast::error_code ec;
    size_t got = co_await _stream.async_read_some(_buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || _closed) {
      closeSocket();
      co_return;
    }
    _buffer.commit(got);
  }
  if (http2) {
    co_await serveHttp2();
  } else {
    co_await serveHttp1();
    closeSocket();
  }
}

// Temporaries with destructors are kept out of co_await expressions throughout: GCC 12
// mishandles their lifetime there.
asio::awaitable<Reply> HelperConnection::runDispatch(const Dispatch& dispatch) {
  if (!dispatch.blocking()) co_return _context.routes.run(dispatch);
  const HelperRoutes* routes = &_context.routes;
  std::function<Reply()> job = [routes, dispatch] { return routes->run(dispatch); };
  Reply reply = co_await asyncRunBlocking(_context.blocking, std::move(job), asio::use_awaitable);
  co_return reply;
}

asio::awaitable<bool> HelperConnection::writeHttp1(const Reply& reply, unsigned version, bool keepAlive,
                                                  bool headOnly) {
  http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
  for (const auto& [key, value] : reply.headers) {
    if (key != "connection") response.set(key, value);
  }
  response.set(http::field::date, httpDate());
  if (keepAlive) response.keep_alive(true);
  else response.set(http::field::connection, "close");
  _stream.expires_after(kTransferTimeout);
  beast::error_code ec;
  if (headOnly) {
    // A reply to HEAD is its header alone; the length is the one a GET would have.
    http::response<http::empty_body> header{std::move(response.base())};
    header.content_length(reply.body.size());
    co_await http::async_write(_stream, header, asio::redirect_error(asio::use_awaitable, ec));
  } else {
    response.body() = reply.body;
    response.prepare_payload();
    co_await http::async_write(_stream, response, asio::redirect_error(asio::use_awaitable, ec));
  }
  co_return !ec;
}

asio::awaitable<void> HelperConnection::serveHttp1() {
  for (;;) {
    if (_closing || _closed) co_return;
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeaderBytes);
    // A declared length is judged by the routes; the limit applies once a body is read.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    _idle = true;
    _stream.expires_after(kIdleTimeout);
    beast::error_code ec;
    co_await http::async_read_header(_stream, _buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    _idle = false;
    if (_closed) co_return;
    if (ec) {
      // A request the parser cannot take; a closed or silent connection just ends.
      if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == beast::error::timeout ||
          ec.category() == asio::error::get_system_category() || ec.category() == asio::error::get_misc_category()) {
        co_return;
      }
      const Reply malformed = errorReply(400, "invalidRequest", "malformed HTTP request");
      co_await writeHttp1(malformed, 11, false, false);
      co_return;
    }

    parser.body_limit(kMaxRequestBody);
    const auto& message = parser.get();
    RequestHead head;
    auto method = message.method_string();
    head.method = std::string(method.data(), method.size());
    auto target = message.target();
    head.target = std::string(target.data(), target.size());
    for (const auto& field : message) {
      auto name = field.name_string();
      auto value = field.value();
      head.headers.emplace_back(lowerCase({name.data(), name.size()}), std::string(value.data(), value.size()));
    }
    const unsigned version = message.version();
    bool keepAlive = message.keep_alive();
    bool mustClose = false;

    std::optional<Reply> reply;
    std::optional<Dispatch> dispatch;
    auto decision = _context.routes.onHead(head);
    if (auto* refused = std::get_if<Reply>(&decision)) {
      reply = std::move(*refused);
    } else if (auto* ready = std::get_if<Dispatch>(&decision)) {
      dispatch = std::move(*ready);
    }

    if (auto* needed = std::get_if<BodyNeeded>(&decision)) {
      _stream.expires_after(kTransferTimeout);
      co_await http::async_read(_stream, _buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        reply = _context.routes.bodyUnreadable();
        mustClose = true;
      } else {
        auto after = _context.routes.onBody(needed->route, parser.get().body());
        if (auto* refused = std::get_if<Reply>(&after)) reply = std::move(*refused);
        else dispatch = std::move(std::get<Dispatch>(after));
      }
    } else if (!(reply && reply->closeConnection) && !parser.is_done()) {
      // A body no route reads is read and dropped, so the next request starts where it
      // should; one too long to drop closes the connection instead.
      auto length = parser.content_length();
      if (length && *length > kMaxRequestBody) {
        mustClose = true;
      } else {
        _stream.expires_after(kTransferTimeout);
        co_await http::async_read(_stream, _buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) mustClose = true;
      }
    }
    if (!reply) {
      Reply ran = co_await runDispatch(*dispatch);
      reply = std::move(ran);
    }
    if (_closed) co_return;

    keepAlive = keepAlive && !mustClose && !reply->closeConnection && !_closing;
    const bool written = co_await writeHttp1(*reply, version, keepAlive, head.method == "HEAD");
    if (!written || !keepAlive) co_return;
  }
}

asio::awaitable<void> HelperConnection::serveHttp2() {
  _idle = false;
  _http2 = std::make_unique<Http2Session>(_context.routes, [this](std::int32_t streamId, Dispatch dispatch) {
    asio::co_spawn(
        _stream.get_executor(),
        [self = shared_from_this(), streamId, dispatch = std::move(dispatch)]() mutable {
          return self->runStream(streamId, std::move(dispatch));
        },
        asio::detached);
  });
  if (_closing) _http2->goAway();
  bool ok = _http2->receive(bufferText(_buffer));
  _buffer.consume(_buffer.size());
  co_await flushHttp2();
  while (ok && !_closed && _http2->wantsIo()) {
    _stream.expires_after(kIdleTimeout);
    beast::error_code ec;
    size_t got = co_await _stream.async_read_some(_buffer.prepare(16384), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || _closed) break;
    _buffer.commit(got);
    ok = _http2->receive(bufferText(_buffer));
    _buffer.consume(_buffer.size());
    co_await flushHttp2();
  }
  _readDone = true;
  // A writer still at work closes the connection when it is done.
  if (!_writing) {
    co_await flushHttp2();
    closeSocket();
  }
}

asio::awaitable<void> HelperConnection::flushHttp2() {
  if (_writing || _closed || !_http2) co_return;
  _writing = true;
  for (;;) {
    std::string out = _http2->takeOutput();
    if (out.empty()) break;
    _stream.expires_after(kTransferTimeout);
    beast::error_code ec;
    co_await asio::async_write(_stream, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || _closed) {
      _writing = false;
      closeSocket();
      co_return;
    }
  }
  _writing = false;
  if (_readDone || !_http2->wantsIo()) {
    closeSocket();
  } else {
    _stream.expires_after(kIdleTimeout);
  }
}

asio::awaitable<void> HelperConnection::runStream(std::int32_t streamId, Dispatch dispatch) {
  Reply reply = co_await runDispatch(dispatch);
  if (_closed || !_http2) co_return;
  _http2->respond(streamId, reply);
  co_await flushHttp2();
}

std::optional<std::uint64_t> ConnectionSet::add(std::weak_ptr<HelperConnection> connection) {
  std::lock_guard lock(_mutex);
  if (_closing) return std::nullopt;
  std::uint64_t id = _next++;
  _live.emplace(id, std::move(connection));
  return id;
}

void ConnectionSet::remove(std::uint64_t id) {
  std::lock_guard lock(_mutex);
  _live.erase(id);
  if (_live.empty()) _emptied.notify_all();
}

void ConnectionSet::closeAll() {
  std::vector<std::shared_ptr<HelperConnection>> live;
  {
    std::lock_guard lock(_mutex);
    _closing = true;
    for (auto& [id, weak] : _live) {
      if (auto connection = weak.lock()) live.push_back(std::move(connection));
    }
  }
  for (auto& connection : live) connection->requestClose();
}

void ConnectionSet::waitUntilEmpty() {
  std::unique_lock lock(_mutex);
  _emptied.wait(lock, [this] { return _live.empty(); });
}

std::size_t ConnectionSet::size() const {
  std::lock_guard lock(_mutex);
  return _live.size();
}

}  // namespace ovhelper

#pragma once

// The server side of one HTTP/2 connection (nghttp2) over a decrypted client stream: requests
// come out whole (headers and body, the body within a limit), answers go in as a head and then
// body pieces that the connection's flow control paces. One reading loop feeds the session;
// everything runs on the connection's executor.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/core/lib/mitm/capture.h"
#include "platform/core/lib/stream.h"

struct nghttp2_session;

namespace ovplat::core {

class H2Server {
public:
  struct Request {
    int32_t id = 0;
    HeaderList headers;  // pseudo-headers (":method", ":path", ...) first, as received
    std::string body;
    bool tooLarge = false;  // the body passed the limit; `body` holds its start
  };

  H2Server(Stream& stream, boost::asio::any_io_executor executor, size_t maxBody);
  ~H2Server();
  H2Server(const H2Server&) = delete;
  H2Server& operator=(const H2Server&) = delete;

  // Sends the server's settings, then reads the client until it leaves or the session ends.
  boost::asio::awaitable<void> readLoop();
  // The next complete request in arrival order; none once the client has gone.
  boost::asio::awaitable<std::optional<Request>> nextRequest();

  // The answer's head; `withBody` false ends the stream with it. Names go out lower-cased,
  // connection-specific headers are left out.
  boost::asio::awaitable<void> respond(int32_t id, int status, const HeaderList& headers, bool withBody);
  // A piece of the answer's body; waits while the client is slow to take what was sent.
  // False when the stream is gone (the client reset it).
  boost::asio::awaitable<bool> write(int32_t id, std::string_view piece);
  boost::asio::awaitable<void> end(int32_t id);
  // No stream after `lastId` will be served: the client retries later ones on a new connection.
  boost::asio::awaitable<void> goAway(int32_t lastId);

  bool clientGone() const { return _gone; }

private:
  struct StreamState {
    Request request;
    std::string pending;  // body bytes not yet taken by the session
    bool ended = false, closed = false, deferred = false;
    bool active = false;  // handed out by nextRequest, forgotten by end
  };

  friend struct H2Callbacks;
  boost::asio::awaitable<void> flush();
  boost::asio::awaitable<void> wait();
  void wake();

  Stream& _stream;
  nghttp2_session* _session = nullptr;
  boost::asio::steady_timer _wake;
  size_t _maxBody;
  std::map<int32_t, StreamState> _streams;
  std::deque<int32_t> _ready;
  bool _gone = false, _writing = false, _again = false;
};

}  // namespace ovplat::core

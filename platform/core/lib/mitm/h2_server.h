#pragma once

// The server side of one HTTP/2 connection (nghttp2) over a decrypted client stream: requests
// come out whole (headers and body, the body within a limit), in arrival order, and may be
// answered in any order and at once: each answer goes in as a head and then body pieces that
// the connection's flow control paces, at most 256 KiB waiting per stream.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/core/lib/mitm/h2_session.h"

namespace ovplat::core {

class H2Server : public H2Session {
public:
  struct Request {
    int32_t id = 0;
    HeaderList headers;  // pseudo-headers (":method", ":path", ...) first, as received
    std::string body;
    bool tooLarge = false;  // the body passed the limit; `body` holds its start
  };

  H2Server(Stream& stream, boost::asio::any_io_executor executor, size_t maxBody);
  ~H2Server();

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
  // Drops a stream handed out that will not be answered (end() not reached); the client sees it reset.
  void forget(int32_t id);
  // No stream after the last one handed out will be served: those the client sent later are
  // refused, and it retries them on a new connection.
  boost::asio::awaitable<void> goAway();

  bool clientGone() const { return gone(); }
  // Until every stream handed out was forgotten by end() or the client left.
  boost::asio::awaitable<void> settle();

private:
  struct StreamState {
    Request request;
    std::string pending;  // body bytes not yet taken by the session
    bool ended = false, closed = false, deferred = false;
    bool active = false;  // handed out by nextRequest, forgotten by end
  };

  friend struct H2Callbacks;

  size_t _maxBody;
  std::map<int32_t, StreamState> _streams;
  std::deque<int32_t> _ready;
  int32_t _lastHanded = 0;
  bool _goingAway = false;
};

}  // namespace ovplat::core

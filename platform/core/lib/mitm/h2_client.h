#pragma once

// The client side of one HTTP/2 connection (nghttp2) to a server that chose "h2": many requests
// at once, each sent with its whole body, each answer read as a head and then its body. What a
// stream has received and not yet read is held within its flow-control window (256 KiB): a
// slow reader stops the server on its stream only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/lib/mitm/h2_session.h"

namespace ovplat::core {

class H2Client : public H2Session {
public:
  struct Response {
    int status = 0;
    HeaderList headers;  // as received, lower-cased, without ":status"
    bool ended = false;  // no body follows
  };

  H2Client(Stream& stream, boost::asio::any_io_executor executor);
  ~H2Client();

  // Reads the server until it leaves or the session ends.
  boost::asio::awaitable<void> readLoop();
  // Opens a stream for the request (pseudo-headers first) with `body`, ended after it; 0 when
  // the session cannot take one.
  boost::asio::awaitable<int32_t> request(H2Headers headers, std::optional<std::string> body);
  // The final answer's head (interim ones skipped); none when the stream ended without one.
  boost::asio::awaitable<std::optional<Response>> response(int32_t id);
  // Up to `into`'s size of the answer's body; 0 at its end. Throws when the stream was reset.
  boost::asio::awaitable<size_t> read(int32_t id, boost::asio::mutable_buffer into);
  // Resets the stream if it is still open and drops it.
  void forget(int32_t id);
  // The body of stream `id` as a byte stream (eof at its end).
  std::unique_ptr<Stream> bodyOf(int32_t id);

private:
  struct StreamState {
    std::string out;  // the request body not yet taken by the session
    std::optional<Response> response;
    Response building;
    std::string received;  // answer bytes not yet read
    bool ended = false, closed = false;
    uint32_t error = 0;
  };

  friend struct H2ClientCallbacks;

  std::map<int32_t, StreamState> _streams;
};

}  // namespace ovplat::core

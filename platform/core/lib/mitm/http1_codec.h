#pragma once

// HTTP/1.1 framing as the interception reads and writes it: heads parsed and written, header
// lists edited, and bodies read piece by piece with their transfer coding (length, chunked, or
// up to the connection's end) undone.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/lib/mitm/capture.h"
#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core::http1 {

namespace asio = boost::asio;

inline constexpr size_t kMaxHead = 64 * 1024;
inline constexpr size_t kChunk = 64 * 1024;

// Header names compare without regard to case.
bool sameName(std::string_view a, std::string_view b);

// A message that cannot be carried on: the client gets `status` when it is not 0.
struct HttpFault : std::runtime_error {
  int status;
  HttpFault(int s, const std::string& what) : std::runtime_error(what), status(s) {}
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

enum class Framing { none, length, chunked, close };
struct Body {
  Framing framing = Framing::none;
  uint64_t length = 0;
};
// Where a body's bytes come from, piece by piece, with its transfer coding undone.
struct BodyCursor {
  Body body;
  uint64_t left = 0;
  bool started = false, afterChunk = false, done = false;
};

Message parseHead(const std::string& head, int faultStatus);
std::string headText(const Message& m);
void removeHeader(HeaderList& headers, std::string_view name);
bool hasToken(const HeaderList& headers, std::string_view name, std::string_view token);
Body requestBody(const HeaderList& headers);
Body responseBody(const std::string& method, int status, const HeaderList& headers);
const char* reasonOf(int status);
void setHeader(HeaderList& headers, const std::string& name, const std::string& value);
// Headers a script handed over, with the framing of the message as it is carried: a body that
// still streams keeps its Content-Length or Transfer-Encoding whatever the script wrote.
HeaderList withFraming(HeaderList headers, const HeaderList& carried);
// The next piece of a body, empty at its end.
boost::asio::awaitable<std::string> nextPiece(Reader& from, BodyCursor& c);

}  // namespace ovplat::core::http1

#pragma once

// The HTTP/2 transport of vmess and vless proxies ("h2", over TLS with ALPN h2): one HTTP/2
// connection per proxied connection, one PUT stream on it whose request body carries the bytes
// up and whose answer's body carries them down, under HTTP/2 flow control both ways. The same
// stream, with its own request, carries the gRPC transport (grpc_transport).

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/transport/stream.h"

typedef struct nghttp2_session nghttp2_session;

namespace ovplat::core {

struct H2Options {
  std::string authority;  // one of the proxy's hosts, or the server name
  std::string path = "/";
  std::string method = "PUT", scheme = "https";
  std::vector<std::pair<std::string, std::string>> headers;  // beyond the pseudo-headers
  // Whether open() waits for the answer's head (the h2 server answers before reading the body;
  // a gRPC one only once the proxied server answered).
  bool awaitAnswer = true;
  std::string transport = "h2";  // names it in errors
};

// The proxy's h2-opts: a host picked at random from the list.
H2Options h2Options(const ProxyDef& proxy, const std::string& serverName);

class H2Stream : public Stream {
public:
  H2Stream(Stream& inner, boost::asio::any_io_executor executor, H2Options options);
  ~H2Stream() override;
  H2Stream(const H2Stream&) = delete;
  H2Stream& operator=(const H2Stream&) = delete;

  // Opens the stream and, with awaitAnswer, waits for the answer's head; throws DialError
  // unless it is 200.
  boost::asio::awaitable<void> open();
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  // Ends the request body with the next frames sent.
  void shutdownSend() override;

  // The answer's status (0 until its head came) and the last value of a header of its head or
  // trailers (names in lower case); empty when it sent none.
  int status() const { return _status; }
  // Whether the answer ended (the server's END_STREAM, or the stream closed).
  bool answerEnded() const { return _closed || _answerEnded; }
  std::string answerHeader(std::string_view name) const;
  const H2Options& options() const { return _options; }

  // Called by the session's callbacks.
  void onData(const uint8_t* data, size_t n);
  void onHeader(std::string_view name, std::string_view value);
  void onClose() { _closed = true; }
  void onAnswerEnd() { _answerEnded = true; }
  size_t takeOut(uint8_t* into, size_t n, bool& end);

private:
  boost::asio::awaitable<void> flush();
  // Reads from the server once and feeds the session; false at the end.
  boost::asio::awaitable<bool> receive();

  Stream& _inner;
  H2Options _options;
  nghttp2_session* _session = nullptr;
  int32_t _id = -1;
  int _status = 0;
  bool _closed = false, _answerEnded = false, _sendEnded = false, _writing = false, _again = false;
  std::vector<std::pair<std::string, std::string>> _answer;  // head and trailers, as they came
  std::string _out;       // request body not yet taken by the session
  std::string _received;  // answer body not yet read
  size_t _receivedAt = 0;
  std::vector<uint8_t> _buffer;
  boost::asio::steady_timer _drained;  // wakes a writer waiting for the window
};

}  // namespace ovplat::core

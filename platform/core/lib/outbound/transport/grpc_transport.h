#pragma once

// The gRPC transport of vmess and vless proxies ("grpc"; over TLS with ALPN h2, or HTTP/2 with
// prior knowledge without it): one HTTP/2 connection per proxied connection, one call of the
// bidirectional method Tun of the service "grpc-service-name" on it. Each way the bytes travel
// as gRPC messages `Hunk { bytes data = 1; }` (flag 0, BE32 length, the protobuf); where
// messages and DATA frames begin and end means nothing.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/transport/h2_transport.h"

namespace ovplat::core {

// The call's request: POST /<service>/Tun to `serverName`.
H2Options grpcOptions(const ProxyDef& proxy, const std::string& serverName);

// The gRPC status codes of a call's end (grpc-status), as error codes.
const boost::system::error_category& grpcStatusCategory();

// Reads the bytes out of a stream of Hunk messages, fed as they come.
class HunkReader {
public:
  void feed(const uint8_t* data, size_t n);
  // Up to `room` bytes of data into `into`; 0 when what was fed holds no more yet. Throws
  // boost::system::system_error on a message that is not a plain Hunk.
  size_t take(uint8_t* into, size_t room);
  // Whether it stands between messages (an end there is clean).
  bool between() const { return _messageLeft == 0 && _rawAt == _raw.size(); }

private:
  // A field's tag and, for a length-delimited one, its length, when fed in whole.
  bool fieldHead();
  std::string _raw;  // fed and not yet taken
  size_t _rawAt = 0;
  uint64_t _messageLeft = 0;   // bytes of the current message not yet taken
  uint64_t _dataLeft = 0;      // of its current field
  bool _dataIsPayload = false;  // the field is data = 1 (others are skipped)
};

// `bytes` as Hunk messages, as many as it takes.
std::string hunks(std::string_view bytes);

class GrpcStream : public Stream {
public:
  GrpcStream(Stream& inner, boost::asio::any_io_executor executor, H2Options options);

  // Opens the call; its answer comes only with the proxied server's first bytes, so an answer
  // that refuses it (a service the server does not serve, an HTTP error) is heard by the reads.
  boost::asio::awaitable<void> open() { return _h2.open(); }
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  void shutdownSend() override { _h2.shutdownSend(); }

private:
  // Throws unless the answer's head (once it came) is a gRPC one.
  void checkHead();
  // Throws the call's status once it ended with one other than OK.
  void checkStatus();
  // At the answer's end: throws the call's status unless it is OK; eof when it is.
  [[noreturn]] void ended();

  H2Stream _h2;
  HunkReader _reader;
  bool _headChecked = false;
  std::vector<uint8_t> _buffer;
};

}  // namespace ovplat::core

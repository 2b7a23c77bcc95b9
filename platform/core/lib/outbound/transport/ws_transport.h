#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// The WebSocket transport of vmess and vless proxies: an HTTP/1.1 upgrade, then the proxied
// bytes in masked binary frames up and the server's data frames down. With early data the
// upgrade waits for the first write and carries its first bytes (base64url) in a header, or
// after the path when no header is named.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

struct WsOptions {
  std::string path = "/";
  std::string host;                                        // the Host header
  std::vector<std::pair<std::string, std::string>> headers;  // the others, as written
  size_t maxEarlyData = 0;
  std::string earlyDataHeader;  // empty: after the path
};

// A proxy's ws-opts; `serverName` (and the port) is the Host when the headers name none.
WsOptions wsOptions(const ProxyDef& proxy, const std::string& serverName);

// The value of Sec-WebSocket-Accept for a key.
std::string wsAccept(const std::string& key);

class WsStream : public Stream {
public:
  WsStream(Stream& inner, WsOptions options);
  // Without early data: the upgrade now. With it: at the first write.
  boost::asio::awaitable<void> handshake();
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  void shutdownSend() override { _inner.shutdownSend(); }
  bool portable() const override { return _inner.portable(); }

private:
  // The upgrade carrying `early` (possibly none); throws DialError when refused.
  boost::asio::awaitable<void> upgrade(std::string_view early);
  void appendFrame(uint8_t opcode, const uint8_t* data, size_t n);
  boost::asio::awaitable<bool> fill(size_t n);

  Stream& _inner;
  WsOptions _options;
  bool _upgraded = false;
  bool _writing = false;
  std::string _pendingPong;
  bool _pongDue = false;
  std::vector<uint8_t> _in;
  size_t _inStart = 0, _inEnd = 0;
  uint64_t _payloadLeft = 0;  // of the data frame being read
  std::vector<uint8_t> _out;
};

}  // namespace ovplat::core

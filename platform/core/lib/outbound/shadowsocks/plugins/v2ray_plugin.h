#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// The v2ray plugin's client: a WebSocket (over TLS with "tls"), carrying the stream as it is
// or, with mux (the plugin's own default), as the one session of Mux.Cool frames:
//   frame    = BE16 metadata length | metadata | [BE16 data length | data]   (option & 0x01)
//   metadata = session 2 | status 1 | option 1 | (New) network 1 | port 2 | atyp 1 | address
// New (1) opens the session with the first data, Keep (2) carries the rest, End (3) ends it,
// KeepAlive (4) carries nothing of it. The server ignores New's address.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/transport/layers.h"

namespace ovplat::core {

// Until the first byte comes through `inner`, the server has not answered; an end or error
// meanwhile is thrown again with `reason` in front of it.
class AnswerWatch : public Stream {
public:
  AnswerWatch(Stream& inner, const char* reason) : _inner(inner), _reason(reason) {}
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override { return _inner.writeAll(bytes); }
  boost::asio::awaitable<void> waitReadable() override { return _inner.waitReadable(); }
  bool readable() const override { return _inner.readable(); }
  void shutdownSend() override { _inner.shutdownSend(); }
  bool portable() const override { return _inner.portable(); }
  bool awaitingAnswer() const override { return !_answered; }

private:
  Stream& _inner;
  const char* _reason;
  bool _answered = false;
};

class MuxCoolStream : public Stream {
public:
  explicit MuxCoolStream(Stream& inner) : _inner(inner) {}
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  boost::asio::awaitable<void> waitReadable() override;
  bool readable() const override { return _inStart < _inEnd || _inner.readable(); }
  // The server ends the session on the socket's end as it would on End.
  void shutdownSend() override { _inner.shutdownSend(); }
  bool portable() const override { return _inner.portable(); }
  bool awaitingAnswer() const override { return !_answered; }

  static constexpr uint16_t kSession = 1;
  static constexpr size_t kMaxData = 16384;  // of one frame

private:
  boost::asio::awaitable<bool> fill(size_t n);
  boost::asio::awaitable<size_t> readFrames(boost::asio::mutable_buffer into);

  Stream& _inner;
  bool _opened = false;
  bool _answered = false;
  bool _ended = false;
  std::vector<uint8_t> _in;
  size_t _inStart = 0, _inEnd = 0;
  size_t _dataLeft = 0;  // of the frame being read
  bool _dataOurs = false;  // whether that frame's data is our session's
  std::vector<uint8_t> _out;
};

// Lays the plugin over `stack` (holding the socket to the server): TLS, the WebSocket, the
// mux. Throws DialError.
boost::asio::awaitable<void> openV2rayPlugin(StreamStack& stack, boost::asio::ip::tcp::socket& socket, const ProxyDef& proxy);

}  // namespace ovplat::core

#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// VLESS client without a flow: a plain request head (version 0, the user id, no addons, the
// command and destination) ahead of the payload, the answer's head (version, addons) skipped
// before the first bytes back; then the bytes as they are, or for UDP each datagram behind its
// 16-bit length.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/outbound/vmess/vmess.h"
#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core::vless {

// The request head; `command` 1 TCP, 2 UDP.
std::string requestHead(const Uuid& id, uint8_t command, const std::string& host, uint16_t port);

class VlessStream : public Stream {
public:
  VlessStream(Stream& inner, const Uuid& id, uint8_t command, std::string host, uint16_t port);
  // Sends the head alone, so a destination that speaks first is heard.
  boost::asio::awaitable<void> start();
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override { return _inner.writeAll(bytes); }
  // Waits on the server while nothing is held; the answer's head is read here when it comes.
  boost::asio::awaitable<void> waitReadable() override;
  bool readable() const override { return _start < _end || _inner.readable(); }
  void shutdownSend() override { _inner.shutdownSend(); }
  bool portable() const override { return _inner.portable(); }
  bool awaitingAnswer() const override { return !_answered; }
  std::string refusalHint() const override { return "it does not know the id"; }

  // The largest datagram v2ray relays back whole.
  static constexpr size_t kMaxDatagram = 2046;
  boost::asio::awaitable<void> writePacket(std::string_view datagram);
  boost::asio::awaitable<std::string> readPacket();

private:
  boost::asio::awaitable<void> readAnswerHead();

  Stream& _inner;
  Uuid _id;
  uint8_t _command;
  std::string _host;
  uint16_t _port;
  bool _answered = false;
  std::vector<uint8_t> _in;  // read ahead: [_start, _end) not yet handed on
  size_t _start = 0, _end = 0;
};

}  // namespace ovplat::core::vless

#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// The simple-obfs client: the stream dressed as an HTTP upgrade ("http": the first write is a
// request whose body is the first payload; the answer's head is skipped, then raw bytes) or as
// TLS ("tls": the first write is a ClientHello carrying the first payload as its session
// ticket; the server's hello is skipped, then every write is an application-data record).
// The server never refuses: a wrong mode, host or password is heard only as an answer that is
// not the dressing, or as an end before any answer.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

enum class ObfsMode { http, tls };

struct ObfsOptions {
  ObfsMode mode = ObfsMode::http;
  std::string host;   // the Host header and the SNI
  uint16_t port = 80;  // the server's, in the Host header unless 80
};

class ObfsStream : public Stream {
public:
  ObfsStream(Stream& inner, ObfsOptions options);
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  boost::asio::awaitable<void> waitReadable() override;
  bool readable() const override;
  void shutdownSend() override { _inner.shutdownSend(); }
  bool portable() const override { return _inner.portable(); }
  bool awaitingAnswer() const override { return !_answered; }

  // The largest TLS record the server takes.
  static constexpr size_t kMaxRecord = 16384;

private:
  // The server's dressing before its first payload; throws the mismatch when it is not there.
  boost::asio::awaitable<void> readAnswer();
  boost::asio::awaitable<bool> fill(size_t n);
  void appendRecords(const uint8_t* data, size_t n);

  Stream& _inner;
  ObfsOptions _options;
  bool _sent = false;
  bool _answered = false;
  std::vector<uint8_t> _in;
  size_t _inStart = 0, _inEnd = 0;
  size_t _recordLeft = 0;  // tls: of the record being read
  std::vector<uint8_t> _out;
};

}  // namespace ovplat::core

#pragma once

// A byte stream laid over an upstream socket by a proxy protocol that transforms the bytes
// (Shadowsocks' AEAD chunks, Trojan's TLS). Plain upstreams use the socket itself.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>

#include <cstddef>
#include <string>

namespace ovplat::core {

class Stream {
public:
  virtual ~Stream() = default;
  // At least one byte, or throws boost::system::system_error (asio::error::eof at the end).
  virtual boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) = 0;
  virtual boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) = 0;
  // Returns once a readSome has bytes to give or an end to tell, so a reader takes its buffer
  // only then. While waiting the stream holds none of its own read buffers either. Throws as
  // readSome does.
  virtual boost::asio::awaitable<void> waitReadable() { co_return; }
  // Whether bytes are there for the next readSome (held, or arrived on its socket); true when
  // the stream cannot tell, so a reader keeps its buffer.
  virtual bool readable() const { return true; }
  // The client finished sending: end the upstream's sending half.
  virtual void shutdownSend() = 0;
  // Whether its socket may move to another event loop between its operations: true when it
  // keeps no I/O objects of its own (timers of a TLS stream stay on the loop it was made on).
  virtual bool portable() const { return false; }
  // Whether the upstream has yet to answer the stream's opening (a VMess response header, a
  // VLESS answer): an end meanwhile is the server refusing the handshake.
  virtual bool awaitingAnswer() const { return false; }
  // What a bare end or reset before that answer most likely means, in the user's terms (empty:
  // nothing more than the error itself).
  virtual std::string refusalHint() const { return {}; }
};

}  // namespace ovplat::core

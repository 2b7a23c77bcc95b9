#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// Streams that carry a proxy protocol: the plain socket as a stream, and a stack of layers
// (TLS over the socket, a transport over TLS, the protocol over the transport) owned together,
// the outermost answering.

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <vector>

#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

class SocketStream : public Stream {
public:
  explicit SocketStream(boost::asio::ip::tcp::socket& socket) : _socket(socket) {}
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  boost::asio::awaitable<void> waitReadable() override;
  bool readable() const override;
  void shutdownSend() override;
  bool portable() const override { return true; }

private:
  boost::asio::ip::tcp::socket& _socket;
};

// Layers from the innermost out; each refers only to those before it, so they end in reverse.
class StreamStack : public Stream {
public:
  StreamStack() = default;
  StreamStack(const StreamStack&) = delete;
  StreamStack& operator=(const StreamStack&) = delete;
  ~StreamStack() override;
  // Laid over the top one; returns it.
  template <typename T>
  T& push(std::unique_ptr<T> layer) {
    T& ref = *layer;
    _layers.push_back(std::move(layer));
    return ref;
  }
  bool empty() const { return _layers.empty(); }
  Stream& top() { return *_layers.back(); }
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override { return top().readSome(into); }
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override { return top().writeAll(bytes); }
  boost::asio::awaitable<void> waitReadable() override { return top().waitReadable(); }
  bool readable() const override { return _layers.empty() || _layers.back()->readable(); }
  void shutdownSend() override { top().shutdownSend(); }
  bool portable() const override;
  bool awaitingAnswer() const override { return !_layers.empty() && _layers.back()->awaitingAnswer(); }
  std::string refusalHint() const override { return _layers.empty() ? std::string() : _layers.back()->refusalHint(); }

private:
  std::vector<std::unique_ptr<Stream>> _layers;
};

}  // namespace ovplat::core

/*
 * Passes stream calls straight to a TCP socket, and manages a stack of such layers as one unit.
 */
#include "platform/core/lib/transport/layers.h"

#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace ovplat::core {

namespace asio = boost::asio;

asio::awaitable<size_t> SocketStream::readSome(asio::mutable_buffer into) {
  co_return co_await _socket.async_read_some(into, asio::use_awaitable);
}

asio::awaitable<void> SocketStream::writeAll(asio::const_buffer bytes) {
  co_await asio::async_write(_socket, bytes, asio::use_awaitable);
}

void SocketStream::shutdownSend() {
  boost::system::error_code ignored;
  _socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

StreamStack::~StreamStack() {
  while (!_layers.empty()) _layers.pop_back();
}

// One layer that is not portable decides for the whole stack; an empty stack is portable.
bool StreamStack::portable() const {
  for (const auto& layer : _layers)
    if (!layer->portable()) return false;
  return true;
}

}  // namespace ovplat::core

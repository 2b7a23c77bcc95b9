/*
 * Passes Stream calls on to a TCP socket, and takes down and queries a stack of such layers.
 */
#include "platform/core/lib/outbound/transport/layers.h"

#include <boost/asio/redirect_error.hpp>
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

asio::awaitable<void> SocketStream::waitReadable() {
  boost::system::error_code ec;
  // Bytes already here, or an error, end the wait at once. A peer's close shows as 0 available and
  // is caught by the wait below.
  if (_socket.available(ec) > 0 || ec) co_return;
  // An error here is the next read's to tell.
  co_await _socket.async_wait(asio::ip::tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
}

bool SocketStream::readable() const {
  boost::system::error_code ec;
  // An error counts as readable, so that a read is made and reports it.
  return _socket.available(ec) > 0 || ec;
}

void SocketStream::shutdownSend() {
  boost::system::error_code ignored;
  _socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

// Popped one by one from the outermost, because a vector's own destructor promises no such order.
StreamStack::~StreamStack() {
  while (!_layers.empty()) _layers.pop_back();
}

bool StreamStack::portable() const {
  for (const auto& layer : _layers)
    if (!layer->portable()) return false;
  return true;
}

}  // namespace ovplat::core

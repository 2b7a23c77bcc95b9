#include "platform/core/lib/socket_pump.h"

#include <boost/asio/write.hpp>

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;

void SocketPump::start(tcp::socket& from, tcp::socket& to, Carried carried, Ended ended) {
  std::make_shared<SocketPump>(from, to, std::move(carried), std::move(ended))->wait();
}

void SocketPump::wait() {
  _from.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
    if (ec) self->end(ec);
    else self->read();
  });
}

void SocketPump::read() {
  const asio::mutable_buffer into = _buffer.get();
  _from.async_read_some(into, [self = shared_from_this(), into](const boost::system::error_code& ec, size_t n) {
    if (ec) {
      self->end(ec);
      return;
    }
    // Counted as read: by the time the other side has the bytes, they are in the figures.
    self->_carried(n);
    asio::async_write(self->_to, asio::buffer(into.data(), n), [self, n, size = into.size()](const boost::system::error_code& ec, size_t) {
      if (ec) {
        self->end(ec);
        return;
      }
      self->_buffer.used(n);
      // Drained: nothing is held while waiting for more.
      boost::system::error_code ignored;
      if (n < size && self->_from.available(ignored) == 0) {
        self->_buffer.release();
        self->wait();
      } else {
        self->read();
      }
    });
  });
}

void SocketPump::end(const boost::system::error_code& ec) {
  _buffer.release();
  // Handed out before calling: the callback may drop what keeps the sockets.
  const Ended ended = std::move(_ended);
  _carried = nullptr;
  ended(ec);
}

}  // namespace ovplat::core

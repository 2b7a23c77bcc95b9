#include "platform/core/lib/relay/socket_pump.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Bytes a spliced round moves at most, and rounds before other work on the loop has its turn.
constexpr size_t kSpliceChunk = 1 << 20;
// A new pipe holds 16 pages; one splice moving that much makes the pump's pipes large.
constexpr size_t kSmallPipe = 16 * 4096;
constexpr int kSpliceRounds = 16;

boost::system::error_code lastError() { return {errno, boost::system::system_category()}; }

}  // namespace

SocketPump::~SocketPump() { closePipe(); }

void SocketPump::start(tcp::socket& from, tcp::socket& to, Carried carried, Ended ended) {
  auto pump = std::make_shared<SocketPump>(from, to, std::move(carried), std::move(ended));
  // Splicing needs both sockets non-blocking: set once, the mode stays for the pump's life.
  boost::system::error_code ec;
  from.native_non_blocking(true, ec);
  if (!ec) to.native_non_blocking(true, ec);
  if (ec) pump->_splice = false;
  pump->wait();
}

void SocketPump::wait() {
  _from.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
    if (ec) self->end(ec);
    else if (self->_splice) self->splice();
    else self->read();
  });
}

void SocketPump::closePipe() {
  for (int& fd : _pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void SocketPump::splice() {
  if (_pipe[0] < 0) {
    if (::pipe2(_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      _splice = false;
      read();
      return;
    }
    // A short exchange never pays for a large pipe; a transfer keeps one across its bursts.
    if (_largePipes) ::fcntl(_pipe[1], F_SETPIPE_SZ, int(kSpliceChunk));  // a smaller pipe only means shorter rounds
  }
  for (int round = 0; round < kSpliceRounds; ++round) {
    if (_inPipe == 0) {
      const ssize_t n = ::splice(_from.native_handle(), nullptr, _pipe[1], nullptr, kSpliceChunk, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (n == 0) {
        end(asio::error::eof);
        return;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          // Drained: no pipe is held while waiting for more.
          closePipe();
          wait();
          return;
        }
        if (errno == EINVAL && !_spliced) {
          // Sockets that cannot splice: copied through the buffer instead.
          closePipe();
          _splice = false;
          read();
          return;
        }
        end(lastError());
        return;
      }
      _spliced = true;
      if (!_largePipes && size_t(n) >= kSmallPipe) {
        _largePipes = true;
        ::fcntl(_pipe[1], F_SETPIPE_SZ, int(kSpliceChunk));
      }
      // Counted as read: by the time the other side has the bytes, they are in the figures.
      _carried(size_t(n));
      _inPipe = size_t(n);
    }
    while (_inPipe > 0) {
      const ssize_t m = ::splice(_pipe[0], nullptr, _to.native_handle(), nullptr, _inPipe, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (m < 0 && errno == EINTR) continue;
      if (m < 0 && errno == EAGAIN) {
        _to.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const boost::system::error_code& ec) {
          if (ec) self->end(ec);
          else self->splice();
        });
        return;
      }
      if (m <= 0) {
        end(m < 0 ? lastError() : asio::error::broken_pipe);
        return;
      }
      _inPipe -= size_t(m);
    }
  }
  asio::post(_from.get_executor(), [self = shared_from_this()] { self->splice(); });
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
  if (!_ended) return;  // a wait that was cancelled after the end
  _buffer.release();
  closePipe();
  // Handed out before calling: the callback may drop what keeps the sockets.
  const Ended ended = std::move(_ended);
  _ended = nullptr;
  _carried = nullptr;
  ended(ec);
}

}  // namespace ovplat::core

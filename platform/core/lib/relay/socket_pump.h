#pragma once

// One direction of a tunnel between two plain sockets, on completion handlers: while its
// source is idle it holds only the pending wait (no buffer, pipe or coroutine frame). Bytes are
// spliced through a pipe while they flow (moved in the kernel, never copied out), or go through
// a RelayBuffer where the sockets cannot splice.

#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>

#include "platform/core/lib/relay/relay_buffer.h"

namespace ovplat::core {

class SocketPump : public std::enable_shared_from_this<SocketPump> {
public:
  using Carried = std::function<void(size_t)>;
  // The source ended (asio::error::eof) or either side failed.
  using Ended = std::function<void(const boost::system::error_code&)>;

  // Relays from `from` to `to` until one ends. Both sockets must outlive the pump: the callbacks
  // are where the owner keeps them alive.
  static void start(boost::asio::ip::tcp::socket& from, boost::asio::ip::tcp::socket& to, Carried carried, Ended ended);

  SocketPump(boost::asio::ip::tcp::socket& from, boost::asio::ip::tcp::socket& to, Carried carried, Ended ended)
      : _from(from), _to(to), _carried(std::move(carried)), _ended(std::move(ended)) {}
  ~SocketPump();
  SocketPump(const SocketPump&) = delete;
  SocketPump& operator=(const SocketPump&) = delete;

private:
  void wait();
  void read();
  void splice();
  void closePipe();
  void end(const boost::system::error_code& ec);

  boost::asio::ip::tcp::socket& _from;
  boost::asio::ip::tcp::socket& _to;
  Carried _carried;
  Ended _ended;
  RelayBuffer _buffer;
  bool _splice = true;    // false once the sockets refused it
  bool _spliced = false;  // some bytes went that way
  int _pipe[2] = {-1, -1};
  bool _largePipes = false;  // a splice filled a small pipe: the pipes are made large
  size_t _inPipe = 0;  // bytes taken from the source not yet given to the other side
};

}  // namespace ovplat::core

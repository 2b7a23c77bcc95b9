/*
 * Keeps one process-wide routing mark in an atomic, so it can be set and read from different
 * threads, and puts it on outbound sockets. A mark must go on after open and before connect, which
 * is the order connectMarked follows.
 */
#include "platform/core/lib/socket_mark.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sys/socket.h>

#include <atomic>

namespace ovplat::core {

namespace {
std::atomic<uint32_t> gMark{0};
}

void setOutboundMark(uint32_t mark) { gMark.store(mark); }
uint32_t outboundMark() { return gMark.load(); }

void markSocket(int fd) {
  const uint32_t mark = gMark.load();
  if (mark == 0 || fd < 0) return;
  // Fails only without CAP_NET_ADMIN, when TUN mode cannot run either.
  (void)::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
}

boost::asio::awaitable<void> connectMarked(boost::asio::ip::tcp::socket& socket, const std::vector<boost::asio::ip::tcp::endpoint>& endpoints) {
  // An empty endpoint list never enters the loop, so this starting value is what gets thrown.
  boost::system::error_code ec = boost::asio::error::host_not_found;
  for (const auto& endpoint : endpoints) {
    boost::system::error_code ignored;
    // Drops the previous attempt's socket, since open() fails on one already open.
    socket.close(ignored);
    socket.open(endpoint.protocol(), ec);
    if (ec) continue;
    markSocket(socket.native_handle());
    co_await socket.async_connect(endpoint, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    if (!ec) co_return;
  }
  throw boost::system::system_error(ec);
}

}  // namespace ovplat::core

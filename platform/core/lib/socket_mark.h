#pragma once

// The routing mark the core's own outbound sockets carry while TUN mode routes traffic into the
// device: the policy rules send marked packets past the device, so the core does not loop
// through itself.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <vector>

namespace ovplat::core {

// 0: none (the sockets are left as they are).
void setOutboundMark(uint32_t mark);
uint32_t outboundMark();
// Marks an open socket's descriptor when a mark is set.
void markSocket(int fd);

template <typename Socket>
void markOpened(Socket& socket) {
  if (socket.is_open()) markSocket(socket.native_handle());
}

// Connects to each endpoint in turn until one answers, the socket opened and marked before each
// attempt. Throws boost::system::system_error with the last failure.
boost::asio::awaitable<void> connectMarked(boost::asio::ip::tcp::socket& socket, const std::vector<boost::asio::ip::tcp::endpoint>& endpoints);

}  // namespace ovplat::core

#pragma once

// What the core's own outbound sockets carry: the routing mark (TUN mode's, so the policy rules
// send marked packets past the device and the core does not loop through itself, or else the
// configuration's "routing-mark"), TCP keep-alive, the interface they are bound to, and how a
// name's several addresses are dialled.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ovplat::core {

// TUN mode's mark; 0: none.
void setOutboundMark(uint32_t mark);
uint32_t outboundMark();

struct OutboundSocketOptions {
  uint32_t mark = 0;              // "routing-mark", while TUN mode sets none
  int keepAliveIdle = 0;          // seconds before the first probe; 0 with the interval 0: the system's
  int keepAliveInterval = 0;      // seconds between probes
  bool keepAliveOff = false;      // "disable-keep-alive"
  std::string interfaceName;      // bound to (SO_BINDTODEVICE); empty: none
  bool concurrent = false;        // "tcp-concurrent": every address at once, the first to connect wins
  bool ipv6 = true;               // false: IPv6 addresses are never dialled
};
void setOutboundOptions(OutboundSocketOptions options);
OutboundSocketOptions outboundOptions();
// Why sockets cannot be bound to the interface `name`; empty when they can.
std::string bindToDeviceError(const std::string& name);
// Why a fresh TCP socket of this process refuses the option (level, name) with `value`; empty
// when it takes it.
std::string socketOptionError(int level, int name, const void* value, unsigned length);

// Gives an open socket's descriptor the mark, keep-alive (TCP) and interface set.
void markSocket(int fd);

template <typename Socket>
void markOpened(Socket& socket) {
  if (socket.is_open()) markSocket(socket.native_handle());
}

// Connects to the endpoints, each socket opened and marked before its attempt: in turn until one
// answers, or with "tcp-concurrent" all at once, the first to connect kept and the rest closed.
// Closing `socket` meanwhile ends the attempt. Throws boost::system::system_error with the last
// failure (address_family_not_supported when IPv6 is off and only IPv6 addresses are given).
boost::asio::awaitable<void> connectMarked(boost::asio::ip::tcp::socket& socket, const std::vector<boost::asio::ip::tcp::endpoint>& endpoints);

}  // namespace ovplat::core

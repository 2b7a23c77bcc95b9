#pragma once

// The user-space TCP/IP stack inside WireGuard tunnels: Debian's lwIP (raw API, no thread of
// its own), driven on the event loop its first interface was made on, its timers on that loop's
// timer. lwIP keeps one stack a process; each tunnel is an interface of it, with the tunnel's
// addresses and MTU, and every connection and UDP socket of a tunnel is bound to its interface
// (so tunnels that share an address stay apart). All calls on that one loop.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ovplat::core::wireguard {

class StackUdp;

class StackInterface {
public:
  using Output = std::function<void(std::string_view packet)>;
  // Packets the stack sends go to `output`.
  StackInterface(boost::asio::any_io_executor executor, std::optional<boost::asio::ip::address_v4> ip,
                 std::optional<boost::asio::ip::address_v6> ipv6, int mtu, Output output);
  ~StackInterface();
  StackInterface(const StackInterface&) = delete;
  StackInterface& operator=(const StackInterface&) = delete;

  // A packet out of the tunnel (its destination already checked to be ours).
  void input(std::string_view packet);

  // A TCP connection to `to`:port from the tunnel's address; `socket` (unopened) becomes this
  // side's end of it, carrying its bytes as they are (a local socket pair; the stack's side
  // pumps). `hold` lives as long as the connection. Throws DialError.
  boost::asio::awaitable<void> connect(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::address& to, uint16_t port,
                                       std::shared_ptr<void> hold, const std::string& what);
  // A UDP socket on the tunnel's addresses (any port); `hold` lives as long as it.
  std::shared_ptr<StackUdp> openUdp(std::shared_ptr<void> hold);

  struct Impl;

private:
  std::unique_ptr<Impl> _impl;
};

// Full cone: datagrams to any destination from one port, answers from any sender.
class StackUdp {
public:
  virtual ~StackUdp() = default;
  virtual void send(const boost::asio::ip::udp::endpoint& to, std::string_view payload) = 0;
  // The next datagram (cut to `into`); throws boost::system::system_error once closed.
  virtual boost::asio::awaitable<size_t> receive(boost::asio::mutable_buffer into, boost::asio::ip::udp::endpoint& from) = 0;
  virtual void close() = 0;
};

}  // namespace ovplat::core::wireguard

/*
 * Handles ping requests that arrive from the TUN device. handle() picks out echo requests and asks
 * the router about them: rejected ones are dropped, proxied ones are answered on the spot, and
 * direct ones go to echo(). That coroutine sends the request through a real ICMP socket and writes
 * a reply to the device only when the destination has answered. If no such socket can be opened,
 * it answers locally instead.
 */
#include "platform/core/lib/tun/icmp_forward.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/generic/datagram_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/core/lib/relay/socket_mark.h"

namespace ovplat::core::tun {

namespace asio = boost::asio;
using Protocol = asio::generic::datagram_protocol;

IcmpForwarder::IcmpForwarder(asio::any_io_executor executor, const Router& router, const CoreLog& log,
                             std::function<void(const std::string&)> reply)
    : _executor(std::move(executor)), _router(router), _log(log), _reply(std::move(reply)) {}

// Coroutines hold their own share of this flag, so an echo still waiting for its answer can see
// that the forwarder is gone and leave _reply alone.
IcmpForwarder::~IcmpForwarder() { *_alive = false; }

void IcmpForwarder::handle(IpView& packet) {
  const uint8_t* icmp = packet.l4();
  // An ICMP echo header is 8 bytes. Type 8 is the echo request in IPv4 and 128 in IPv6, both with
  // code 0; anything else is ignored.
  if (packet.l4Size() < 8 || icmp[0] != (packet.v6 ? 128 : 8) || icmp[1] != 0) return;
  MatchInput in;
  in.ip = toAsio(packet.tuple.dst);
  in.srcIp = toAsio(packet.tuple.src);
  in.network = "icmp";
  in.inType = "Tun";
  in.inName = "tun";
  const Route route = _router.route(in);
  // Nothing is sent back, so the sender sees a timeout.
  if (route.reject) return;
  if (route.proxy) {
    // No upstream carries ICMP: the core answers in the destination's place.
    if (turnIntoEchoReply(packet)) _reply(std::string(reinterpret_cast<const char*>(packet.data), packet.size));
    return;
  }
  // The packet is only a view, and the coroutine runs on after this call returns, so it gets its
  // own copy of the bytes.
  asio::co_spawn(_executor, echo(std::string(reinterpret_cast<const char*>(packet.data), packet.size), packet.v6), asio::detached);
}

asio::awaitable<void> IcmpForwarder::echo(std::string original, bool v6) {
  const auto alive = _alive;
  // Parsed again so that the view points into the coroutine's copy; turning it into a reply then
  // changes "original" itself.
  auto parsed = parsePacket(reinterpret_cast<uint8_t*>(original.data()), original.size());
  if (!parsed) co_return;
  const auto destination = toAsio(parsed->tuple.dst);
  // An ICMP datagram socket: the kernel sets the identifier and the checksum, and hands back the
  // answers to this socket's echoes only.
  Protocol protocol(v6 ? AF_INET6 : AF_INET, v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
  auto socket = std::make_shared<Protocol::socket>(_executor);
  boost::system::error_code ec;
  socket->open(protocol, ec);
  if (ec) {
    // Warns only once; later echoes take the local answer silently.
    if (!_toldNoSocket)
      _log.warning("ICMP echo is answered by the core itself: it cannot open an ICMP socket (" + ec.message() +
                   "; net.ipv4.ping_group_range leaves its group out)");
    _toldNoSocket = true;
    if (turnIntoEchoReply(*parsed)) _reply(original);
    co_return;
  }
  markOpened(*socket);
  sockaddr_storage to{};
  socklen_t length = 0;
  if (v6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(to);
    a.sin6_family = AF_INET6;
    const auto bytes = destination.to_v6().to_bytes();
    std::memcpy(&a.sin6_addr, bytes.data(), 16);
    length = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(to);
    a.sin_family = AF_INET;
    const auto bytes = destination.to_v4().to_bytes();
    std::memcpy(&a.sin_addr, bytes.data(), 4);
    length = sizeof a;
  }
  const Protocol::endpoint endpoint(&to, length, v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
  // Starts at the ICMP header, because the kernel writes the IP header for this socket.
  const std::string request(original.data() + parsed->headerLength, parsed->l4Size());
  co_await socket->async_send_to(asio::buffer(request), endpoint, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return;
  asio::steady_timer wait(_executor, kEchoWait);
  // Shared between the timer handler and the coroutine, as either may finish first. The handler
  // also holds the socket, so cancelling it is valid even then.
  auto late = std::make_shared<bool>(false);
  wait.async_wait([late, socket](const boost::system::error_code& e) {
    if (e || *late) return;
    *late = true;
    boost::system::error_code ignored;
    socket->cancel(ignored);
  });
  std::string answer(65536, '\0');
  // The answer to this echo: the same sequence number (the identifier is the socket's own).
  while (true) {
    Protocol::endpoint from;
    const size_t n = co_await socket->async_receive_from(asio::buffer(answer), from, asio::redirect_error(asio::use_awaitable, ec));
    // On timeout the handler cancels the receive, which ends here with an error and no reply.
    if (ec || *late || !*alive) break;
    // Type 0 is the IPv4 echo reply and 129 the IPv6 one; bytes 6 and 7 hold the sequence number,
    // 00 05 for 5. Other messages are skipped, and the deadline is not extended for them.
    if (n >= 8 && uint8_t(answer[0]) == (v6 ? 129 : 0) && answer[6] == request[6] && answer[7] == request[7]) {
      wait.cancel();
      parsed = parsePacket(reinterpret_cast<uint8_t*>(original.data()), original.size());
      // The reply is built from the original request, not from the bytes received, so it keeps the
      // identifier the sender chose and not the one the kernel gave this socket.
      if (parsed && turnIntoEchoReply(*parsed)) _reply(original);
      break;
    }
  }
  *late = true;  // a timer handler already on its way does nothing
  wait.cancel();
}

}  // namespace ovplat::core::tun

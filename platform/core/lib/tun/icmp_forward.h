#pragma once

// ICMP echo from the TUN device carried for real where its route leads DIRECT: the core sends an
// echo of its own (through an unprivileged ICMP socket, marked past the device) and the client
// hears the answer, with the real round trip. Echoes whose route goes through a proxy (which
// carries no ICMP) are answered by the core itself; refused ones are not answered.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

#include "platform/core/lib/log.h"
#include "platform/core/lib/route/router.h"
#include "platform/core/lib/tun/packet.h"

namespace ovplat::core::tun {

// The longest an echo waits for its answer.
inline constexpr std::chrono::seconds kEchoWait{5};

class IcmpForwarder {
public:
  // `reply` writes a packet back into the device.
  IcmpForwarder(boost::asio::any_io_executor executor, const Router& router, const CoreLog& log,
                std::function<void(const std::string& packet)> reply);
  ~IcmpForwarder();
  // An ICMP or ICMPv6 packet from the device; other than echo requests are dropped.
  void handle(IpView& packet);

private:
  boost::asio::awaitable<void> echo(std::string packet, bool v6);
  boost::asio::any_io_executor _executor;
  const Router& _router;
  const CoreLog& _log;
  std::function<void(const std::string&)> _reply;
  bool _toldNoSocket = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ovplat::core::tun

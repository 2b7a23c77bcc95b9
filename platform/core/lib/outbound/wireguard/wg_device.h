#pragma once

// One WireGuard proxy's tunnel: its UDP socket, a handshake state and keys per peer, the timers
// of the protocol (retries, rekeying, keep-alives, key expiry), and its interface of the
// user-space stack (wg_stack.h). Made on first use by a connection or UDP association and ended
// with the last of them. The client always initiates; it answers no initiation.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/wireguard/noise.h"

namespace ovplat::core::wireguard {

class StackInterface;

struct Cidr {
  boost::asio::ip::address network;
  int prefix = 0;
  bool contains(const boost::asio::ip::address& a) const;
};

struct PeerSettings {
  std::string server;
  uint16_t port = 0;
  Key publicKey{}, presharedKey{};
  std::array<uint8_t, 3> reserved{};
  std::vector<Cidr> allowedIps;
};

}  // namespace ovplat::core::wireguard

namespace ovplat::core {

// The wireguard keys of a proxy entry, read once (wireguard.cpp).
struct WireguardSettings {
  wireguard::Key privateKey{};
  std::optional<boost::asio::ip::address_v4> ip;
  std::optional<boost::asio::ip::address_v6> ipv6;
  int mtu = 1408;
  int persistentKeepalive = 0;  // seconds; 0: off
  std::vector<wireguard::PeerSettings> peers;
  bool amnezia = false;  // "amnezia-wg-option" given: not spoken
  std::string identity;  // a digest of the settings: proxies alike share a tunnel
};

}  // namespace ovplat::core

namespace ovplat::core::wireguard {

// How long a handshake is tried before the tunnel gives up (90 s); tests shorten it.
void setHandshakeAttemptTime(std::chrono::milliseconds time);

class Device : public std::enable_shared_from_this<Device> {
public:
  // The tunnel of `proxy`'s wireguard settings, made when none is open (proxies alike share one).
  static std::shared_ptr<Device> of(boost::asio::any_io_executor executor, const ProxyDef& proxy);
  Device(boost::asio::any_io_executor executor, std::shared_ptr<const WireguardSettings> settings);
  ~Device();

  // Returns once the peer that `destination` goes to has keys; throws DialError naming why not
  // (and the proxy `who`).
  boost::asio::awaitable<void> ready(const boost::asio::ip::address& destination, const std::string& who);
  StackInterface& stack() { return *_stack; }
  const WireguardSettings& settings() const { return *_settings; }

  struct Peer;

private:
  boost::asio::awaitable<void> resolvePeers(const std::string& who);
  Peer* route(const boost::asio::ip::address& destination);
  void output(std::string_view packet);
  void transmit(Peer& peer, std::string_view packet);
  void sendTo(Peer& peer, std::string message);
  void startHandshake(Peer& peer);
  void sendInitiation(Peer& peer);
  void retryLater(Peer& peer);
  void receiveNext();
  void received(std::string_view message);
  void tick();
  void settle(Peer& peer, std::string failure);

  boost::asio::any_io_executor _executor;
  std::shared_ptr<const WireguardSettings> _settings;
  std::array<char, 65536> _datagram{};
  boost::asio::ip::udp::endpoint _from;
  std::vector<std::unique_ptr<Peer>> _peers;
  std::unique_ptr<boost::asio::ip::udp::socket> _socket;
  std::unique_ptr<boost::asio::steady_timer> _ticker;
  std::unique_ptr<StackInterface> _stack;
  enum { unresolved, resolving, resolved } _resolution = unresolved;
  std::string _resolveError;
  boost::asio::steady_timer _resolvedSignal;
};

}  // namespace ovplat::core::wireguard

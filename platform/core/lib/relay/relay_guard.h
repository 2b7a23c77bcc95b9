#pragma once

// Endpoints of this machine that the core never relays to: the helper service's port and the
// core's own listening ports. The helper serves its owner's account, the mixed port its owner;
// reached through the proxy, another account (or the LAN with allow-lan) would be served as
// the owner, and the core would relay to itself.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>

namespace ovplat::core {

// A loopback or unspecified address (127.0.0.0/8, ::1, 0.0.0.0, ::, and their v4-mapped forms):
// a connection to it reaches this machine's loopback listeners.
bool isLoopbackOrUnspecified(const boost::asio::ip::address& address);

// The port the helper service published in the registry store (below $OV_HELPER_TEST_ROOT in
// tests); none when no helper runs.
std::optional<uint16_t> publishedHelperPort();

class RelayGuard {
public:
  // The process's guard: consulted before every outgoing connection of a relay.
  static RelayGuard& instance();

  RelayGuard();

  // A source of one of the core's own ports (0: none now), guarded while it lives.
  class OwnPort {
  public:
    explicit OwnPort(std::function<uint16_t()> port, RelayGuard& guard = RelayGuard::instance());
    ~OwnPort();
    OwnPort(const OwnPort&) = delete;
    OwnPort& operator=(const OwnPort&) = delete;

  private:
    RelayGuard& _guard;
    std::list<std::function<uint16_t()>>::iterator _entry;
  };

  // Where the helper's port is found; publishedHelperPort by default.
  void setHelperPortLookup(std::function<std::optional<uint16_t>()> lookup);
  // Whether an address (IPv4 ones never in their v4-mapped form) is one of this machine's own:
  // loopback, unspecified, or an address of one of its interfaces (getifaddrs by default).
  void setLocalAddressCheck(std::function<bool(const boost::asio::ip::address&)> check);

  // Why a connection to `endpoint` is refused; none when it may be made.
  std::optional<std::string> refusal(const boost::asio::ip::tcp::endpoint& endpoint) const;

private:
  mutable std::mutex _mutex;
  std::list<std::function<uint16_t()>> _ownPorts;
  std::function<std::optional<uint16_t>()> _helperPort;
  std::function<bool(const boost::asio::ip::address&)> _isLocal;
};

}  // namespace ovplat::core

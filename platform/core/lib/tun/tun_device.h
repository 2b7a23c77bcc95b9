#pragma once

// The TUN device: opened by name from /dev/net/tun (IPv4 and IPv6 packets, no extra header),
// given its MTU and address, and brought up. It goes away when its descriptor closes.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ovplat::core::tun {

class TunError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Whether this process holds CAP_NET_ADMIN in its effective set.
bool hasNetAdmin();

// A non-blocking descriptor for the device `name`. Throws TunError; without CAP_NET_ADMIN the
// text says so.
int openTunDevice(const std::string& name);

}  // namespace ovplat::core::tun

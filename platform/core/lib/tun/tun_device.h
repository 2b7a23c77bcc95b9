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
// `offload`: with a virtio-net header before each packet, and checksum and TCP segmentation
// offload, so packets up to 64 KiB pass at a time.
int openTunDevice(const std::string& name, bool offload = false);

// The header before each packet of an offloading device.
inline constexpr size_t kVnetHeader = 10;

}  // namespace ovplat::core::tun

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
// Offloading: a virtio-net header before each packet, and checksum and TCP segmentation
// offload, so packets up to 64 KiB pass at a time. `ifOffered`: on where the kernel offers it
// (the device's features say so and it takes the offloads), else off; `on` fails without it.
enum class Offload { off, ifOffered, on };
// `offloading` (when given) tells whether the device offloads.
int openTunDevice(const std::string& name, Offload offload = Offload::off, bool* offloading = nullptr);

// The header before each packet of an offloading device.
inline constexpr size_t kVnetHeader = 10;

}  // namespace ovplat::core::tun

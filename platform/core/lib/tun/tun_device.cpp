/*
 * Asks the kernel for a TUN interface by name and hands back its non-blocking descriptor, which
 * the caller then owns. The capability is tested first, so a missing right gives one clear text
 * instead of a bare errno. Offloads are set on the open descriptor after TUNSETIFF; a failure
 * after the open closes it before throwing or trying again.
 */
#include "platform/core/lib/tun/tun_device.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovplat::core::tun {

bool hasNetAdmin() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // Version 3 spreads the capabilities over two 32-bit words: CAP_NET_ADMIN is 12, so word 0, bit
  // 12.
  return (data[CAP_NET_ADMIN / 32].effective >> (CAP_NET_ADMIN % 32)) & 1;
}

int openTunDevice(const std::string& name, Offload wanted, bool* offloading) {
  const std::string noRight =
      "TUN mode needs the CAP_NET_ADMIN capability, which this core does not hold: turn TUN on through the helper service, "
      "which starts the core with it";
  if (!hasNetAdmin()) throw TunError(noRight);
  const int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == EPERM || e == EACCES) throw TunError(noRight);
    throw TunError("cannot open /dev/net/tun: " + std::string(std::strerror(e)));
  }
  unsigned features = 0;
  bool offload = wanted == Offload::on ||
                 (wanted == Offload::ifOffered && ::ioctl(fd, TUNGETFEATURES, &features) == 0 && (features & IFF_VNET_HDR));
  ifreq request{};
  request.ifr_flags = short(IFF_TUN | IFF_NO_PI | (offload ? IFF_VNET_HDR : 0));
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (::ioctl(fd, TUNSETIFF, &request) < 0) {
    // Saved first, since close may overwrite errno.
    const int e = errno;
    ::close(fd);
    if (e == EPERM) throw TunError(noRight);
    if (e == EBUSY) throw TunError("cannot open the TUN device " + name + ": another program holds it");
    throw TunError("cannot open the TUN device " + name + ": " + std::strerror(e));
  }
  int headerSize = int(kVnetHeader);
  if (offload && (::ioctl(fd, TUNSETVNETHDRSZ, &headerSize) < 0 || ::ioctl(fd, TUNSETOFFLOAD, TUN_F_CSUM | TUN_F_TSO4) < 0)) {
    const int e = errno;
    ::close(fd);
    // The descriptor is already attached to the name, so it is closed and a new one opened without
    // IFF_VNET_HDR. With `off` this block is skipped, so the call nests once at most.
    if (wanted == Offload::ifOffered) return openTunDevice(name, Offload::off, offloading);
    throw TunError("cannot turn on the TUN device's offloads (gso): " + std::string(std::strerror(e)));
  }
  if (offloading) *offloading = offload;
  return fd;
}

}  // namespace ovplat::core::tun

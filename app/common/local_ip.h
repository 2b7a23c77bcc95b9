#pragma once

// The one address of this machine shown as its local (intranet) address: a Wi-Fi interface's
// first, IPv4 before IPv6.

#include <QList>
#include <QString>

#include <functional>

namespace ov {

struct InterfaceAddress {
  enum class Type { ipv4, ipv6 };
  Type type;
  QString text;
  bool operator==(const InterfaceAddress&) const = default;
};

struct NetworkInterfaceInfo {
  QString name;
  QList<InterfaceAddress> addresses;

  // The name, in lower case, contains "wlan" or "wi-fi", or is exactly "en0" or "eth0".
  bool isWifi() const;
  bool includesIPv4() const;
  bool operator==(const NetworkInterfaceInfo&) const = default;
};

// The interfaces with their addresses, in the system's order; loopback ones only when asked.
using ListNetworkInterfaces = std::function<QList<NetworkInterfaceInfo>(bool includeLoopback)>;

// The operating system's list (every interface Qt reports, up or down, with its IP addresses).
QList<NetworkInterfaceInfo> systemNetworkInterfaces(bool includeLoopback = false);

// Of the interfaces without loopback, the first with an address after a stable sort (Wi-Fi
// first, then those with an IPv4 address), and of its addresses the first after a stable sort
// putting IPv4 first; the empty text when no interface has an address.
QString getLocalIpAddress(const ListNetworkInterfaces& listNetworkInterfaces = systemNetworkInterfaces);

}  // namespace ov

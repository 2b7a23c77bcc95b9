/*
 * Lists the machine's network interfaces through Qt and picks one address to show from them. The
 * chooser gets its list by calling the function it is handed, so it works on whatever list that
 * returns and keeps no state between calls. It sorts interfaces first and addresses second, and
 * both steps keep the system's order among equals.
 */
#include "app/common/local_ip.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>

namespace ov {

bool NetworkInterfaceInfo::isWifi() const {
  const QString lower = name.toLower();
  return lower.contains(QLatin1String("wlan")) || lower.contains(QLatin1String("wi-fi")) ||
         lower == QLatin1String("en0") || lower == QLatin1String("eth0");
}

bool NetworkInterfaceInfo::includesIPv4() const {
  return std::any_of(addresses.begin(), addresses.end(),
                     [](const InterfaceAddress& a) { return a.type == InterfaceAddress::Type::ipv4; });
}

QList<NetworkInterfaceInfo> systemNetworkInterfaces(bool includeLoopback) {
  QList<NetworkInterfaceInfo> out;
  for (const QNetworkInterface& system : QNetworkInterface::allInterfaces()) {
    if (!includeLoopback && system.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
    // An interface with no IP address is still listed, with an empty address list;
    // getLocalIpAddress has to pass over it.
    NetworkInterfaceInfo info{system.name(), {}};
    for (const QNetworkAddressEntry& entry : system.addressEntries()) {
      const QHostAddress ip = entry.ip();
      if (ip.protocol() == QAbstractSocket::IPv4Protocol)
        info.addresses.append({InterfaceAddress::Type::ipv4, ip.toString()});
      else if (ip.protocol() == QAbstractSocket::IPv6Protocol)
        info.addresses.append({InterfaceAddress::Type::ipv6, ip.toString()});
    }
    out.append(std::move(info));
  }
  return out;
}

QString getLocalIpAddress(const ListNetworkInterfaces& listNetworkInterfaces) {
  QList<NetworkInterfaceInfo> interfaces = listNetworkInterfaces(false);
  std::stable_sort(interfaces.begin(), interfaces.end(), [](const NetworkInterfaceInfo& a, const NetworkInterfaceInfo& b) {
    // Wi-Fi decides first and IPv4 only breaks ties, so a Wi-Fi interface with IPv6 alone still
    // comes before a wired one with IPv4.
    if (a.isWifi() != b.isWifi()) return a.isWifi();
    return a.includesIPv4() && !b.includesIPv4();
  });
  const auto chosen = std::find_if(interfaces.begin(), interfaces.end(),
                                   [](const NetworkInterfaceInfo& i) { return !i.addresses.isEmpty(); });
  if (chosen == interfaces.end()) return QString();
  QList<InterfaceAddress> addresses = chosen->addresses;
  std::stable_partition(addresses.begin(), addresses.end(),
                        [](const InterfaceAddress& a) { return a.type == InterfaceAddress::Type::ipv4; });
  return addresses.first().text;
}

}  // namespace ov

#include "app/common/local_ip.h"

#include <gtest/gtest.h>

#include <QHostAddress>

namespace ov {
namespace {

InterfaceAddress v4(const char* text) { return {InterfaceAddress::Type::ipv4, QString::fromLatin1(text)}; }
InterfaceAddress v6(const char* text) { return {InterfaceAddress::Type::ipv6, QString::fromLatin1(text)}; }

TEST(LocalIp, TheAddressComesFromTheFirstWifiOrIPv4InterfaceWithOneIPv4First) {
  using Interfaces = QList<NetworkInterfaceInfo>;
  struct Case {
    const char* name;
    Interfaces interfaces;
    const char* chosen;
  };
  const Case cases[] = {
      {"Wi-Fi's IPv4 over an Ethernet IPv4",
       {{"Ethernet", {v4("192.168.1.20")}}, {"Wi-Fi", {v6("fe80::1"), v4("10.0.0.5")}}},
       "10.0.0.5"},
      {"eth0 counts as Wi-Fi even with IPv6 only",
       {{"Ethernet 2", {v4("192.168.1.20")}}, {"eth0", {v6("2001:db8::1"), v6("2001:db8::2")}}},
       "2001:db8::1"},
      {"a Wi-Fi interface without an address is passed over",
       {{"wlan0", {}}, {"enp3s0", {v6("2001:db8::9")}}, {"docker0", {v4("172.17.0.1")}}},
       "172.17.0.1"},
      {"names are compared in lower case", {{"enp3s0", {v4("192.168.1.2")}}, {"WLAN1", {v4("10.1.1.1")}}}, "10.1.1.1"},
      {"en0 and eth0 only as whole names",
       {{"eth01", {v6("2001:db8::3")}}, {"en0x", {v6("2001:db8::4")}}, {"wlan0", {v6("2001:db8::5")}}},
       "2001:db8::5"},
      {"the system's order among equals", {{"enp1s0", {v4("10.0.0.1")}}, {"enp2s0", {v4("10.0.0.2")}}}, "10.0.0.1"},
      {"within the interface, the system's order among IPv4 addresses",
       {{"wlp2s0", {v6("fe80::2"), v4("10.0.0.7"), v4("10.0.0.8")}}},
       "10.0.0.7"},
      {"no interface", {}, ""},
      {"no interface with an address", {{"wlan0", {}}, {"enp3s0", {}}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool askedForLoopback = true;
    const QString chosen = getLocalIpAddress([&](bool includeLoopback) {
      askedForLoopback = includeLoopback;
      return c.interfaces;
    });
    EXPECT_EQ(chosen, QString::fromLatin1(c.chosen));
    EXPECT_FALSE(askedForLoopback);
  }
}

// The machine's own list: loopback only when asked, every address typed by its family, and the
// chosen address one of a non-loopback interface's.
TEST(LocalIp, TheSystemsListLeavesLoopbackOutUnlessAsked) {
  const auto hasLoopback = [](const QList<NetworkInterfaceInfo>& list) {
    for (const auto& i : list)
      for (const auto& a : i.addresses)
        if (QHostAddress(a.text).isLoopback()) return true;
    return false;
  };
  const QList<NetworkInterfaceInfo> withLoopback = systemNetworkInterfaces(true);
  const QList<NetworkInterfaceInfo> without = systemNetworkInterfaces(false);
  ASSERT_TRUE(hasLoopback(withLoopback)) << "this machine has no loopback interface";
  EXPECT_FALSE(hasLoopback(without));
  QStringList candidates;
  for (const auto& i : without) {
    for (const auto& a : i.addresses) {
      const QHostAddress address(a.text);
      EXPECT_EQ(a.type == InterfaceAddress::Type::ipv4, address.protocol() == QAbstractSocket::IPv4Protocol) << a.text.toStdString();
      candidates.append(a.text);
    }
  }
  const QString chosen = getLocalIpAddress();
  if (candidates.isEmpty()) EXPECT_EQ(chosen, QString());
  else EXPECT_TRUE(candidates.contains(chosen)) << chosen.toStdString();
}

}  // namespace
}  // namespace ov

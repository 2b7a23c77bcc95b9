#pragma once

// The TUN device of the core: the app's own switch and device (`Tun`) and the TUN keys that may
// be imposed on a profile's own "tun" section (`ProfileTun`).

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "app/common/record.h"
#include "app/enum/core_config.h"

namespace ov {

namespace detail {
// 0 or less gives 9000; 1 to 1279 gives 1280; above 65535 gives 65535.
qint64 tunMtuFromJson(const Json& j);
// An empty text reads as "cubic".
QString tunCongestionFromJson(const Json& j);
}  // namespace detail

struct Tun {
  bool enable = false;
  QString device = QStringLiteral("OstrelVeltra");
  TunStack stack = TunStack::mips;
  QList<QString> routeAddress;
  qint64 mtu = 9000;
  QString congestionController = QStringLiteral("cubic");
  QList<QString> routeExcludeAddress;

  OV_RECORD(Tun, field("enable", &Tun::enable), field("device", &Tun::device),
            field("stack", &Tun::stack), field("routeAddress", "route-address", &Tun::routeAddress),
            field("mtu", "mtu", &Tun::mtu, 0, &detail::tunMtuFromJson),
            field("congestionController", "congestion-controller", &Tun::congestionController, 0,
                  &detail::tunCongestionFromJson),
            field("routeExcludeAddress", "route-exclude-address", &Tun::routeExcludeAddress))

  // Null gives the default; damage is dropped and logged under "tun config".
  static Tun safeFormJson(const Json& json);

  // The TUN section of the core's live update: "enable", "device", "stack", then "auto-route"
  // true.
  Json coreJson() const;
  // The exclusions, followed by the private and special ranges when bypassPrivate is set.
  QList<QString> excludedRoutes(bool bypassPrivate) const;
  // The routes of the VPN options: routeAddress minus excludedRoutes, IPv4 first, computed on a
  // background worker; empty (and no worker) when both lists are empty.
  QCoro::Task<QList<QString>> vpnRouteAddress(bool bypassPrivate) const;
};

struct ProfileTun {
  qint64 mtu = 9000;
  QString congestionController = QStringLiteral("cubic");
  bool strictRoute = false;
  QList<QString> routeAddress;
  QList<QString> routeExcludeAddress;
  QList<QString> dnsHijack{QStringLiteral("any:53")};
  qint64 udpTimeout = 300;
  bool disableIcmpForwarding = false;
  bool gso = false;
  QList<QString> includeInterface;
  QList<QString> excludeInterface;
  QList<qint64> includeUid;
  QList<qint64> excludeUid;
  QList<qint64> excludeSrcPort;
  QList<qint64> excludeDstPort;

  OV_RECORD(ProfileTun, field("mtu", &ProfileTun::mtu),
            field("congestionController", "congestion-controller",
                  &ProfileTun::congestionController),
            field("strictRoute", "strict-route", &ProfileTun::strictRoute),
            field("routeAddress", "route-address", &ProfileTun::routeAddress),
            field("routeExcludeAddress", "route-exclude-address", &ProfileTun::routeExcludeAddress),
            field("dnsHijack", "dns-hijack", &ProfileTun::dnsHijack),
            field("udpTimeout", "udp-timeout", &ProfileTun::udpTimeout),
            field("disableIcmpForwarding", "disable-icmp-forwarding",
                  &ProfileTun::disableIcmpForwarding),
            field("gso", &ProfileTun::gso),
            field("includeInterface", "include-interface", &ProfileTun::includeInterface),
            field("excludeInterface", "exclude-interface", &ProfileTun::excludeInterface),
            field("includeUid", "include-uid", &ProfileTun::includeUid),
            field("excludeUid", "exclude-uid", &ProfileTun::excludeUid),
            field("excludeSrcPort", "exclude-src-port", &ProfileTun::excludeSrcPort),
            field("excludeDstPort", "exclude-dst-port", &ProfileTun::excludeDstPort))

  // Damage is dropped and logged under "tun override".
  static ProfileTun safeFromJson(const Json& json);
};
OV_RECORD_EXTERN(ProfileTun);

}  // namespace ov

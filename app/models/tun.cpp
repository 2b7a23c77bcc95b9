/*
 * Normalises TUN settings on the way in and derives from them what the core and the VPN routes
 * need on the way out. Reading runs a whole record through decodeSalvaging, with the two detail
 * functions adjusting single fields of Tun; later the exclusion list feeds the route subtraction.
 */
#include "app/models/tun.h"

#include "app/common/cidr.h"
#include "app/common/converter.h"

namespace ov {

OV_RECORD_INSTANTIATE(ProfileTun);

namespace detail {

qint64 tunMtuFromJson(const Json& j) {
  const qint64 n = jsonToInt64(j);
  // Tested before the lower bound, otherwise 0 and negative numbers would come out as 1280; 1000
  // does become 1280.
  if (n <= 0) return 9000;
  if (n < 1280) return 1280;
  if (n > 65535) return 65535;
  return n;
}

QString tunCongestionFromJson(const Json& j) {
  QString text = JsonCodec<QString>::read(j);
  return text.isEmpty() ? QStringLiteral("cubic") : text;
}

}  // namespace detail

namespace {

QCoro::Task<QList<QString>> readyRoutes(QList<QString> routes) { co_return routes; }

}  // namespace

Tun Tun::safeFormJson(const Json& json) {
  if (json.is_null()) return Tun{};
  return decodeSalvaging(QStringLiteral("tun config"), json,
                         [](const Json& j) { return ov::fromJson<Tun>(j); });
}

Json Tun::coreJson() const {
  const Json all = ov::toJson(*this);
  Json out = Json::object();
  // Values are picked from the full encoding, so the stack is spelled here just as toJson spells
  // it; MTU, congestion controller and routes stay out.
  for (const char* key : {"enable", "device", "stack"}) out[key] = all[key];
  out["auto-route"] = true;
  return out;
}

QList<QString> Tun::excludedRoutes(bool bypassPrivate) const {
  QList<QString> out = routeExcludeAddress;
  if (bypassPrivate) {
    out += QList<QString>{
        QStringLiteral("0.0.0.0/8"),       QStringLiteral("10.0.0.0/8"),
        QStringLiteral("127.0.0.0/8"),     QStringLiteral("169.254.0.0/16"),
        QStringLiteral("172.16.0.0/12"),   QStringLiteral("192.168.0.0/16"),
        QStringLiteral("224.0.0.0/4"),     QStringLiteral("255.255.255.255/32"),
        QStringLiteral("fc00::/7"),        QStringLiteral("fe80::/10"),
        QStringLiteral("ff00::/8")};
  }
  return out;
}

QCoro::Task<QList<QString>> Tun::vpnRouteAddress(bool bypassPrivate) const {
  // Not a coroutine itself: everything it needs is copied before it returns, so the task never
  // reads this record after the call.
  QList<QString> excluded = excludedRoutes(bypassPrivate);
  // With bypassPrivate set, excluded holds at least the eleven built-in ranges, so this shortcut
  // is taken only without it.
  if (routeAddress.isEmpty() && excluded.isEmpty()) return readyRoutes({});
  return subtractCidrsTask(routeAddress, std::move(excluded));
}

ProfileTun ProfileTun::safeFromJson(const Json& json) {
  return decodeSalvaging(QStringLiteral("tun override"), json,
                         [](const Json& j) { return ov::fromJson<ProfileTun>(j); });
}

}  // namespace ov

#include "app/models/profile_overrides.h"

#include "app/common/converter.h"

namespace ov {

OV_RECORD_INSTANTIATE(ProfileOverrides);

ProfileOverrides ProfileOverrides::safeFromJson(const Json& json) {
  return decodeSalvaging(
      QStringLiteral("profile overrides"), json,
      [](const Json& j) { return ov::fromJson<ProfileOverrides>(j); });
}

ProfileOverrides ProfileOverrides::overAppTun(const ProfileTun& appTun,
                                              const OrderedSet<TunOverrideKey>& appKeys) const {
  Json base = ov::toJson(appTun);
  const Json own = ov::toJson(tun);
  for (TunOverrideKey key : tunOverrideKeys) {
    const std::string text = toUtf8(keyText(key));
    base[text] = own[text];
  }
  OrderedSet<TunOverrideKey> keys = appKeys;
  for (TunOverrideKey key : tunOverrideKeys) keys.insert(key);

  ProfileOverrides out = *this;
  out.tun = ov::fromJson<ProfileTun>(base);
  out.tunOverrideKeys = std::move(keys);
  return out;
}

bool ProfileOverrides::customDnsEnabled() const {
  return dnsOverrideKeys.contains(DnsOverrideKey::enable) ? dns.enable : true;
}

bool ProfileOverrides::customNtpEnabled() const {
  return ntpOverrideKeys.contains(NtpOverrideKey::enable) && ntp.enable;
}

bool ProfileOverrides::customSnifferEnabled() const {
  return snifferOverrideKeys.contains(SnifferOverrideKey::enable) && sniffer.enable;
}

Json withLegacyDnsOverrideKeys(const Json& patch) {
  if (!patch.is_object() || patch.contains("dns-override-keys") || !patch.contains("dns"))
    return patch;
  Json out = patch;
  out["dns-override-keys"] = Json::array(
      {"enable", "listen", "use-hosts", "use-system-hosts", "ipv6", "respect-rules", "prefer-h3",
       "enhanced-mode", "fake-ip-range", "fake-ip-filter", "default-nameserver",
       "nameserver-policy", "nameserver", "fallback", "proxy-server-nameserver",
       "fallback-filter.geoip", "fallback-filter.geoip-code", "fallback-filter.geosite",
       "fallback-filter.ipcidr", "fallback-filter.domain"});
  return out;
}

}  // namespace ov

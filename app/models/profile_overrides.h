#pragma once

// What one profile changes in the core's configuration on top of its own text: whole DNS, NTP,
// sniffer and TUN sections, each with the set of keys it really overrides, and options for the
// profile's proxy providers.

#include <QString>

#include "app/common/record.h"
#include "app/enum/override_key.h"
#include "app/models/dns.h"
#include "app/models/json_read.h"
#include "app/models/ntp.h"
#include "app/models/proxy_provider_options.h"
#include "app/models/sniffer.h"
#include "app/models/tun.h"

namespace ov {

struct ProfileOverrides {
  Dns dns;
  OrderedSet<DnsOverrideKey> dnsOverrideKeys;
  Ntp ntp;
  OrderedSet<NtpOverrideKey> ntpOverrideKeys;
  Sniffer sniffer;
  OrderedSet<SnifferOverrideKey> snifferOverrideKeys;
  ProfileTun tun;
  OrderedSet<TunOverrideKey> tunOverrideKeys;
  OrderedMap<QString, ProxyProviderOptions> proxyProviders;  // by provider name

  OV_RECORD(ProfileOverrides,
            field("dns", "dns", &ProfileOverrides::dns, 0, &detail::salvagedObject<&Dns::safeDnsFromJson>),
            field("dnsOverrideKeys", "dns-override-keys", &ProfileOverrides::dnsOverrideKeys),
            field("ntp", "ntp", &ProfileOverrides::ntp, 0, &detail::salvagedObject<&Ntp::safeNtpFromJson>),
            field("ntpOverrideKeys", "ntp-override-keys", &ProfileOverrides::ntpOverrideKeys),
            field("sniffer", "sniffer", &ProfileOverrides::sniffer, 0,
                  &detail::salvagedObject<&Sniffer::safeSnifferFromJson>),
            field("snifferOverrideKeys", "sniffer-override-keys",
                  &ProfileOverrides::snifferOverrideKeys),
            field("tun", "tun", &ProfileOverrides::tun, 0, &detail::salvagedObject<&ProfileTun::safeFromJson>),
            field("tunOverrideKeys", "tun-override-keys", &ProfileOverrides::tunOverrideKeys),
            field("proxyProviders", "proxy-providers", &ProfileOverrides::proxyProviders))

  // Never fails on damage: damaged entries are dropped and logged under "profile overrides".
  static ProfileOverrides safeFromJson(const Json& json);

  // The app-wide TUN override laid under this profile's: the profile's own overridden keys win,
  // and the key set is the app's keys followed by the profile's others.
  ProfileOverrides overAppTun(const ProfileTun& appTun,
                              const OrderedSet<TunOverrideKey>& appKeys) const;

  // Whether the profile's own sections are in effect, as the custom profile editor shows them.
  bool customDnsEnabled() const;
  bool customNtpEnabled() const;
  bool customSnifferEnabled() const;
};
OV_RECORD_EXTERN(ProfileOverrides);

// A stored settings patch from before DNS key sets existed: when it has "dns" but no
// "dns-override-keys", a copy with the twenty DNS keys it has always overridden.
Json withLegacyDnsOverrideKeys(const Json& patch);

}  // namespace ov

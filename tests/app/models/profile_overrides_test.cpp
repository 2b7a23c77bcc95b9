#include "app/models/profile_overrides.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace ov {
namespace {

TEST(ProfileOverridesJson, EmptyObjectIsTheDefault) {
  const ProfileOverrides o = fromJson<ProfileOverrides>(Json::object());
  EXPECT_EQ(o, ProfileOverrides{});
  EXPECT_TRUE(o.dnsOverrideKeys.isEmpty());
  EXPECT_TRUE(o.proxyProviders.isEmpty());
}

TEST(ProfileOverridesJson, KeySetsDropUnknownTextsAndKeepFirstPositions) {
  const ProfileOverrides o = fromJson<ProfileOverrides>(Json::parse(R"({
      "dns-override-keys": ["enable", "nope", "enable", "fallback-filter.geoip", 3, null],
      "sniffer-override-keys": ["sniff.tls"],
      "tun-override-keys": ["mtu", "gso", "x", "mtu"],
      "ntp-override-keys": ["dialer-proxy"]})"));
  EXPECT_EQ(o.dnsOverrideKeys.items(),
            (QList<DnsOverrideKey>{DnsOverrideKey::enable, DnsOverrideKey::fallbackFilterGeoip}));
  EXPECT_TRUE(o.snifferOverrideKeys.isEmpty());
  EXPECT_EQ(o.tunOverrideKeys.items(), (QList<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::gso}));
  EXPECT_EQ(o.ntpOverrideKeys.items(), QList<NtpOverrideKey>{NtpOverrideKey::dialerProxy});
}

TEST(ProfileOverridesJson, WrongKindsFailTheStrictRead) {
  const Json bad[] = {
      {{"dns", {1}}},
      {{"tun", "x"}},
      {{"ntp", 3}},
      {{"sniffer", true}},
      {{"dns-override-keys", "enable"}},
      {{"proxy-providers", {{"p", 1}}}},
      {{"proxy-providers", {{"p", {{"override", {{"ip-version", "x"}}}}}}}},
  };
  for (const auto& j : bad) EXPECT_THROW(fromJson<ProfileOverrides>(j), JsonReadError) << j.dump();
}

TEST(ProfileOverridesJson, DamageInsideASectionIsSalvagedByTheSection) {
  test::WarningCapture log;
  const ProfileOverrides o =
      fromJson<ProfileOverrides>(Json{{"ntp", {{"port", "x"}, {"enable", true}}}});
  EXPECT_TRUE(o.ntp.enable);
  EXPECT_EQ(o.ntp.port, 123);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(test::salvagePrefix("ntp config", "port")));
}

TEST(ProfileOverridesJson, RoundTripKeepsKeyOrder) {
  ProfileOverrides o;
  o.dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::enable};
  o.sniffer = o.sniffer.withSniff(SnifferOverrideKey::sniffTls, SnifferConfig{{"443"}, {}});
  o.snifferOverrideKeys = {SnifferOverrideKey::sniffTls};
  o.tun.mtu = 1400;
  o.tunOverrideKeys = {TunOverrideKey::udpTimeout, TunOverrideKey::mtu};
  ProxyProviderOptions options;
  options.filter = "HK";
  o.proxyProviders.insert("sub", options);
  const Json j = toJson(o);
  EXPECT_EQ(j["dns-override-keys"], Json({"nameserver", "enable"}));
  EXPECT_EQ(j["sniffer-override-keys"], Json({"sniff.TLS"}));
  EXPECT_EQ(j.size(), 9u);
  const ProfileOverrides back = fromJson<ProfileOverrides>(Json::parse(j.dump()));
  EXPECT_EQ(back, o);
  EXPECT_EQ(back.tunOverrideKeys.items(), o.tunOverrideKeys.items());
  EXPECT_EQ(qHash(back), qHash(o));
}

TEST(ProfileOverridesSalvage, DroppedSectionTakesItsDefault) {
  test::WarningCapture log;
  const ProfileOverrides o = ProfileOverrides::safeFromJson(
      Json{{"dns", {1}}, {"dns-override-keys", {"enable"}}, {"proxy-providers", {{"a", 1}, {"b", {{"filter", "x"}}}}}});
  EXPECT_EQ(o.dns, Dns{});
  EXPECT_EQ(o.dnsOverrideKeys.items(), QList<DnsOverrideKey>{DnsOverrideKey::enable});
  EXPECT_EQ(o.proxyProviders.keys(), QList<QString>{"b"});
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(test::salvagePrefix("profile overrides", "dns, proxy-providers.a")))
      << log.lines()[0].toStdString();
}

TEST(ProfileOverridesLegacy, PatchWithDnsAndNoKeysGetsTheTwentyKeys) {
  const Json legacy = withLegacyDnsOverrideKeys(Json{{"dns", Json::object()}});
  ASSERT_EQ(legacy["dns-override-keys"].size(), 20u);
  EXPECT_EQ(legacy["dns-override-keys"][0], "enable");
  EXPECT_EQ(legacy["dns-override-keys"][19], "fallback-filter.domain");
  // Every one of them is a key text.
  EXPECT_EQ(fromJson<OrderedSet<DnsOverrideKey>>(legacy["dns-override-keys"]).size(), 20);

  const Json nullKeys{{"dns", Json::object()}, {"dns-override-keys", nullptr}};
  EXPECT_EQ(withLegacyDnsOverrideKeys(nullKeys), nullKeys);
  EXPECT_EQ(withLegacyDnsOverrideKeys(Json{{"mode", "rule"}}), (Json{{"mode", "rule"}}));
}

TEST(ProfileOverridesTun, AppTunLiesUnderTheProfilesOwnKeys) {
  ProfileTun appTun;
  appTun.mtu = 1400;
  const OrderedSet<TunOverrideKey> appKeys{TunOverrideKey::mtu};

  ProfileOverrides profile;
  profile.tun.udpTimeout = 60;
  profile.tun.mtu = 1300;
  profile.tunOverrideKeys = {TunOverrideKey::udpTimeout};
  const ProfileOverrides merged = profile.overAppTun(appTun, appKeys);
  EXPECT_EQ(merged.tun.mtu, 1400);
  EXPECT_EQ(merged.tun.udpTimeout, 60);
  EXPECT_EQ(merged.tunOverrideKeys.items(),
            (QList<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::udpTimeout}));

  profile.tunOverrideKeys = {TunOverrideKey::mtu};
  const ProfileOverrides both = profile.overAppTun(appTun, appKeys);
  EXPECT_EQ(both.tun.mtu, 1300);
  EXPECT_EQ(both.tunOverrideKeys.items(), QList<TunOverrideKey>{TunOverrideKey::mtu});
  EXPECT_EQ(both.dns, profile.dns);
}

TEST(ProfileOverridesSections, EnabledTests) {
  ProfileOverrides o;
  EXPECT_TRUE(o.customDnsEnabled());
  EXPECT_FALSE(o.customNtpEnabled());
  EXPECT_FALSE(o.customSnifferEnabled());
  o.dnsOverrideKeys = {DnsOverrideKey::enable};
  EXPECT_FALSE(o.customDnsEnabled());
  o.ntp.enable = true;
  EXPECT_FALSE(o.customNtpEnabled());
  o.ntpOverrideKeys = {NtpOverrideKey::enable};
  EXPECT_TRUE(o.customNtpEnabled());
}

}  // namespace
}  // namespace ov

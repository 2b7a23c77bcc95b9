// App-wide DNS and TUN entries as the pages store them in the settings patch, through the
// configuration assembly a setup runs, read back by the core's own configuration reader.

#include <gtest/gtest.h>

#include "app/features/dns/dns_keys.h"
#include "app/features/tun/tun_keys.h"
#include "app/providers/actions/final_config.h"
#include "app/common/yaml_reader.h"
#include "app/providers/profile_state.h"
#include "platform/core/lib/config/config.h"

namespace ov {
namespace {

using K = DnsOverrideKey;
using T = TunOverrideKey;

// A URL profile with its own DNS and TUN sections, all of which the entries replace.
Json urlProfileConfig() {
  return Json::parse(R"({
    "proxies": [],
    "proxy-groups": [{"name": "Out", "type": "select", "proxies": ["DIRECT"]}],
    "dns": {"enable": true, "use-hosts": true, "nameserver": ["9.9.9.9"], "cache-max-size": 10},
    "tun": {"mtu": 4000, "strict-route": false},
    "rules": ["MATCH,Out"]
  })");
}

// One configuration text read twice: `written` is the plain YAML, `read` is what the core's parser
// makes of it. The first shows what was stored where the second depends on the system.
struct RoundTrip {
  Json written;
  ovplat::core::Config read;
};

// Runs a patch through the assembly over the fixed profile. No file is read: the raw configuration
// is handed in.
RoundTrip assemble(const PatchClashConfig& patch) {
  Profile profile = Profile::normal(QStringLiteral("Sub"), QStringLiteral("https://sub.test/a"));
  profile.id = 7;
  MakeRealProfileState state;
  state.profilesPath = QStringLiteral("/data/profiles");
  state.profileId = profile.id;
  state.rawConfig = urlProfileConfig();
  state.realPatchConfig = patch;
  // Beside the patch itself the assembly gets the overrides worked out from profile and patch; the
  // tests below show that a value counts only when its key is in the patch's key set.
  state.overrides = effectiveOverrides(profile, patch);
  state.defaultUA = QStringLiteral("OV/1");
  const FinalConfig result = makeRealProfile(state);
  // Both readers get the same text, so a difference between them cannot come from a second
  // assembly.
  return {loadPlainYaml(result.yaml), ovplat::core::parseConfig(result.yaml.toStdString())};
}

// A substring is enough, since the lines may say more than the key.
bool mentions(const std::vector<std::string>& lines, const std::string& what) {
  for (const std::string& line : lines)
    if (line.find(what) != std::string::npos) return true;
  return false;
}

TEST(AppOverrideRoundTrip, EveryAppWideDnsEntryReachesTheCore) {
  PatchClashConfig patch;
  // The keys make the entries; the values set below would otherwise stay unused.
  for (DnsOverrideKey key : appDnsOverrideKeys()) patch.dnsOverrideKeys.insert(key);
  Dns& d = patch.dns;
  d.listen = QStringLiteral("127.0.0.1:1053");
  // The profile says true, so a false read back can only come from the entry.
  d.useHosts = false;
  d.useSystemHosts = false;
  d.ipv6 = true;
  d.respectRules = true;
  d.preferH3 = true;
  d.cacheAlgorithm = DnsCacheAlgorithm::arc;
  d.enhancedMode = DnsMode::fakeIp;
  d.fakeIpFilter = {QStringLiteral("+.lan.test")};
  d.fakeIpFilterMode = FakeIpFilterMode::whitelist;
  d.defaultNameserver = {QStringLiteral("10.0.0.1")};
  d.nameserver = {QStringLiteral("udp://10.0.0.2:5353")};
  d.fallback = {QStringLiteral("tcp://10.0.0.3:53")};
  d.proxyServerNameserver = {QStringLiteral("10.0.0.4")};
  d.directNameserver = {QStringLiteral("10.0.0.5")};
  // Not an app-wide key: its stored value stays out of the configuration.
  d.cacheMaxSize = 1;

  const RoundTrip trip = assemble(patch);
  const ovplat::core::DnsConfig& dns = trip.read.dns;
  EXPECT_TRUE(dns.enable);  // the profile's own
  EXPECT_EQ(dns.listen, "127.0.0.1:1053");
  EXPECT_FALSE(dns.useHosts);
  EXPECT_FALSE(dns.useSystemHosts);
  EXPECT_TRUE(dns.ipv6);
  EXPECT_EQ(dns.cacheAlgorithm, "arc");
  EXPECT_EQ(dns.enhancedMode, "fake-ip");
  EXPECT_EQ(dns.fakeIpFilter, std::vector<std::string>{"+.lan.test"});
  EXPECT_EQ(dns.fakeIpFilterMode, "whitelist");
  // One server exactly, asserted before indexing.
  ASSERT_EQ(dns.defaultNameservers.size(), 1u);
  EXPECT_EQ(dns.defaultNameservers[0].host, "10.0.0.1");
  ASSERT_EQ(dns.nameservers.size(), 1u);
  EXPECT_EQ(dns.nameservers[0].scheme, "udp");
  EXPECT_EQ(dns.nameservers[0].port, 5353);
  ASSERT_EQ(dns.fallback.size(), 1u);
  EXPECT_EQ(dns.fallback[0].scheme, "tcp");
  ASSERT_EQ(dns.proxyServerNameservers.size(), 1u);
  EXPECT_EQ(dns.proxyServerNameservers[0].host, "10.0.0.4");
  ASSERT_EQ(dns.directNameservers.size(), 1u);
  EXPECT_EQ(dns.directNameservers[0].host, "10.0.0.5");
  // Read and reported as not carried out.
  EXPECT_TRUE(mentions(dns.skipped, "respect-rules")) << trip.written["dns"].dump();
  EXPECT_TRUE(mentions(dns.skipped, "prefer-h3")) << trip.written["dns"].dump();
  // The profile's own key the entries do not name stays as the profile has it.
  EXPECT_EQ(dns.cacheMaxSize, 10u);
}

TEST(AppOverrideRoundTrip, WithoutEntriesTheProfilesDnsStands) {
  PatchClashConfig patch;
  patch.dns.nameserver = {QStringLiteral("10.9.9.9")};  // stored, but no entry
  const RoundTrip trip = assemble(patch);
  ASSERT_EQ(trip.read.dns.nameservers.size(), 1u);
  EXPECT_EQ(trip.read.dns.nameservers[0].host, "9.9.9.9");
}

TEST(AppOverrideRoundTrip, EveryOfferedTunEntryReachesTheCore) {
  PatchClashConfig patch;
  // Goes by the offered list, so a key newly offered there is entered too, but it is checked only
  // once a value and an expectation are added below.
  for (TunOverrideKey key : offeredTunOverrideKeys()) patch.tunOverrideKeys.insert(key);
  ProfileTun& t = patch.tunOverride;
  t.mtu = 1500;
  t.congestionController = QStringLiteral("reno");
  t.strictRoute = true;
  t.routeAddress = {QStringLiteral("10.0.0.0/8")};
  t.routeExcludeAddress = {QStringLiteral("10.1.0.0/16")};
  t.dnsHijack = {QStringLiteral("udp://10.0.0.53:53")};
  t.udpTimeout = 60;
  t.disableIcmpForwarding = true;

  const RoundTrip trip = assemble(patch);
  const ovplat::core::TunConfig& tun = trip.read.tun;
  // 1500 and strict routing replace the profile's 4000 and false.
  EXPECT_EQ(tun.mtu, 1500);
  EXPECT_TRUE(tun.strictRoute);
  EXPECT_EQ(tun.routeAddress, std::vector<std::string>{"10.0.0.0/8"});
  EXPECT_EQ(tun.routeExcludeAddress, std::vector<std::string>{"10.1.0.0/16"});
  ASSERT_EQ(tun.dnsHijack.size(), 1u);
  EXPECT_EQ(tun.dnsHijack[0].port, 53);
  EXPECT_TRUE(tun.dnsHijack[0].address.has_value());
  EXPECT_FALSE(tun.dnsHijack[0].tcp);
  EXPECT_EQ(tun.udpTimeout, 60);
  EXPECT_TRUE(tun.disableIcmpForwarding);
  // The kernel's controller when it has it, else a warning naming the key.
  EXPECT_TRUE(tun.congestion == "reno" || mentions(trip.read.warnings, "congestion-controller"))
      << trip.written["tun"].dump();
  // Checked in the written text, where the entry must stand whether or not this kernel has the
  // controller.
  EXPECT_EQ(trip.written["tun"]["congestion-controller"], "reno");
}

TEST(AppOverrideRoundTrip, TunKeysWithoutAnEntryKeepTheProfilesValues) {
  PatchClashConfig patch;
  // The only entry. The section is merged key by key: 42 comes in from the patch, while the MTU
  // stays at the profile's 4000 despite the stored 1400.
  patch.tunOverrideKeys.insert(T::udpTimeout);
  patch.tunOverride.udpTimeout = 42;
  patch.tunOverride.mtu = 1400;  // stored, but no entry
  const RoundTrip trip = assemble(patch);
  EXPECT_EQ(trip.read.tun.udpTimeout, 42);
  EXPECT_EQ(trip.read.tun.mtu, 4000);
}

}  // namespace
}  // namespace ov

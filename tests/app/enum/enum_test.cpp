/*
 * Fixes the names, order and lookup tables of the app's enums, which stored JSON and the core's
 * configuration keys depend on. A generic round trip shows that each listed enum can read what it
 * writes, but it would still pass if a wire name were changed. The other tests therefore compare
 * chosen values with literal strings, counts and positions. A deliberate change to an enum has to
 * be repeated here.
 */
#include "app/enum/core_config.h"
#include "app/enum/dashboard.h"
#include "app/enum/mitm.h"
#include "app/enum/override_key.h"
#include "app/enum/platform.h"
#include "app/enum/proxy_field.h"
#include "app/enum/proxy_group.h"
#include "app/enum/rule.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Also catches two values that share a wire name: the shared name can be read back as only one of
// them, so the other fails the comparison.
template <RecordEnum E>
void expectWireRoundTrip() {
  for (E e : enumValues<E>()) {
    const Json j = toJson(e);
    EXPECT_EQ(fromJson<E>(j), e) << j.dump();
  }
}

TEST(EnumWire, EveryValueRoundTripsThroughItsWireName) {
  expectWireRoundTrip<Mode>();
  expectWireRoundTrip<LogLevel>();
  expectWireRoundTrip<DnsMode>();
  expectWireRoundTrip<ExternalControllerStatus>();
  expectWireRoundTrip<IpVersion>();
  expectWireRoundTrip<GroupType>();
  expectWireRoundTrip<LoadBalanceStrategy>();
  expectWireRoundTrip<RuleAction>();
  expectWireRoundTrip<ProxyField>();
  expectWireRoundTrip<MitmList>();
  expectWireRoundTrip<DnsOverrideKey>();
  expectWireRoundTrip<SnifferOverrideKey>();
}

TEST(EnumWire, WireNamesDifferFromTextForms) {
  struct Case {
    QString wire;
    QString text;
  };
  // Matched with `expected` by index, so an entry added to one array needs its partner at the same
  // place in the other.
  const Case cases[] = {
      {enumWire(DnsMode::fakeIp), textOf(DnsMode::fakeIp)},
      {enumWire(GroupType::URLTest), textOf(GroupType::URLTest)},
      {enumWire(ExternalControllerStatus::open), textOf(ExternalControllerStatus::open)},
      {enumWire(ExternalControllerStatus::close), textOf(ExternalControllerStatus::close)},
      {enumWire(MitmList::skipVerifyHostname), textOf(MitmList::skipVerifyHostname)},
      {enumWire(SnifferOverrideKey::sniffQuic), textOf(SnifferOverrideKey::sniffQuic)},
  };
  // An empty wire name is a real value: `ExternalControllerStatus::close` is written as an empty
  // string and, by the round-trip test, read back from it.
  const Case expected[] = {
      {"fake-ip", "DnsMode.fakeIp"},
      {"url-test", "GroupType.URLTest"},
      {"127.0.0.1:9090", "ExternalControllerStatus.open"},
      {"", "ExternalControllerStatus.close"},
      {"skip-server-cert-verify-hostname", "MitmList.skipVerifyHostname"},
      {"sniff.QUIC", "SnifferOverrideKey.sniffQuic"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].wire, expected[i].wire);
    EXPECT_EQ(cases[i].text, expected[i].text);
  }
}

// Reading is strict: case matters, and a number is not taken as a position in the enum.
TEST(EnumWire, UnknownOrMistypedNameFailsTheRead) {
  EXPECT_THROW(fromJson<Mode>(Json("Rule")), JsonReadError);
  EXPECT_THROW(fromJson<DnsMode>(Json("fakeIp")), JsonReadError);  // code name, not wire name
  EXPECT_THROW(fromJson<LogLevel>(Json(2)), JsonReadError);
}

TEST(EnumOrder, DeclaredCountsAndPositions) {
  EXPECT_EQ(enumValues<RuleAction>().size(), 37u);
  EXPECT_EQ(enumValues<ProxyField>().size(), 85u);
  EXPECT_EQ(enumValues<DnsOverrideKey>().size(), 31u);
  EXPECT_EQ(enumValues<TunOverrideKey>().size(), 15u);
  EXPECT_EQ(enumValues<SnifferOverrideKey>().size(), 11u);
  EXPECT_EQ(enumValues<NtpOverrideKey>().size(), 6u);
  EXPECT_EQ(enumValues<GeneralOverrideKey>().size(), 5u);
  // Positions count from 0, so `ipVersion` at 84 is the last of 85 fields and `MATCH` at 36 the
  // last of 37 actions. A value added or moved before them shifts these numbers.
  EXPECT_EQ(int(ProxyField::ipVersion), 84);
  EXPECT_EQ(int(RuleAction::MATCH), 36);
  EXPECT_EQ(int(TunStack::mips), 3);
}

// Both spellings of a type are accepted in any case, such as `url-test` and `URLTest`. An unknown
// or empty name throws, unlike in `getGroupType`, which returns nothing.
TEST(GroupTypeOps, ParseIsCaseInsensitiveAndFailsOnOtherNames) {
  EXPECT_EQ(parseGroupType("uRl-TeSt"), GroupType::URLTest);
  EXPECT_EQ(parseGroupType("URLTEST"), GroupType::URLTest);
  EXPECT_EQ(parseGroupType("Selector"), GroupType::Selector);
  EXPECT_EQ(parseGroupType("select"), GroupType::Selector);
  EXPECT_EQ(parseGroupType("LoadBalance"), GroupType::LoadBalance);
  EXPECT_EQ(parseGroupType("relay"), GroupType::Relay);
  EXPECT_THROW(parseGroupType("smart"), std::invalid_argument);
  EXPECT_THROW(parseGroupType(""), std::invalid_argument);
}

TEST(GroupTypeOps, GetGroupTypeMatchesValueNamesExactly) {
  EXPECT_EQ(getGroupType("Selector"), GroupType::Selector);
  EXPECT_EQ(getGroupType("LoadBalance"), GroupType::LoadBalance);
  // `select` is the wire spelling, which `parseGroupType` accepts; this lookup knows only the
  // value name `Selector`, in that exact case.
  EXPECT_EQ(getGroupType("select"), std::nullopt);
  EXPECT_EQ(getGroupType("selector"), std::nullopt);
  // `Relay` can be parsed but is not among the types offered for selection.
  EXPECT_EQ(selectableGroupTypes(), (QList<GroupType>{GroupType::Selector, GroupType::URLTest,
                                                      GroupType::Fallback, GroupType::LoadBalance}));
  EXPECT_TRUE(isComputedSelected(GroupType::Fallback));
  EXPECT_FALSE(isComputedSelected(GroupType::LoadBalance));
}

TEST(RuleActionOps, KeywordsAndOfferedTypes) {
  EXPECT_EQ(ruleActionKeyword(RuleAction::DOMAIN_SUFFIX), "DOMAIN-SUFFIX");
  EXPECT_EQ(ruleActionKeyword(RuleAction::IP_CIDR6), "IP-CIDR6");
  const auto& added = addedRuleActions();
  // Three of the 37 actions are left out of this list, `RULE_SET` among them.
  EXPECT_EQ(added.size(), 34);
  EXPECT_EQ(added.first(), RuleAction::DOMAIN);
  EXPECT_EQ(added.last(), RuleAction::NOT);
  EXPECT_FALSE(added.contains(RuleAction::RULE_SET));
  EXPECT_TRUE(nestsRules(RuleAction::SUB_RULE));
  EXPECT_TRUE(hasCommaPayload(RuleAction::PROCESS_PATH_REGEX));
  EXPECT_FALSE(hasCommaPayload(RuleAction::DOMAIN));
  EXPECT_TRUE(hasParams(RuleAction::IP_CIDR6));
  EXPECT_EQ(getDesc(RuleAction::MATCH), "Match all requests, no conditions needed");
}

TEST(RuleTargetOps, NameListsKeepDeclaredOrder) {
  EXPECT_EQ(baseTargetNames(), (QList<QString>{"DIRECT", "REJECT", "REJECT-DROP", "PASS",
                                               "PASS-RULE", "COMPATIBLE"}));
  // `GLOBAL` belongs only to the wider list of rule targets and comes last there; the base targets
  // do not have it.
  EXPECT_EQ(ruleTargetNames().last(), "GLOBAL");
  EXPECT_TRUE(ruleTargets().contains("GLOBAL"));
  EXPECT_FALSE(baseTargets().contains("GLOBAL"));
  EXPECT_TRUE(baseTargets().contains("REJECT-DROP"));
}

TEST(GeoResourceOps, KeysAndAliases) {
  EXPECT_EQ(geoResourceFromJson("geo-ip"), GeoResource::GEOIP);
  EXPECT_EQ(geoResourceFromJson("geo-site"), GeoResource::GEOSITE);
  EXPECT_EQ(geoResourceFromJson("mmdb"), GeoResource::MMDB);
  // Input names are matched exactly, so the upper-case value name is refused although
  // `updatingKey` uses that form.
  EXPECT_THROW(geoResourceFromJson("MMDB"), std::invalid_argument);
  // The key has no hyphen, unlike the accepted input `geo-site`: the two spellings are not
  // interchangeable.
  EXPECT_EQ(geoResourceKey(GeoResource::GEOSITE), "geosite");
  EXPECT_EQ(updatingKey(GeoResource::MMDB), "geo_resource_MMDB");
}

TEST(ProxyFieldOps, PathsAndKinds) {
  EXPECT_EQ(proxyFieldPath(ProxyField::wsHost), (QList<QString>{"ws-opts", "headers", "Host"}));
  EXPECT_EQ(proxyFieldKind(ProxyField::httpHost), ProxyFieldKind::list);
  // Two fields may share one path in the proxy document. They differ in kind, so a path alone does
  // not identify a field.
  EXPECT_EQ(proxyFieldPath(ProxyField::obfsSecret), proxyFieldPath(ProxyField::obfs));
  EXPECT_EQ(proxyFieldKind(ProxyField::obfsSecret), ProxyFieldKind::secret);
  EXPECT_EQ(proxyFieldPath(ProxyField::ipVersion), (QList<QString>{"ip-version"}));
  // Each field must have a path of one to three segments, so a new field without a path fails
  // here.
  for (ProxyField f : enumValues<ProxyField>()) {
    EXPECT_FALSE(proxyFieldPath(f).isEmpty());
    EXPECT_LE(proxyFieldPath(f).size(), 3);
  }
}

TEST(OverrideKeyOps, ParentAndField) {
  // A nested key is split into its parent object and the member inside it: `fallback-filter` and
  // `geoip-code`. A top-level key has no parent, and its field is the whole name.
  EXPECT_EQ(keyParent(DnsOverrideKey::fallbackFilterGeoipCode), "fallback-filter");
  EXPECT_EQ(keyField(DnsOverrideKey::fallbackFilterGeoipCode), "geoip-code");
  EXPECT_EQ(keyParent(DnsOverrideKey::fakeIpRange6), std::nullopt);
  EXPECT_EQ(keyField(DnsOverrideKey::fakeIpRange6), "fake-ip-range6");
  EXPECT_EQ(keyParent(SnifferOverrideKey::sniffTls), "sniff");
  EXPECT_EQ(keyField(SnifferOverrideKey::sniffTls), "TLS");
  EXPECT_EQ(keyText(TunOverrideKey::disableIcmpForwarding), "disable-icmp-forwarding");
}

TEST(PlatformOps, AppPresentsItselfAsWindows) {
  // There is no branch for the host system: the result must be Windows wherever the test runs, and
  // widget availability follows from it.
  EXPECT_EQ(currentPlatform(), SupportPlatform::Windows);
  EXPECT_TRUE(dashboardWidgetPlatforms(DashboardWidget::networkTakeover).contains(currentPlatform()));
  EXPECT_FALSE(dashboardWidgetPlatforms(DashboardWidget::vpnButton).contains(currentPlatform()));
}

}  // namespace
}  // namespace ov

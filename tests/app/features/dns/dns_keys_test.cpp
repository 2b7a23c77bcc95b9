/*
 * Checks the functions that turn a DNS key into what the pages show: its label, its group, its
 * descriptions and the notes on modules that take it over. They are called directly with a
 * localization object, so no page or settings are needed. Expected lists are compared in order,
 * which makes the order of keys and notes part of what is fixed here.
 */
#include "app/features/dns/dns_keys.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using K = DnsOverrideKey;

TEST(DnsKeys, AppWidePageOffersFifteenKeysInEnumerationOrder) {
  const QList<DnsOverrideKey> expected{
      K::listen,       K::useHosts,         K::useSystemHosts,    K::ipv6,       K::respectRules,
      K::preferH3,     K::cacheAlgorithm,   K::enhancedMode,      K::fakeIpFilter, K::fakeIpFilterMode,
      K::defaultNameserver, K::nameserver,  K::fallback,          K::proxyServerNameserver,
      K::directNameserver};
  // List equality covers count and order, so a key added, dropped or moved fails.
  EXPECT_EQ(appDnsOverrideKeys(), expected);
}

TEST(DnsKeys, LabelsAndGroups) {
  const AppLocalizationsEn en;
  struct Case {
    DnsOverrideKey key;
    const char* label;
    const char* group;
  };
  // The list is a temporary that the range-based for keeps alive until the loop ends.
  for (const Case& c : std::initializer_list<Case>{
           {K::enable, "Status", "Options"},
           {K::listen, "Listen", "Options"},
           {K::ipv6, "IPv6", "Options"},
           {K::ipv6Timeout, "IPv6 timeout (ms)", "Options"},
           {K::preferH3, "Prefer H3", "Options"},
           {K::enhancedMode, "DNS mode", "Options"},
           {K::fakeIpRange, "Fake-IP range", "Fake-IP"},
           {K::fakeIpTtl, "Fake-IP TTL", "Fake-IP"},
           {K::defaultNameserver, "Default Nameserver", "Nameserver"},
           {K::directNameserverFollowPolicy, "Direct Nameserver Follow Policy", "Nameserver"},
           {K::fallbackFilterGeoip, "GeoIP", "Fallback filter"},
           {K::fallbackFilterDomain, "Domain", "Fallback filter"}}) {
    // The key's own text goes into the message, since the table gives no other name for the
    // failing row.
    EXPECT_EQ(dnsKeyLabel(c.key, en), QString::fromUtf8(c.label)) << keyText(c.key).toStdString();
    EXPECT_EQ(dnsKeyGroup(c.key, en), QString::fromUtf8(c.group)) << keyText(c.key).toStdString();
  }
}

TEST(DnsKeys, CoreTermsStayEnglishInEveryLanguage) {
  const AppLocalizationsJa ja;
  EXPECT_EQ(dnsKeyLabel(K::nameserver, ja), u"Nameserver");
  EXPECT_EQ(dnsKeyGroup(K::fakeIpFilter, ja), u"Fake-IP");
  // The counterpart to the two above: a label that is no core term must differ, so a Japanese
  // table that merely repeated the English one would fail.
  EXPECT_NE(dnsKeyLabel(K::listen, ja), u"Listen");
}

TEST(DnsKeys, OnlyThreeKeysHaveASheetDescriptionListsKeepTheirsForTheEditor) {
  const AppLocalizationsEn en;
  QList<DnsOverrideKey> described;
  // Goes through the whole enumeration, so a description given to any further key shows up in the
  // list.
  for (DnsOverrideKey key : enumValues<DnsOverrideKey>())
    if (dnsKeyDescription(key, en)) described.append(key);
  EXPECT_EQ(described, (QList<DnsOverrideKey>{K::enable, K::listenRoutingMark, K::respectRules}));
  EXPECT_EQ(dnsKeyDescription(K::enable, en), u"With DNS off, the system DNS is used.");
  EXPECT_EQ(dnsEditorDescription(K::fallback, en),
            u"Used instead of Nameserver when the fallback filter treats its answer as polluted.");
  // No description is an empty optional, not an empty text.
  EXPECT_EQ(dnsEditorDescription(K::listen, en), std::nullopt);
}

TEST(DnsKeys, TakeoverNotes) {
  const AppLocalizationsEn en;
  MitmTakeover takeover;
  takeover.keys.insert(MitmNetworkKey::nameserver, QStringLiteral("Ad block"));
  takeover.keys.insert(MitmNetworkKey::fakeIpFilter, QStringLiteral("A, B"));
  // No case below asks for hosts, so this module must not turn up in any note.
  takeover.keys.insert(MitmNetworkKey::hosts, QStringLiteral("Hosts module"));
  takeover.nameserverPolicy.insert(QStringLiteral("+.corp.test"), QStringLiteral("Corp"));
  // Taken over, but missing from the section's policy below, so only "+.corp.test" gets a note.
  takeover.nameserverPolicy.insert(QStringLiteral("+.other.test"), QStringLiteral("Other"));
  const DnsPolicy policy{{QStringLiteral("+.corp.test"), QStringLiteral("10.0.0.53")}};

  struct Case {
    QList<DnsOverrideKey> keys;
    DnsPolicy policy;
    QList<QString> notes;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{K::nameserver}, {}, {QStringLiteral("Nameserver: Overridden by the module Ad block")}},
           // The group's order, not the takeover's; keys no module claims add nothing.
           {{K::fakeIpFilter, K::fakeIpFilterMode, K::nameserver},
            {},
            {QStringLiteral("Fake-IP filter: Overridden by the module A, B"),
             QStringLiteral("Nameserver: Overridden by the module Ad block")}},
           {{K::defaultNameserver, K::fallback}, {}, {}},
           // Only the policy patterns the section holds.
           {{K::nameserverPolicy},
            policy,
            {QStringLiteral("+.corp.test: Overridden by the module Corp")}},
           {{K::listen}, {}, {}}}) {
    EXPECT_EQ(dnsTakeoverNotes(c.keys, takeover, c.policy, en), c.notes);
  }
  // With nothing taken over there are no notes, even though the key and a policy are given.
  EXPECT_TRUE(dnsTakeoverNotes({K::nameserver}, MitmTakeover{}, policy, en).isEmpty());
}

}  // namespace
}  // namespace ov

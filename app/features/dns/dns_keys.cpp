/*
 * Turns a DNS override key into the texts shown for it, through switches and range tests on the
 * enumeration, with localized wording from the AppLocalizations passed in. The functions keep no
 * state apart from one constant key list. The two note builders walk a group's keys in order and
 * start each key's line with the label that dnsKeyLabel gives.
 */
#include "app/features/dns/dns_keys.h"

namespace ov {

namespace {
using K = DnsOverrideKey;
}

const QList<DnsOverrideKey>& appDnsOverrideKeys() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid. appDnsOverrideSpec hands this list on as the keys to show.
  static const QList<DnsOverrideKey> keys{
      K::listen,         K::useHosts,       K::useSystemHosts,   K::ipv6,
      K::respectRules,   K::preferH3,       K::cacheAlgorithm,   K::enhancedMode,
      K::fakeIpFilter,   K::fakeIpFilterMode, K::defaultNameserver, K::nameserver,
      K::fallback,       K::proxyServerNameserver, K::directNameserver};
  return keys;
}

QString dnsKeyLabel(DnsOverrideKey key, const AppLocalizations& m) {
  // The switch has no default, so compilers with switch warnings can point out an enumerator that
  // lacks a label. Such a key would show its keyText.
  switch (key) {
    case K::enable: return m.status();
    case K::listen: return m.listen();
    case K::listenRoutingMark: return m.listenRoutingMark();
    case K::useHosts: return m.useHosts();
    case K::useSystemHosts: return m.useSystemHosts();
    case K::ipv6: return QStringLiteral("IPv6");
    case K::ipv6Timeout: return m.ipv6Timeout();
    case K::respectRules: return m.respectRules();
    case K::preferH3: return QStringLiteral("Prefer H3");
    case K::cacheAlgorithm: return m.cacheAlgorithm();
    case K::cacheMaxSize: return m.cacheMaxSize();
    case K::enhancedMode: return m.dnsMode();
    case K::fakeIpRange: return m.fakeipRange();
    case K::fakeIpRange6: return m.fakeipRange6();
    case K::fakeIpFilter: return m.fakeipFilter();
    case K::fakeIpFilterMode: return m.fakeipFilterMode();
    case K::fakeIpTtl: return m.fakeipTtl();
    case K::defaultNameserver: return QStringLiteral("Default Nameserver");
    case K::nameserverPolicy: return QStringLiteral("Nameserver Policy");
    case K::nameserver: return QStringLiteral("Nameserver");
    case K::fallback: return QStringLiteral("Fallback");
    case K::fallbackLazyQuery: return QStringLiteral("Fallback Lazy Query");
    case K::proxyServerNameserver: return QStringLiteral("Proxy Server Nameserver");
    case K::proxyServerNameserverPolicy: return QStringLiteral("Proxy Server Nameserver Policy");
    case K::directNameserver: return QStringLiteral("Direct Nameserver");
    case K::directNameserverFollowPolicy: return QStringLiteral("Direct Nameserver Follow Policy");
    case K::fallbackFilterGeoip: return QStringLiteral("GeoIP");
    case K::fallbackFilterGeoipCode: return QStringLiteral("GeoIP Code");
    case K::fallbackFilterGeosite: return QStringLiteral("GeoSite");
    case K::fallbackFilterIpcidr: return QStringLiteral("IP-CIDR");
    case K::fallbackFilterDomain: return m.domain();
  }
  return keyText(key);
}

QString dnsKeyGroup(DnsOverrideKey key, const AppLocalizations& m) {
  // The groups are ranges of the enumeration, so the declaration order of DnsOverrideKey is part
  // of this logic. A key declared between fakeIpRange and fakeIpTtl joins "Fake-IP" without a
  // change here.
  if (key >= K::fakeIpRange && key <= K::fakeIpTtl) return QStringLiteral("Fake-IP");
  if (key >= K::defaultNameserver && key <= K::directNameserverFollowPolicy) return QStringLiteral("Nameserver");
  // Open at the top: a key declared after the last fallback filter key would land in this group
  // too, while one outside the three ranges falls through to the options.
  if (key >= K::fallbackFilterGeoip) return m.fallbackFilter();
  return m.options();
}

std::optional<QString> dnsKeyDescription(DnsOverrideKey key, const AppLocalizations& m) {
  switch (key) {
    case K::enable: return m.statusDesc();
    case K::listenRoutingMark: return m.listenRoutingMarkDesc();
    case K::respectRules: return m.respectRulesDesc();
    // DnsOverrideSpecImpl::description turns this nullopt into an empty function.
    default: return std::nullopt;
  }
}

std::optional<QString> dnsEditorDescription(DnsOverrideKey key, const AppLocalizations& m) {
  switch (key) {
    case K::fakeIpFilter: return m.fakeipFilterDesc();
    case K::defaultNameserver: return m.defaultNameserverDesc();
    case K::nameserverPolicy: return m.nameserverPolicyDesc();
    case K::nameserver: return m.nameserverDesc();
    case K::fallback: return m.fallbackDesc();
    case K::proxyServerNameserver: return m.proxyServerNameserverDesc();
    case K::proxyServerNameserverPolicy: return m.proxyServerNameserverPolicyDesc();
    case K::directNameserver: return m.directNameserverDesc();
    case K::fallbackFilterGeosite: return m.fallbackFilterGeositeDesc();
    case K::fallbackFilterIpcidr: return m.fallbackFilterIpcidrDesc();
    case K::fallbackFilterDomain: return m.fallbackFilterDomainDesc();
    // The field builders in the override spec turn this nullopt into an empty string.
    default: return std::nullopt;
  }
}

QList<QString> dnsCoreNotes(const QList<DnsOverrideKey>& keys, const AppLocalizations& m) {
  QList<QString> notes;
  for (DnsOverrideKey key : keys) {
    if (key == K::respectRules) notes.append(dnsKeyLabel(key, m) + QStringLiteral(": ") + m.respectRulesCoreNote());
    if (key == K::preferH3) notes.append(dnsKeyLabel(key, m) + QStringLiteral(": ") + m.preferH3CoreNote());
  }
  return notes;
}

QList<QString> dnsTakeoverNotes(const QList<DnsOverrideKey>& keys, const MitmTakeover& takeover,
                                const DnsPolicy& policy, const AppLocalizations& m) {
  QList<QString> notes;
  for (DnsOverrideKey key : keys) {
    // Stays empty for keys that have no counterpart among the three tests below, and those are
    // skipped: K::fallback, for one, never gets a line.
    std::optional<MitmNetworkKey> network;
    if (key == K::nameserver) network = MitmNetworkKey::nameserver;
    if (key == K::defaultNameserver) network = MitmNetworkKey::defaultNameserver;
    if (key == K::fakeIpFilter) network = MitmNetworkKey::fakeIpFilter;
    if (!network) continue;
    if (const QString* module = takeover.keys.find(*network))
      notes.append(dnsKeyLabel(key, m) + QStringLiteral(": ") + m.mitmChangeReplacedBy(*module));
  }
  // This loop follows the takeover's order, not the policy's, and runs whatever `keys` holds. A
  // caller whose group does not show the policy passes an empty one, so no pattern matches.
  for (const auto& [pattern, module] : takeover.nameserverPolicy)
    if (policy.contains(pattern)) notes.append(pattern + QStringLiteral(": ") + m.mitmChangeReplacedBy(module));
  return notes;
}

}  // namespace ov

#pragma once

// The DNS section of the core's configuration as the app keeps it.

#include <QList>
#include <QString>

#include "app/common/record.h"
#include "app/enum/core_config.h"

namespace ov {

struct FallbackFilter {
  bool geoip = true;
  QString geoipCode;
  QList<QString> geosite;
  QList<QString> ipcidr;
  QList<QString> domain;

  OV_RECORD(FallbackFilter, field("geoip", &FallbackFilter::geoip),
            field("geoipCode", "geoip-code", &FallbackFilter::geoipCode),
            field("geosite", &FallbackFilter::geosite), field("ipcidr", &FallbackFilter::ipcidr),
            field("domain", &FallbackFilter::domain))
};

// Policy maps hold ONE text per domain pattern that may name several servers, separated by runs
// of commas, spaces and semicolons ("1.1.1.1, 8.8.8.8;9.9.9.9"), stored as typed.
using DnsPolicy = OrderedMap<QString, QString>;

struct Dns {
  bool enable = false;
  QString listen;
  qint64 listenRoutingMark = 0;
  bool preferH3 = false;
  bool useHosts = true;
  bool useSystemHosts = true;
  bool respectRules = false;
  bool ipv6 = false;
  qint64 ipv6Timeout = 100;  // milliseconds
  DnsCacheAlgorithm cacheAlgorithm = DnsCacheAlgorithm::lru;
  qint64 cacheMaxSize = 4096;
  QList<QString> defaultNameserver{QStringLiteral("114.114.114.114"),
                                   QStringLiteral("223.5.5.5"), QStringLiteral("8.8.8.8"),
                                   QStringLiteral("1.0.0.1")};
  DnsMode enhancedMode = DnsMode::redirHost;
  QString fakeIpRange = QStringLiteral("198.18.0.1/16");
  QString fakeIpRange6;
  // The hosts of the system's network-connectivity check get real addresses.
  QList<QString> fakeIpFilter{QStringLiteral("dns.msftncsi.com"),
                              QStringLiteral("www.msftncsi.com"),
                              QStringLiteral("www.msftconnecttest.com")};
  FakeIpFilterMode fakeIpFilterMode = FakeIpFilterMode::blacklist;
  qint64 fakeIpTtl = 1;
  DnsPolicy nameserverPolicy;
  QList<QString> nameserver{QStringLiteral("https://doh.pub/dns-query"),
                            QStringLiteral("tls://223.5.5.5:853")};
  QList<QString> fallback;
  bool fallbackLazyQuery = false;
  QList<QString> proxyServerNameserver;
  DnsPolicy proxyServerNameserverPolicy;
  QList<QString> directNameserver;
  bool directNameserverFollowPolicy = false;
  FallbackFilter fallbackFilter;

  OV_RECORD(Dns, field("enable", &Dns::enable), field("listen", &Dns::listen),
            field("listenRoutingMark", "listen-routing-mark", &Dns::listenRoutingMark),
            field("preferH3", "prefer-h3", &Dns::preferH3),
            field("useHosts", "use-hosts", &Dns::useHosts),
            field("useSystemHosts", "use-system-hosts", &Dns::useSystemHosts),
            field("respectRules", "respect-rules", &Dns::respectRules), field("ipv6", &Dns::ipv6),
            field("ipv6Timeout", "ipv6-timeout", &Dns::ipv6Timeout),
            field("cacheAlgorithm", "cache-algorithm", &Dns::cacheAlgorithm),
            field("cacheMaxSize", "cache-max-size", &Dns::cacheMaxSize),
            field("defaultNameserver", "default-nameserver", &Dns::defaultNameserver),
            field("enhancedMode", "enhanced-mode", &Dns::enhancedMode),
            field("fakeIpRange", "fake-ip-range", &Dns::fakeIpRange),
            field("fakeIpRange6", "fake-ip-range6", &Dns::fakeIpRange6),
            field("fakeIpFilter", "fake-ip-filter", &Dns::fakeIpFilter),
            field("fakeIpFilterMode", "fake-ip-filter-mode", &Dns::fakeIpFilterMode),
            field("fakeIpTtl", "fake-ip-ttl", &Dns::fakeIpTtl),
            field("nameserverPolicy", "nameserver-policy", &Dns::nameserverPolicy),
            field("nameserver", &Dns::nameserver), field("fallback", &Dns::fallback),
            field("fallbackLazyQuery", "fallback-lazy-query", &Dns::fallbackLazyQuery),
            field("proxyServerNameserver", "proxy-server-nameserver", &Dns::proxyServerNameserver),
            field("proxyServerNameserverPolicy", "proxy-server-nameserver-policy",
                  &Dns::proxyServerNameserverPolicy),
            field("directNameserver", "direct-nameserver", &Dns::directNameserver),
            field("directNameserverFollowPolicy", "direct-nameserver-follow-policy",
                  &Dns::directNameserverFollowPolicy),
            field("fallbackFilter", "fallback-filter", &Dns::fallbackFilter))

  // Never fails on damage: damaged values take their defaults and are logged under "dns config".
  static Dns safeDnsFromJson(const Json& json);
};
OV_RECORD_EXTERN(Dns);

// Each policy value split at runs of ", ;" into a list when it names two or more servers;
// otherwise the text stays exactly as it was. Gives a JSON object in map order.
Json splitPolicyServers(const DnsPolicy& policy);
// The reverse on any value: a JSON object gives an object of texts (lists joined by ", ", other
// values as their text form); anything else comes back unchanged.
Json joinPolicyServers(const Json& value);

}  // namespace ov

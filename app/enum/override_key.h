#pragma once

// Keys of the core configuration that a profile may override. Each value's wire name is its key
// text in the core's configuration section, dotted for a field of a nested object
// ("fallback-filter.geoip"); its values stand in declared order, which the order of written keys
// relies on.

#include <QString>
#include <concepts>
#include <optional>

#include "app/common/record.h"

namespace ov {

// General keys a profile may override.
enum class GeneralOverrideKey { testUrl, unifiedDelay, tcpConcurrent, ipv6, geodataLoader };

// TUN keys a profile may override.
enum class TunOverrideKey {
  mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack, udpTimeout,
  disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid, excludeUid,
  excludeSrcPort, excludeDstPort
};

// DNS keys a profile may override; the declaration order is the order of the only-overridden JSON.
enum class DnsOverrideKey {
  enable, listen, listenRoutingMark, useHosts, useSystemHosts, ipv6, ipv6Timeout, respectRules,
  preferH3, cacheAlgorithm, cacheMaxSize, enhancedMode, fakeIpRange, fakeIpRange6, fakeIpFilter,
  fakeIpFilterMode, fakeIpTtl, defaultNameserver, nameserverPolicy, nameserver, fallback,
  fallbackLazyQuery, proxyServerNameserver, proxyServerNameserverPolicy, directNameserver,
  directNameserverFollowPolicy, fallbackFilterGeoip, fallbackFilterGeoipCode,
  fallbackFilterGeosite, fallbackFilterIpcidr, fallbackFilterDomain
};

// NTP keys a profile may override.
enum class NtpOverrideKey { enable, server, port, interval, dialerProxy, writeToSystem };

// Sniffer keys a profile may override.
enum class SnifferOverrideKey {
  enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain, skipSrcAddress,
  skipDstAddress, sniffHttp, sniffTls, sniffQuic
};

template <>
struct EnumTraits<GeneralOverrideKey> {
  static constexpr std::string_view typeName = "GeneralOverrideKey";
  static constexpr std::array<EnumEntry<GeneralOverrideKey>, 5> entries{{
      {GeneralOverrideKey::testUrl, "testUrl", "test-url"},
      {GeneralOverrideKey::unifiedDelay, "unifiedDelay", "unified-delay"},
      {GeneralOverrideKey::tcpConcurrent, "tcpConcurrent", "tcp-concurrent"},
      {GeneralOverrideKey::ipv6, "ipv6", "ipv6"},
      {GeneralOverrideKey::geodataLoader, "geodataLoader", "geodata-loader"}}};
};

template <>
struct EnumTraits<TunOverrideKey> {
  static constexpr std::string_view typeName = "TunOverrideKey";
  static constexpr std::array<EnumEntry<TunOverrideKey>, 15> entries{{
      {TunOverrideKey::mtu, "mtu", "mtu"},
      {TunOverrideKey::congestionController, "congestionController", "congestion-controller"},
      {TunOverrideKey::strictRoute, "strictRoute", "strict-route"},
      {TunOverrideKey::routeAddress, "routeAddress", "route-address"},
      {TunOverrideKey::routeExcludeAddress, "routeExcludeAddress", "route-exclude-address"},
      {TunOverrideKey::dnsHijack, "dnsHijack", "dns-hijack"},
      {TunOverrideKey::udpTimeout, "udpTimeout", "udp-timeout"},
      {TunOverrideKey::disableIcmpForwarding, "disableIcmpForwarding", "disable-icmp-forwarding"},
      {TunOverrideKey::gso, "gso", "gso"},
      {TunOverrideKey::includeInterface, "includeInterface", "include-interface"},
      {TunOverrideKey::excludeInterface, "excludeInterface", "exclude-interface"},
      {TunOverrideKey::includeUid, "includeUid", "include-uid"},
      {TunOverrideKey::excludeUid, "excludeUid", "exclude-uid"},
      {TunOverrideKey::excludeSrcPort, "excludeSrcPort", "exclude-src-port"},
      {TunOverrideKey::excludeDstPort, "excludeDstPort", "exclude-dst-port"}}};
};

template <>
struct EnumTraits<DnsOverrideKey> {
  static constexpr std::string_view typeName = "DnsOverrideKey";
  static constexpr std::array<EnumEntry<DnsOverrideKey>, 31> entries{{
      {DnsOverrideKey::enable, "enable", "enable"},
      {DnsOverrideKey::listen, "listen", "listen"},
      {DnsOverrideKey::listenRoutingMark, "listenRoutingMark", "listen-routing-mark"},
      {DnsOverrideKey::useHosts, "useHosts", "use-hosts"},
      {DnsOverrideKey::useSystemHosts, "useSystemHosts", "use-system-hosts"},
      {DnsOverrideKey::ipv6, "ipv6", "ipv6"},
      {DnsOverrideKey::ipv6Timeout, "ipv6Timeout", "ipv6-timeout"},
      {DnsOverrideKey::respectRules, "respectRules", "respect-rules"},
      {DnsOverrideKey::preferH3, "preferH3", "prefer-h3"},
      {DnsOverrideKey::cacheAlgorithm, "cacheAlgorithm", "cache-algorithm"},
      {DnsOverrideKey::cacheMaxSize, "cacheMaxSize", "cache-max-size"},
      {DnsOverrideKey::enhancedMode, "enhancedMode", "enhanced-mode"},
      {DnsOverrideKey::fakeIpRange, "fakeIpRange", "fake-ip-range"},
      {DnsOverrideKey::fakeIpRange6, "fakeIpRange6", "fake-ip-range6"},
      {DnsOverrideKey::fakeIpFilter, "fakeIpFilter", "fake-ip-filter"},
      {DnsOverrideKey::fakeIpFilterMode, "fakeIpFilterMode", "fake-ip-filter-mode"},
      {DnsOverrideKey::fakeIpTtl, "fakeIpTtl", "fake-ip-ttl"},
      {DnsOverrideKey::defaultNameserver, "defaultNameserver", "default-nameserver"},
      {DnsOverrideKey::nameserverPolicy, "nameserverPolicy", "nameserver-policy"},
      {DnsOverrideKey::nameserver, "nameserver", "nameserver"},
      {DnsOverrideKey::fallback, "fallback", "fallback"},
      {DnsOverrideKey::fallbackLazyQuery, "fallbackLazyQuery", "fallback-lazy-query"},
      {DnsOverrideKey::proxyServerNameserver, "proxyServerNameserver", "proxy-server-nameserver"},
      {DnsOverrideKey::proxyServerNameserverPolicy, "proxyServerNameserverPolicy",
       "proxy-server-nameserver-policy"},
      {DnsOverrideKey::directNameserver, "directNameserver", "direct-nameserver"},
      {DnsOverrideKey::directNameserverFollowPolicy, "directNameserverFollowPolicy",
       "direct-nameserver-follow-policy"},
      {DnsOverrideKey::fallbackFilterGeoip, "fallbackFilterGeoip", "fallback-filter.geoip"},
      {DnsOverrideKey::fallbackFilterGeoipCode, "fallbackFilterGeoipCode",
       "fallback-filter.geoip-code"},
      {DnsOverrideKey::fallbackFilterGeosite, "fallbackFilterGeosite", "fallback-filter.geosite"},
      {DnsOverrideKey::fallbackFilterIpcidr, "fallbackFilterIpcidr", "fallback-filter.ipcidr"},
      {DnsOverrideKey::fallbackFilterDomain, "fallbackFilterDomain", "fallback-filter.domain"}}};
};

template <>
struct EnumTraits<NtpOverrideKey> {
  static constexpr std::string_view typeName = "NtpOverrideKey";
  static constexpr std::array<EnumEntry<NtpOverrideKey>, 6> entries{{
      {NtpOverrideKey::enable, "enable", "enable"},
      {NtpOverrideKey::server, "server", "server"},
      {NtpOverrideKey::port, "port", "port"},
      {NtpOverrideKey::interval, "interval", "interval"},
      {NtpOverrideKey::dialerProxy, "dialerProxy", "dialer-proxy"},
      {NtpOverrideKey::writeToSystem, "writeToSystem", "write-to-system"}}};
};

template <>
struct EnumTraits<SnifferOverrideKey> {
  static constexpr std::string_view typeName = "SnifferOverrideKey";
  static constexpr std::array<EnumEntry<SnifferOverrideKey>, 11> entries{{
      {SnifferOverrideKey::enable, "enable", "enable"},
      {SnifferOverrideKey::overrideDest, "overrideDest", "override-destination"},
      {SnifferOverrideKey::forceDnsMapping, "forceDnsMapping", "force-dns-mapping"},
      {SnifferOverrideKey::parsePureIp, "parsePureIp", "parse-pure-ip"},
      {SnifferOverrideKey::forceDomain, "forceDomain", "force-domain"},
      {SnifferOverrideKey::skipDomain, "skipDomain", "skip-domain"},
      {SnifferOverrideKey::skipSrcAddress, "skipSrcAddress", "skip-src-address"},
      {SnifferOverrideKey::skipDstAddress, "skipDstAddress", "skip-dst-address"},
      {SnifferOverrideKey::sniffHttp, "sniffHttp", "sniff.HTTP"},
      {SnifferOverrideKey::sniffTls, "sniffTls", "sniff.TLS"},
      {SnifferOverrideKey::sniffQuic, "sniffQuic", "sniff.QUIC"}}};
};

template <class E>
concept OverrideKey = std::same_as<E, GeneralOverrideKey> || std::same_as<E, TunOverrideKey> ||
                      std::same_as<E, DnsOverrideKey> || std::same_as<E, NtpOverrideKey> ||
                      std::same_as<E, SnifferOverrideKey>;

template <OverrideKey E>
QString keyText(E key) {
  return enumWire(key);
}
// The text before the first ".", or none.
template <OverrideKey E>
std::optional<QString> keyParent(E key) {
  const QString text = enumWire(key);
  const qsizetype dot = text.indexOf(u'.');
  if (dot < 0) return std::nullopt;
  return text.left(dot);
}
// The text after the first "." (the whole key when there is none).
template <OverrideKey E>
QString keyField(E key) {
  const QString text = enumWire(key);
  const qsizetype dot = text.indexOf(u'.');
  return dot < 0 ? text : text.mid(dot + 1);
}

// A set of override keys reads from a list of key texts: each element takes the first key, in
// declared order, whose text equals it exactly; elements that match none (texts of no key, or no
// text at all) are dropped without a message, and a repeated key keeps its first position. The
// value must be a list. Written as the list of key texts in the set's order.
template <OverrideKey E>
struct JsonCodec<OrderedSet<E>> {
  static OrderedSet<E> read(const Json& j) {
    if (!j.is_array()) throwWrongType("a list", j);
    OrderedSet<E> out;
    for (const auto& item : j) {
      if (!item.is_string()) continue;
      if (auto key = enumFromWire<E>(std::string_view(item.get_ref<const std::string&>())))
        out.insert(*key);
    }
    return out;
  }
  static Json write(const OrderedSet<E>& keys) {
    Json out = Json::array();
    for (E key : keys) out.push_back(toUtf8(enumWire(key)));
    return out;
  }
};

}  // namespace ov

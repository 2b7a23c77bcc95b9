#pragma once

// The app's closed sets of names. Each enumeration is stored and sent by its wire name
// (EnumTraits::entries[i].wire); its text form is "Type.value". Values stand in declared order,
// which callers rely on for lists offered in the UI and for the order of written keys.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/common/record.h"

namespace ov {

// The core's routing mode.
enum class Mode { rule, global, direct };

// The core's log level, and the level of a log entry; `silent` is a setting that shows
// nothing, never a line's own level.
enum class LogLevel { debug, info, warning, error, silent };

// The core's process lookup mode.
enum class FindProcessMode { always, strict };

// How the final configuration's "interface-name" is set.
enum class InterfaceNameMode { clear, follow, custom };

// The TUN network stack.
enum class TunStack { gvisor, system, mixed, mips };

// The DNS enhanced mode.
enum class DnsMode { normal, fakeIp, redirHost, hosts };

// The DNS cache algorithm.
enum class DnsCacheAlgorithm { lru, arc };

// How the fake-IP filter is applied.
enum class FakeIpFilterMode { blacklist, whitelist, rule };

// The external controller; the wire name is its listen address.
enum class ExternalControllerStatus { close, open };

// The core's geodata loader.
enum class GeodataLoader { standard, memconservative };

// The four geodata files.
enum class GeoResource { MMDB, ASN, GEOIP, GEOSITE };

// IP version preference of a proxy or a provider override.
enum class IpVersion { dual, ipv4, ipv6, ipv4Prefer, ipv6Prefer };

// The type of a proxy group.
enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };

// The strategy of a load-balance group.
enum class LoadBalanceStrategy { consistentHashing, roundRobin, stickySessions };

// The type of a rule; its Clash keyword is the name with "_" written as "-".
enum class RuleAction {
  DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, DOMAIN_WILDCARD, GEOSITE, IP_CIDR, IP_CIDR6,
  IP_SUFFIX, IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT,
  IN_PORT, IN_TYPE, IN_USER, IN_NAME, REMATCH_NAME, PROCESS_PATH, PROCESS_PATH_REGEX,
  PROCESS_PATH_WILDCARD, PROCESS_NAME, PROCESS_NAME_REGEX, PROCESS_NAME_WILDCARD, UID, NETWORK,
  DSCP, RULE_SET, AND, OR, NOT, SUB_RULE, MATCH
};

// The built-in targets of a rule; the text is the name with "_" written as "-".
enum class RuleTarget { DIRECT, REJECT, REJECT_DROP, PASS, PASS_RULE, COMPATIBLE };

// Why a rule's payload is refused.
enum class RulePayloadError { network, numberRange, dscpRange };

// Proxy provider or rule provider.
enum class ProviderKind { proxy, rule };

// The behaviour of a rule provider.
enum class RuleProviderBehavior { domain, ipcidr, classical };

// The file format of a rule provider.
enum class RuleProviderFormat { yaml, text, mrs };

// The kind of editor control for one field of a custom proxy.
enum class ProxyFieldKind { text, secret, number, toggle, choice, list, map };

// The editable fields of a custom proxy.
enum class ProxyField {
  username, password, uuid, psk, key, privateKey, publicKey, privateKeyPassphrase, preSharedKey,
  authStr, cipher, alterId, protocol, obfs, transport, up, down, network, flow, wsPath, wsHost,
  wsHeaders, wsMaxEarlyData, wsEarlyDataHeaderName, wsHttpUpgrade, wsHttpUpgradeFastOpen,
  httpMethod, httpPath, httpHost, httpHeaders, h2Host, h2Path, grpcServiceName, xhttpPath,
  xhttpHost, mkcpSeed, mkcpHeader, mekyaUrl, headers, tls, sni, servername, alpn, skipCertVerify,
  clientFingerprint, realityPublicKey, realityShortId, plugin, pluginMode, pluginHost, pluginPath,
  pluginUsername, pluginPassword, pluginVersion, pluginVersionHint, pluginRestlsScript, pluginKey,
  pluginCrypt, pluginTls, pluginMux, pluginSkipCertVerify, udpOverTcp, protocolParam, obfsParam,
  obfsPassword, obfsSecret, obfsMode, obfsHost, version, ports, hopInterval, congestionController,
  udpRelayMode, reduceRtt, ip, ipv6, allowedIps, dns, remoteDnsResolve, mtu, tfo, mptcp,
  interfaceName, routingMark, ipVersion
};

// The nine rule lists of the MITM modules; the wire name is the key under which the list travels to
// the core.
enum class MitmList {
  hostname, urlRewrite, headerRewrite, bodyRewrite, mapLocal, requestBodyMock, clientSourceAddress,
  skipVerifyHostname, script
};

// Where a profile comes from.
enum class ProfileType { file, url, custom };

// The access-control mode of the VPN settings.
enum class AccessControlMode { acceptSelected, rejectSelected };

// The sort order of the access-control list.
enum class AccessSortType { none, name, time };

// How the proxies page shows groups.
enum class ProxiesType { tab, list };

// The density of the proxies page.
enum class ProxiesLayout { loose, standard, tight };

// Size of a proxy card.
enum class ProxyCardType { loose, standard, compact };

// The order of proxies in a group.
enum class ProxiesSortType { none, delay, name };

// How the proxies page shows icons.
enum class ProxiesIconStyle { filled, plain, hidden };

// The font size of the text editor.
enum class EditorFontSize { standard, large, extraLarge };

// The action of a global hot key.
enum class HotAction {
  start, view, mode, proxy, tun, ruleMode, globalMode, directMode, delayTest, updateProfiles,
  copyEnv, exit
};

// A modifier of a hot key.
enum class KeyboardModifier { alt, capsLock, control, fn, meta, shift };

// A dashboard card.
enum class DashboardWidget {
  currentOutbound, networkSpeed, outboundMode, vpnButton, networkTakeover, serviceStatus, profiles,
  proxyGroups, connectionStats, intranetIp, memoryInfo
};

// The page-switch animation.
enum class TabAnimation { slide, fade };

// The release channel of the self-update.
enum class UpdateChannel { stable, pre };

// The glass surface effect level.
enum class LiquidGlassMode { none, standard, ultra };

// The theme's brightness choice (the UI kit's, stored in the theme settings).
enum class ThemeMode { system, light, dark };

// The style of the colour scheme derived from a seed colour (the UI kit's, stored in the theme
// settings).
enum class ColorStyle { vivid, tinted, soft, monochrome };

// How a restored backup is applied.
enum class RestoreStrategy { compatible, override };

// What a restore brings back.
enum class RestoreOption { all, onlyProfiles };

// The unit of a shown traffic amount.
enum class TrafficUnit { B, KB, MB, GB, TB };

// The type of an event that the core sends.
enum class CoreEventType {
  log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate, routeChanged, dialerLoop
};

// The link state between the app and the core.
enum class CoreStatus { connecting, connected, disconnected };

// Why a connection failed.
enum class ConnectionFailureKind { timeout, refused, unreachable, dns, handshake, other };

// Why a connection ended.
enum class ConnectionEndReason { local, remote, finished, timeout, reset, core, error, failed };

// Who caused a DNS query.
enum class DnsQueryInitiator { app, rule, direct, proxy, other };

// The state of a pending delay test.
enum class DelayTestPhase { queued, running };

// Whether TUN mode has been authorised.
enum class TunAuthorizationState { none, authorized, unauthorized };

// The outcome of an authorisation request.
enum class AuthorizeCode { none, success, error };

// The kind of an IP address.
enum class IpType { residential, mobile, business, hosting };

// The verdict on an IP address.
enum class IpQualityLevel { good, normal, risky };

// The public IP-information service that answered.
enum class IpQualitySource { addressEcho, geoFlags, riskQuery, privacyLookup, proxyDetect, companyLookup };

// Why a source gave no usable answer.
enum class IpQualitySourceStatus { noType, timeout, rateLimited, failed, ipMismatch };

// Who carries out an update in progress.
enum class UpdatingScope { core, local };

// The platform.
enum class SupportPlatform { Windows, MacOS, Linux, Android };

// The layout class of the window width.
enum class ViewMode { mobile, laptop, desktop };

// Where a navigation entry is shown.
enum class NavigationItemMode { mobile, desktop, more, moreFull };

// The app's pages.
enum class PageLabel { dashboard, proxies, profiles, tools, logs, requests, resources, dns };

// The tone of a label in record lists.
enum class RecordTone { neutral, success, warning, error };

// A facet by which record lists are filtered.
enum class RecordFacetKind {
  network, rule, mitm, app, proxy, level, type, initiator, cache, rcode
};

// The key of a process-wide debouncer or throttler.
enum class FunctionTag {
  applyProfile, autoLaunch, changeProxy, coreErrorNotifier, dialerLoopNotifier, dnsQueries,
  loadedProvider, networkChange, requests, savePreferences, suspend, updateConfig, updateDelay,
  updateGroups
};

// The key of a shared query.
enum class QueryTag { proxies };

// The key of a loading indicator.
enum class LoadingTag {
  profiles, proxies, ruleProviders, scripts, iconSets, mitm, checkUpdate, backup_restore
};

// The language of a text shown in the editor or a body view.
enum class Language { yaml, javaScript, json, ini, xml, text };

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

// ---------------------------------------------------------------------------------------------
// Wire names

template <>
struct EnumTraits<Mode> {
  static constexpr std::string_view typeName = "Mode";
  static constexpr std::array<EnumEntry<Mode>, 3> entries{{
      {Mode::rule, "rule", "rule"},
      {Mode::global, "global", "global"},
      {Mode::direct, "direct", "direct"}}};
};

template <>
struct EnumTraits<LogLevel> {
  static constexpr std::string_view typeName = "LogLevel";
  static constexpr std::array<EnumEntry<LogLevel>, 5> entries{{
      {LogLevel::debug, "debug", "debug"},
      {LogLevel::info, "info", "info"},
      {LogLevel::warning, "warning", "warning"},
      {LogLevel::error, "error", "error"},
      {LogLevel::silent, "silent", "silent"}}};
};

template <>
struct EnumTraits<FindProcessMode> {
  static constexpr std::string_view typeName = "FindProcessMode";
  static constexpr std::array<EnumEntry<FindProcessMode>, 2> entries{{
      {FindProcessMode::always, "always", "always"},
      {FindProcessMode::strict, "strict", "strict"}}};
};

template <>
struct EnumTraits<InterfaceNameMode> {
  static constexpr std::string_view typeName = "InterfaceNameMode";
  static constexpr std::array<EnumEntry<InterfaceNameMode>, 3> entries{{
      {InterfaceNameMode::clear, "clear", "clear"},
      {InterfaceNameMode::follow, "follow", "follow"},
      {InterfaceNameMode::custom, "custom", "custom"}}};
};

template <>
struct EnumTraits<TunStack> {
  static constexpr std::string_view typeName = "TunStack";
  static constexpr std::array<EnumEntry<TunStack>, 4> entries{{
      {TunStack::gvisor, "gvisor", "gvisor"},
      {TunStack::system, "system", "system"},
      {TunStack::mixed, "mixed", "mixed"},
      {TunStack::mips, "mips", "mips"}}};
};

template <>
struct EnumTraits<DnsMode> {
  static constexpr std::string_view typeName = "DnsMode";
  static constexpr std::array<EnumEntry<DnsMode>, 4> entries{{
      {DnsMode::normal, "normal", "normal"},
      {DnsMode::fakeIp, "fakeIp", "fake-ip"},
      {DnsMode::redirHost, "redirHost", "redir-host"},
      {DnsMode::hosts, "hosts", "hosts"}}};
};

template <>
struct EnumTraits<DnsCacheAlgorithm> {
  static constexpr std::string_view typeName = "DnsCacheAlgorithm";
  static constexpr std::array<EnumEntry<DnsCacheAlgorithm>, 2> entries{{
      {DnsCacheAlgorithm::lru, "lru", "lru"},
      {DnsCacheAlgorithm::arc, "arc", "arc"}}};
};

template <>
struct EnumTraits<FakeIpFilterMode> {
  static constexpr std::string_view typeName = "FakeIpFilterMode";
  static constexpr std::array<EnumEntry<FakeIpFilterMode>, 3> entries{{
      {FakeIpFilterMode::blacklist, "blacklist", "blacklist"},
      {FakeIpFilterMode::whitelist, "whitelist", "whitelist"},
      {FakeIpFilterMode::rule, "rule", "rule"}}};
};

template <>
struct EnumTraits<ExternalControllerStatus> {
  static constexpr std::string_view typeName = "ExternalControllerStatus";
  static constexpr std::array<EnumEntry<ExternalControllerStatus>, 2> entries{{
      {ExternalControllerStatus::close, "close", ""},
      {ExternalControllerStatus::open, "open", "127.0.0.1:9090"}}};
};

template <>
struct EnumTraits<GeodataLoader> {
  static constexpr std::string_view typeName = "GeodataLoader";
  static constexpr std::array<EnumEntry<GeodataLoader>, 2> entries{{
      {GeodataLoader::standard, "standard", "standard"},
      {GeodataLoader::memconservative, "memconservative", "memconservative"}}};
};

template <>
struct EnumTraits<GeoResource> {
  static constexpr std::string_view typeName = "GeoResource";
  static constexpr std::array<EnumEntry<GeoResource>, 4> entries{{
      {GeoResource::MMDB, "MMDB", "MMDB"},
      {GeoResource::ASN, "ASN", "ASN"},
      {GeoResource::GEOIP, "GEOIP", "GEOIP"},
      {GeoResource::GEOSITE, "GEOSITE", "GEOSITE"}}};
};

template <>
struct EnumTraits<IpVersion> {
  static constexpr std::string_view typeName = "IpVersion";
  static constexpr std::array<EnumEntry<IpVersion>, 5> entries{{
      {IpVersion::dual, "dual", "dual"},
      {IpVersion::ipv4, "ipv4", "ipv4"},
      {IpVersion::ipv6, "ipv6", "ipv6"},
      {IpVersion::ipv4Prefer, "ipv4Prefer", "ipv4-prefer"},
      {IpVersion::ipv6Prefer, "ipv6Prefer", "ipv6-prefer"}}};
};

template <>
struct EnumTraits<GroupType> {
  static constexpr std::string_view typeName = "GroupType";
  static constexpr std::array<EnumEntry<GroupType>, 5> entries{{
      {GroupType::Selector, "Selector", "select"},
      {GroupType::URLTest, "URLTest", "url-test"},
      {GroupType::Fallback, "Fallback", "fallback"},
      {GroupType::LoadBalance, "LoadBalance", "load-balance"},
      {GroupType::Relay, "Relay", "relay"}}};
};

template <>
struct EnumTraits<LoadBalanceStrategy> {
  static constexpr std::string_view typeName = "LoadBalanceStrategy";
  static constexpr std::array<EnumEntry<LoadBalanceStrategy>, 3> entries{{
      {LoadBalanceStrategy::consistentHashing, "consistentHashing", "consistent-hashing"},
      {LoadBalanceStrategy::roundRobin, "roundRobin", "round-robin"},
      {LoadBalanceStrategy::stickySessions, "stickySessions", "sticky-sessions"}}};
};

template <>
struct EnumTraits<RuleAction> {
  static constexpr std::string_view typeName = "RuleAction";
  static constexpr std::array<EnumEntry<RuleAction>, 37> entries{{
      {RuleAction::DOMAIN, "DOMAIN", "DOMAIN"},
      {RuleAction::DOMAIN_SUFFIX, "DOMAIN_SUFFIX", "DOMAIN_SUFFIX"},
      {RuleAction::DOMAIN_KEYWORD, "DOMAIN_KEYWORD", "DOMAIN_KEYWORD"},
      {RuleAction::DOMAIN_REGEX, "DOMAIN_REGEX", "DOMAIN_REGEX"},
      {RuleAction::DOMAIN_WILDCARD, "DOMAIN_WILDCARD", "DOMAIN_WILDCARD"},
      {RuleAction::GEOSITE, "GEOSITE", "GEOSITE"},
      {RuleAction::IP_CIDR, "IP_CIDR", "IP_CIDR"},
      {RuleAction::IP_CIDR6, "IP_CIDR6", "IP_CIDR6"},
      {RuleAction::IP_SUFFIX, "IP_SUFFIX", "IP_SUFFIX"},
      {RuleAction::IP_ASN, "IP_ASN", "IP_ASN"},
      {RuleAction::GEOIP, "GEOIP", "GEOIP"},
      {RuleAction::SRC_GEOIP, "SRC_GEOIP", "SRC_GEOIP"},
      {RuleAction::SRC_IP_ASN, "SRC_IP_ASN", "SRC_IP_ASN"},
      {RuleAction::SRC_IP_CIDR, "SRC_IP_CIDR", "SRC_IP_CIDR"},
      {RuleAction::SRC_IP_SUFFIX, "SRC_IP_SUFFIX", "SRC_IP_SUFFIX"},
      {RuleAction::DST_PORT, "DST_PORT", "DST_PORT"},
      {RuleAction::SRC_PORT, "SRC_PORT", "SRC_PORT"},
      {RuleAction::IN_PORT, "IN_PORT", "IN_PORT"},
      {RuleAction::IN_TYPE, "IN_TYPE", "IN_TYPE"},
      {RuleAction::IN_USER, "IN_USER", "IN_USER"},
      {RuleAction::IN_NAME, "IN_NAME", "IN_NAME"},
      {RuleAction::REMATCH_NAME, "REMATCH_NAME", "REMATCH_NAME"},
      {RuleAction::PROCESS_PATH, "PROCESS_PATH", "PROCESS_PATH"},
      {RuleAction::PROCESS_PATH_REGEX, "PROCESS_PATH_REGEX", "PROCESS_PATH_REGEX"},
      {RuleAction::PROCESS_PATH_WILDCARD, "PROCESS_PATH_WILDCARD", "PROCESS_PATH_WILDCARD"},
      {RuleAction::PROCESS_NAME, "PROCESS_NAME", "PROCESS_NAME"},
      {RuleAction::PROCESS_NAME_REGEX, "PROCESS_NAME_REGEX", "PROCESS_NAME_REGEX"},
      {RuleAction::PROCESS_NAME_WILDCARD, "PROCESS_NAME_WILDCARD", "PROCESS_NAME_WILDCARD"},
      {RuleAction::UID, "UID", "UID"},
      {RuleAction::NETWORK, "NETWORK", "NETWORK"},
      {RuleAction::DSCP, "DSCP", "DSCP"},
      {RuleAction::RULE_SET, "RULE_SET", "RULE_SET"},
      {RuleAction::AND, "AND", "AND"},
      {RuleAction::OR, "OR", "OR"},
      {RuleAction::NOT, "NOT", "NOT"},
      {RuleAction::SUB_RULE, "SUB_RULE", "SUB_RULE"},
      {RuleAction::MATCH, "MATCH", "MATCH"}}};
};

template <>
struct EnumTraits<RuleTarget> {
  static constexpr std::string_view typeName = "RuleTarget";
  static constexpr std::array<EnumEntry<RuleTarget>, 6> entries{{
      {RuleTarget::DIRECT, "DIRECT", "DIRECT"},
      {RuleTarget::REJECT, "REJECT", "REJECT"},
      {RuleTarget::REJECT_DROP, "REJECT_DROP", "REJECT_DROP"},
      {RuleTarget::PASS, "PASS", "PASS"},
      {RuleTarget::PASS_RULE, "PASS_RULE", "PASS_RULE"},
      {RuleTarget::COMPATIBLE, "COMPATIBLE", "COMPATIBLE"}}};
};

template <>
struct EnumTraits<RulePayloadError> {
  static constexpr std::string_view typeName = "RulePayloadError";
  static constexpr std::array<EnumEntry<RulePayloadError>, 3> entries{{
      {RulePayloadError::network, "network", "network"},
      {RulePayloadError::numberRange, "numberRange", "numberRange"},
      {RulePayloadError::dscpRange, "dscpRange", "dscpRange"}}};
};

template <>
struct EnumTraits<ProviderKind> {
  static constexpr std::string_view typeName = "ProviderKind";
  static constexpr std::array<EnumEntry<ProviderKind>, 2> entries{{
      {ProviderKind::proxy, "proxy", "proxy"},
      {ProviderKind::rule, "rule", "rule"}}};
};

template <>
struct EnumTraits<RuleProviderBehavior> {
  static constexpr std::string_view typeName = "RuleProviderBehavior";
  static constexpr std::array<EnumEntry<RuleProviderBehavior>, 3> entries{{
      {RuleProviderBehavior::domain, "domain", "domain"},
      {RuleProviderBehavior::ipcidr, "ipcidr", "ipcidr"},
      {RuleProviderBehavior::classical, "classical", "classical"}}};
};

template <>
struct EnumTraits<RuleProviderFormat> {
  static constexpr std::string_view typeName = "RuleProviderFormat";
  static constexpr std::array<EnumEntry<RuleProviderFormat>, 3> entries{{
      {RuleProviderFormat::yaml, "yaml", "yaml"},
      {RuleProviderFormat::text, "text", "text"},
      {RuleProviderFormat::mrs, "mrs", "mrs"}}};
};

template <>
struct EnumTraits<ProxyFieldKind> {
  static constexpr std::string_view typeName = "ProxyFieldKind";
  static constexpr std::array<EnumEntry<ProxyFieldKind>, 7> entries{{
      {ProxyFieldKind::text, "text", "text"},
      {ProxyFieldKind::secret, "secret", "secret"},
      {ProxyFieldKind::number, "number", "number"},
      {ProxyFieldKind::toggle, "toggle", "toggle"},
      {ProxyFieldKind::choice, "choice", "choice"},
      {ProxyFieldKind::list, "list", "list"},
      {ProxyFieldKind::map, "map", "map"}}};
};

template <>
struct EnumTraits<ProxyField> {
  static constexpr std::string_view typeName = "ProxyField";
  static constexpr std::array<EnumEntry<ProxyField>, 85> entries{{
      {ProxyField::username, "username", "username"},
      {ProxyField::password, "password", "password"},
      {ProxyField::uuid, "uuid", "uuid"},
      {ProxyField::psk, "psk", "psk"},
      {ProxyField::key, "key", "key"},
      {ProxyField::privateKey, "privateKey", "privateKey"},
      {ProxyField::publicKey, "publicKey", "publicKey"},
      {ProxyField::privateKeyPassphrase, "privateKeyPassphrase", "privateKeyPassphrase"},
      {ProxyField::preSharedKey, "preSharedKey", "preSharedKey"},
      {ProxyField::authStr, "authStr", "authStr"},
      {ProxyField::cipher, "cipher", "cipher"},
      {ProxyField::alterId, "alterId", "alterId"},
      {ProxyField::protocol, "protocol", "protocol"},
      {ProxyField::obfs, "obfs", "obfs"},
      {ProxyField::transport, "transport", "transport"},
      {ProxyField::up, "up", "up"},
      {ProxyField::down, "down", "down"},
      {ProxyField::network, "network", "network"},
      {ProxyField::flow, "flow", "flow"},
      {ProxyField::wsPath, "wsPath", "wsPath"},
      {ProxyField::wsHost, "wsHost", "wsHost"},
      {ProxyField::wsHeaders, "wsHeaders", "wsHeaders"},
      {ProxyField::wsMaxEarlyData, "wsMaxEarlyData", "wsMaxEarlyData"},
      {ProxyField::wsEarlyDataHeaderName, "wsEarlyDataHeaderName", "wsEarlyDataHeaderName"},
      {ProxyField::wsHttpUpgrade, "wsHttpUpgrade", "wsHttpUpgrade"},
      {ProxyField::wsHttpUpgradeFastOpen, "wsHttpUpgradeFastOpen", "wsHttpUpgradeFastOpen"},
      {ProxyField::httpMethod, "httpMethod", "httpMethod"},
      {ProxyField::httpPath, "httpPath", "httpPath"},
      {ProxyField::httpHost, "httpHost", "httpHost"},
      {ProxyField::httpHeaders, "httpHeaders", "httpHeaders"},
      {ProxyField::h2Host, "h2Host", "h2Host"},
      {ProxyField::h2Path, "h2Path", "h2Path"},
      {ProxyField::grpcServiceName, "grpcServiceName", "grpcServiceName"},
      {ProxyField::xhttpPath, "xhttpPath", "xhttpPath"},
      {ProxyField::xhttpHost, "xhttpHost", "xhttpHost"},
      {ProxyField::mkcpSeed, "mkcpSeed", "mkcpSeed"},
      {ProxyField::mkcpHeader, "mkcpHeader", "mkcpHeader"},
      {ProxyField::mekyaUrl, "mekyaUrl", "mekyaUrl"},
      {ProxyField::headers, "headers", "headers"},
      {ProxyField::tls, "tls", "tls"},
      {ProxyField::sni, "sni", "sni"},
      {ProxyField::servername, "servername", "servername"},
      {ProxyField::alpn, "alpn", "alpn"},
      {ProxyField::skipCertVerify, "skipCertVerify", "skipCertVerify"},
      {ProxyField::clientFingerprint, "clientFingerprint", "clientFingerprint"},
      {ProxyField::realityPublicKey, "realityPublicKey", "realityPublicKey"},
      {ProxyField::realityShortId, "realityShortId", "realityShortId"},
      {ProxyField::plugin, "plugin", "plugin"},
      {ProxyField::pluginMode, "pluginMode", "pluginMode"},
      {ProxyField::pluginHost, "pluginHost", "pluginHost"},
      {ProxyField::pluginPath, "pluginPath", "pluginPath"},
      {ProxyField::pluginUsername, "pluginUsername", "pluginUsername"},
      {ProxyField::pluginPassword, "pluginPassword", "pluginPassword"},
      {ProxyField::pluginVersion, "pluginVersion", "pluginVersion"},
      {ProxyField::pluginVersionHint, "pluginVersionHint", "pluginVersionHint"},
      {ProxyField::pluginRestlsScript, "pluginRestlsScript", "pluginRestlsScript"},
      {ProxyField::pluginKey, "pluginKey", "pluginKey"},
      {ProxyField::pluginCrypt, "pluginCrypt", "pluginCrypt"},
      {ProxyField::pluginTls, "pluginTls", "pluginTls"},
      {ProxyField::pluginMux, "pluginMux", "pluginMux"},
      {ProxyField::pluginSkipCertVerify, "pluginSkipCertVerify", "pluginSkipCertVerify"},
      {ProxyField::udpOverTcp, "udpOverTcp", "udpOverTcp"},
      {ProxyField::protocolParam, "protocolParam", "protocolParam"},
      {ProxyField::obfsParam, "obfsParam", "obfsParam"},
      {ProxyField::obfsPassword, "obfsPassword", "obfsPassword"},
      {ProxyField::obfsSecret, "obfsSecret", "obfsSecret"},
      {ProxyField::obfsMode, "obfsMode", "obfsMode"},
      {ProxyField::obfsHost, "obfsHost", "obfsHost"},
      {ProxyField::version, "version", "version"},
      {ProxyField::ports, "ports", "ports"},
      {ProxyField::hopInterval, "hopInterval", "hopInterval"},
      {ProxyField::congestionController, "congestionController", "congestionController"},
      {ProxyField::udpRelayMode, "udpRelayMode", "udpRelayMode"},
      {ProxyField::reduceRtt, "reduceRtt", "reduceRtt"},
      {ProxyField::ip, "ip", "ip"},
      {ProxyField::ipv6, "ipv6", "ipv6"},
      {ProxyField::allowedIps, "allowedIps", "allowedIps"},
      {ProxyField::dns, "dns", "dns"},
      {ProxyField::remoteDnsResolve, "remoteDnsResolve", "remoteDnsResolve"},
      {ProxyField::mtu, "mtu", "mtu"},
      {ProxyField::tfo, "tfo", "tfo"},
      {ProxyField::mptcp, "mptcp", "mptcp"},
      {ProxyField::interfaceName, "interfaceName", "interfaceName"},
      {ProxyField::routingMark, "routingMark", "routingMark"},
      {ProxyField::ipVersion, "ipVersion", "ipVersion"}}};
};

template <>
struct EnumTraits<MitmList> {
  static constexpr std::string_view typeName = "MitmList";
  static constexpr std::array<EnumEntry<MitmList>, 9> entries{{
      {MitmList::hostname, "hostname", "hostname"},
      {MitmList::urlRewrite, "urlRewrite", "url-rewrite"},
      {MitmList::headerRewrite, "headerRewrite", "header-rewrite"},
      {MitmList::bodyRewrite, "bodyRewrite", "body-rewrite"},
      {MitmList::mapLocal, "mapLocal", "map-local"},
      {MitmList::requestBodyMock, "requestBodyMock", "request-body-mock"},
      {MitmList::clientSourceAddress, "clientSourceAddress", "client-source-address"},
      {MitmList::skipVerifyHostname, "skipVerifyHostname", "skip-server-cert-verify-hostname"},
      {MitmList::script, "script", "script"}}};
};

template <>
struct EnumTraits<ProfileType> {
  static constexpr std::string_view typeName = "ProfileType";
  static constexpr std::array<EnumEntry<ProfileType>, 3> entries{{
      {ProfileType::file, "file", "file"},
      {ProfileType::url, "url", "url"},
      {ProfileType::custom, "custom", "custom"}}};
};

template <>
struct EnumTraits<AccessControlMode> {
  static constexpr std::string_view typeName = "AccessControlMode";
  static constexpr std::array<EnumEntry<AccessControlMode>, 2> entries{{
      {AccessControlMode::acceptSelected, "acceptSelected", "acceptSelected"},
      {AccessControlMode::rejectSelected, "rejectSelected", "rejectSelected"}}};
};

template <>
struct EnumTraits<AccessSortType> {
  static constexpr std::string_view typeName = "AccessSortType";
  static constexpr std::array<EnumEntry<AccessSortType>, 3> entries{{
      {AccessSortType::none, "none", "none"},
      {AccessSortType::name, "name", "name"},
      {AccessSortType::time, "time", "time"}}};
};

template <>
struct EnumTraits<ProxiesType> {
  static constexpr std::string_view typeName = "ProxiesType";
  static constexpr std::array<EnumEntry<ProxiesType>, 2> entries{{
      {ProxiesType::tab, "tab", "tab"},
      {ProxiesType::list, "list", "list"}}};
};

template <>
struct EnumTraits<ProxiesLayout> {
  static constexpr std::string_view typeName = "ProxiesLayout";
  static constexpr std::array<EnumEntry<ProxiesLayout>, 3> entries{{
      {ProxiesLayout::loose, "loose", "loose"},
      {ProxiesLayout::standard, "standard", "standard"},
      {ProxiesLayout::tight, "tight", "tight"}}};
};

template <>
struct EnumTraits<ProxyCardType> {
  static constexpr std::string_view typeName = "ProxyCardType";
  static constexpr std::array<EnumEntry<ProxyCardType>, 3> entries{{
      {ProxyCardType::loose, "loose", "loose"},
      {ProxyCardType::standard, "standard", "standard"},
      {ProxyCardType::compact, "compact", "compact"}}};
};

template <>
struct EnumTraits<ProxiesSortType> {
  static constexpr std::string_view typeName = "ProxiesSortType";
  static constexpr std::array<EnumEntry<ProxiesSortType>, 3> entries{{
      {ProxiesSortType::none, "none", "none"},
      {ProxiesSortType::delay, "delay", "delay"},
      {ProxiesSortType::name, "name", "name"}}};
};

template <>
struct EnumTraits<ProxiesIconStyle> {
  static constexpr std::string_view typeName = "ProxiesIconStyle";
  static constexpr std::array<EnumEntry<ProxiesIconStyle>, 3> entries{{
      {ProxiesIconStyle::filled, "filled", "filled"},
      {ProxiesIconStyle::plain, "plain", "plain"},
      {ProxiesIconStyle::hidden, "hidden", "hidden"}}};
};

template <>
struct EnumTraits<EditorFontSize> {
  static constexpr std::string_view typeName = "EditorFontSize";
  static constexpr std::array<EnumEntry<EditorFontSize>, 3> entries{{
      {EditorFontSize::standard, "standard", "standard"},
      {EditorFontSize::large, "large", "large"},
      {EditorFontSize::extraLarge, "extraLarge", "extraLarge"}}};
};

template <>
struct EnumTraits<HotAction> {
  static constexpr std::string_view typeName = "HotAction";
  static constexpr std::array<EnumEntry<HotAction>, 12> entries{{
      {HotAction::start, "start", "start"},
      {HotAction::view, "view", "view"},
      {HotAction::mode, "mode", "mode"},
      {HotAction::proxy, "proxy", "proxy"},
      {HotAction::tun, "tun", "tun"},
      {HotAction::ruleMode, "ruleMode", "ruleMode"},
      {HotAction::globalMode, "globalMode", "globalMode"},
      {HotAction::directMode, "directMode", "directMode"},
      {HotAction::delayTest, "delayTest", "delayTest"},
      {HotAction::updateProfiles, "updateProfiles", "updateProfiles"},
      {HotAction::copyEnv, "copyEnv", "copyEnv"},
      {HotAction::exit, "exit", "exit"}}};
};

template <>
struct EnumTraits<KeyboardModifier> {
  static constexpr std::string_view typeName = "KeyboardModifier";
  static constexpr std::array<EnumEntry<KeyboardModifier>, 6> entries{{
      {KeyboardModifier::alt, "alt", "alt"},
      {KeyboardModifier::capsLock, "capsLock", "capsLock"},
      {KeyboardModifier::control, "control", "control"},
      {KeyboardModifier::fn, "fn", "fn"},
      {KeyboardModifier::meta, "meta", "meta"},
      {KeyboardModifier::shift, "shift", "shift"}}};
};

template <>
struct EnumTraits<DashboardWidget> {
  static constexpr std::string_view typeName = "DashboardWidget";
  static constexpr std::array<EnumEntry<DashboardWidget>, 11> entries{{
      {DashboardWidget::currentOutbound, "currentOutbound", "currentOutbound"},
      {DashboardWidget::networkSpeed, "networkSpeed", "networkSpeed"},
      {DashboardWidget::outboundMode, "outboundMode", "outboundMode"},
      {DashboardWidget::vpnButton, "vpnButton", "vpnButton"},
      {DashboardWidget::networkTakeover, "networkTakeover", "networkTakeover"},
      {DashboardWidget::serviceStatus, "serviceStatus", "serviceStatus"},
      {DashboardWidget::profiles, "profiles", "profiles"},
      {DashboardWidget::proxyGroups, "proxyGroups", "proxyGroups"},
      {DashboardWidget::connectionStats, "connectionStats", "connectionStats"},
      {DashboardWidget::intranetIp, "intranetIp", "intranetIp"},
      {DashboardWidget::memoryInfo, "memoryInfo", "memoryInfo"}}};
};

template <>
struct EnumTraits<TabAnimation> {
  static constexpr std::string_view typeName = "TabAnimation";
  static constexpr std::array<EnumEntry<TabAnimation>, 2> entries{{
      {TabAnimation::slide, "slide", "slide"},
      {TabAnimation::fade, "fade", "fade"}}};
};

template <>
struct EnumTraits<UpdateChannel> {
  static constexpr std::string_view typeName = "UpdateChannel";
  static constexpr std::array<EnumEntry<UpdateChannel>, 2> entries{{
      {UpdateChannel::stable, "stable", "stable"},
      {UpdateChannel::pre, "pre", "pre"}}};
};

template <>
struct EnumTraits<LiquidGlassMode> {
  static constexpr std::string_view typeName = "LiquidGlassMode";
  static constexpr std::array<EnumEntry<LiquidGlassMode>, 3> entries{{
      {LiquidGlassMode::none, "none", "none"},
      {LiquidGlassMode::standard, "standard", "standard"},
      {LiquidGlassMode::ultra, "ultra", "ultra"}}};
};

template <>
struct EnumTraits<ThemeMode> {
  static constexpr std::string_view typeName = "ThemeMode";
  static constexpr std::array<EnumEntry<ThemeMode>, 3> entries{{
      {ThemeMode::system, "system", "system"},
      {ThemeMode::light, "light", "light"},
      {ThemeMode::dark, "dark", "dark"}}};
};

template <>
struct EnumTraits<ColorStyle> {
  static constexpr std::string_view typeName = "ColorStyle";
  static constexpr std::array<EnumEntry<ColorStyle>, 4> entries{{
      {ColorStyle::vivid, "vivid", "vivid"},
      {ColorStyle::tinted, "tinted", "tinted"},
      {ColorStyle::soft, "soft", "soft"},
      {ColorStyle::monochrome, "monochrome", "monochrome"}}};
};

template <>
struct EnumTraits<RestoreStrategy> {
  static constexpr std::string_view typeName = "RestoreStrategy";
  static constexpr std::array<EnumEntry<RestoreStrategy>, 2> entries{{
      {RestoreStrategy::compatible, "compatible", "compatible"},
      {RestoreStrategy::override, "override", "override"}}};
};

template <>
struct EnumTraits<RestoreOption> {
  static constexpr std::string_view typeName = "RestoreOption";
  static constexpr std::array<EnumEntry<RestoreOption>, 2> entries{{
      {RestoreOption::all, "all", "all"},
      {RestoreOption::onlyProfiles, "onlyProfiles", "onlyProfiles"}}};
};

template <>
struct EnumTraits<TrafficUnit> {
  static constexpr std::string_view typeName = "TrafficUnit";
  static constexpr std::array<EnumEntry<TrafficUnit>, 5> entries{{
      {TrafficUnit::B, "B", "B"},
      {TrafficUnit::KB, "KB", "KB"},
      {TrafficUnit::MB, "MB", "MB"},
      {TrafficUnit::GB, "GB", "GB"},
      {TrafficUnit::TB, "TB", "TB"}}};
};

template <>
struct EnumTraits<CoreEventType> {
  static constexpr std::string_view typeName = "CoreEventType";
  static constexpr std::array<EnumEntry<CoreEventType>, 10> entries{{
      {CoreEventType::log, "log", "log"},
      {CoreEventType::delay, "delay", "delay"},
      {CoreEventType::request, "request", "request"},
      {CoreEventType::requestTraffic, "requestTraffic", "requestTraffic"},
      {CoreEventType::dns, "dns", "dns"},
      {CoreEventType::loaded, "loaded", "loaded"},
      {CoreEventType::crash, "crash", "crash"},
      {CoreEventType::geoUpdate, "geoUpdate", "geoUpdate"},
      {CoreEventType::routeChanged, "routeChanged", "routeChanged"},
      {CoreEventType::dialerLoop, "dialerLoop", "dialerLoop"}}};
};

template <>
struct EnumTraits<CoreStatus> {
  static constexpr std::string_view typeName = "CoreStatus";
  static constexpr std::array<EnumEntry<CoreStatus>, 3> entries{{
      {CoreStatus::connecting, "connecting", "connecting"},
      {CoreStatus::connected, "connected", "connected"},
      {CoreStatus::disconnected, "disconnected", "disconnected"}}};
};

template <>
struct EnumTraits<ConnectionFailureKind> {
  static constexpr std::string_view typeName = "ConnectionFailureKind";
  static constexpr std::array<EnumEntry<ConnectionFailureKind>, 6> entries{{
      {ConnectionFailureKind::timeout, "timeout", "timeout"},
      {ConnectionFailureKind::refused, "refused", "refused"},
      {ConnectionFailureKind::unreachable, "unreachable", "unreachable"},
      {ConnectionFailureKind::dns, "dns", "dns"},
      {ConnectionFailureKind::handshake, "handshake", "handshake"},
      {ConnectionFailureKind::other, "other", "other"}}};
};

template <>
struct EnumTraits<ConnectionEndReason> {
  static constexpr std::string_view typeName = "ConnectionEndReason";
  static constexpr std::array<EnumEntry<ConnectionEndReason>, 8> entries{{
      {ConnectionEndReason::local, "local", "local"},
      {ConnectionEndReason::remote, "remote", "remote"},
      {ConnectionEndReason::finished, "finished", "finished"},
      {ConnectionEndReason::timeout, "timeout", "timeout"},
      {ConnectionEndReason::reset, "reset", "reset"},
      {ConnectionEndReason::core, "core", "core"},
      {ConnectionEndReason::error, "error", "error"},
      {ConnectionEndReason::failed, "failed", "failed"}}};
};

template <>
struct EnumTraits<DnsQueryInitiator> {
  static constexpr std::string_view typeName = "DnsQueryInitiator";
  static constexpr std::array<EnumEntry<DnsQueryInitiator>, 5> entries{{
      {DnsQueryInitiator::app, "app", "app"},
      {DnsQueryInitiator::rule, "rule", "rule"},
      {DnsQueryInitiator::direct, "direct", "direct"},
      {DnsQueryInitiator::proxy, "proxy", "proxy"},
      {DnsQueryInitiator::other, "other", "other"}}};
};

template <>
struct EnumTraits<DelayTestPhase> {
  static constexpr std::string_view typeName = "DelayTestPhase";
  static constexpr std::array<EnumEntry<DelayTestPhase>, 2> entries{{
      {DelayTestPhase::queued, "queued", "queued"},
      {DelayTestPhase::running, "running", "running"}}};
};

template <>
struct EnumTraits<TunAuthorizationState> {
  static constexpr std::string_view typeName = "TunAuthorizationState";
  static constexpr std::array<EnumEntry<TunAuthorizationState>, 3> entries{{
      {TunAuthorizationState::none, "none", "none"},
      {TunAuthorizationState::authorized, "authorized", "authorized"},
      {TunAuthorizationState::unauthorized, "unauthorized", "unauthorized"}}};
};

template <>
struct EnumTraits<AuthorizeCode> {
  static constexpr std::string_view typeName = "AuthorizeCode";
  static constexpr std::array<EnumEntry<AuthorizeCode>, 3> entries{{
      {AuthorizeCode::none, "none", "none"},
      {AuthorizeCode::success, "success", "success"},
      {AuthorizeCode::error, "error", "error"}}};
};

template <>
struct EnumTraits<IpType> {
  static constexpr std::string_view typeName = "IpType";
  static constexpr std::array<EnumEntry<IpType>, 4> entries{{
      {IpType::residential, "residential", "residential"},
      {IpType::mobile, "mobile", "mobile"},
      {IpType::business, "business", "business"},
      {IpType::hosting, "hosting", "hosting"}}};
};

template <>
struct EnumTraits<IpQualityLevel> {
  static constexpr std::string_view typeName = "IpQualityLevel";
  static constexpr std::array<EnumEntry<IpQualityLevel>, 3> entries{{
      {IpQualityLevel::good, "good", "good"},
      {IpQualityLevel::normal, "normal", "normal"},
      {IpQualityLevel::risky, "risky", "risky"}}};
};

template <>
struct EnumTraits<IpQualitySource> {
  static constexpr std::string_view typeName = "IpQualitySource";
  static constexpr std::array<EnumEntry<IpQualitySource>, 6> entries{{
      {IpQualitySource::addressEcho, "addressEcho", "addressEcho"},
      {IpQualitySource::geoFlags, "geoFlags", "geoFlags"},
      {IpQualitySource::riskQuery, "riskQuery", "riskQuery"},
      {IpQualitySource::privacyLookup, "privacyLookup", "privacyLookup"},
      {IpQualitySource::proxyDetect, "proxyDetect", "proxyDetect"},
      {IpQualitySource::companyLookup, "companyLookup", "companyLookup"}}};
};

template <>
struct EnumTraits<IpQualitySourceStatus> {
  static constexpr std::string_view typeName = "IpQualitySourceStatus";
  static constexpr std::array<EnumEntry<IpQualitySourceStatus>, 5> entries{{
      {IpQualitySourceStatus::noType, "noType", "noType"},
      {IpQualitySourceStatus::timeout, "timeout", "timeout"},
      {IpQualitySourceStatus::rateLimited, "rateLimited", "rateLimited"},
      {IpQualitySourceStatus::failed, "failed", "failed"},
      {IpQualitySourceStatus::ipMismatch, "ipMismatch", "ipMismatch"}}};
};

template <>
struct EnumTraits<UpdatingScope> {
  static constexpr std::string_view typeName = "UpdatingScope";
  static constexpr std::array<EnumEntry<UpdatingScope>, 2> entries{{
      {UpdatingScope::core, "core", "core"},
      {UpdatingScope::local, "local", "local"}}};
};

template <>
struct EnumTraits<SupportPlatform> {
  static constexpr std::string_view typeName = "SupportPlatform";
  static constexpr std::array<EnumEntry<SupportPlatform>, 4> entries{{
      {SupportPlatform::Windows, "Windows", "Windows"},
      {SupportPlatform::MacOS, "MacOS", "MacOS"},
      {SupportPlatform::Linux, "Linux", "Linux"},
      {SupportPlatform::Android, "Android", "Android"}}};
};

template <>
struct EnumTraits<ViewMode> {
  static constexpr std::string_view typeName = "ViewMode";
  static constexpr std::array<EnumEntry<ViewMode>, 3> entries{{
      {ViewMode::mobile, "mobile", "mobile"},
      {ViewMode::laptop, "laptop", "laptop"},
      {ViewMode::desktop, "desktop", "desktop"}}};
};

template <>
struct EnumTraits<NavigationItemMode> {
  static constexpr std::string_view typeName = "NavigationItemMode";
  static constexpr std::array<EnumEntry<NavigationItemMode>, 4> entries{{
      {NavigationItemMode::mobile, "mobile", "mobile"},
      {NavigationItemMode::desktop, "desktop", "desktop"},
      {NavigationItemMode::more, "more", "more"},
      {NavigationItemMode::moreFull, "moreFull", "moreFull"}}};
};

template <>
struct EnumTraits<PageLabel> {
  static constexpr std::string_view typeName = "PageLabel";
  static constexpr std::array<EnumEntry<PageLabel>, 8> entries{{
      {PageLabel::dashboard, "dashboard", "dashboard"},
      {PageLabel::proxies, "proxies", "proxies"},
      {PageLabel::profiles, "profiles", "profiles"},
      {PageLabel::tools, "tools", "tools"},
      {PageLabel::logs, "logs", "logs"},
      {PageLabel::requests, "requests", "requests"},
      {PageLabel::resources, "resources", "resources"},
      {PageLabel::dns, "dns", "dns"}}};
};

template <>
struct EnumTraits<RecordTone> {
  static constexpr std::string_view typeName = "RecordTone";
  static constexpr std::array<EnumEntry<RecordTone>, 4> entries{{
      {RecordTone::neutral, "neutral", "neutral"},
      {RecordTone::success, "success", "success"},
      {RecordTone::warning, "warning", "warning"},
      {RecordTone::error, "error", "error"}}};
};

template <>
struct EnumTraits<RecordFacetKind> {
  static constexpr std::string_view typeName = "RecordFacetKind";
  static constexpr std::array<EnumEntry<RecordFacetKind>, 10> entries{{
      {RecordFacetKind::network, "network", "network"},
      {RecordFacetKind::rule, "rule", "rule"},
      {RecordFacetKind::mitm, "mitm", "mitm"},
      {RecordFacetKind::app, "app", "app"},
      {RecordFacetKind::proxy, "proxy", "proxy"},
      {RecordFacetKind::level, "level", "level"},
      {RecordFacetKind::type, "type", "type"},
      {RecordFacetKind::initiator, "initiator", "initiator"},
      {RecordFacetKind::cache, "cache", "cache"},
      {RecordFacetKind::rcode, "rcode", "rcode"}}};
};

template <>
struct EnumTraits<FunctionTag> {
  static constexpr std::string_view typeName = "FunctionTag";
  static constexpr std::array<EnumEntry<FunctionTag>, 14> entries{{
      {FunctionTag::applyProfile, "applyProfile", "applyProfile"},
      {FunctionTag::autoLaunch, "autoLaunch", "autoLaunch"},
      {FunctionTag::changeProxy, "changeProxy", "changeProxy"},
      {FunctionTag::coreErrorNotifier, "coreErrorNotifier", "coreErrorNotifier"},
      {FunctionTag::dialerLoopNotifier, "dialerLoopNotifier", "dialerLoopNotifier"},
      {FunctionTag::dnsQueries, "dnsQueries", "dnsQueries"},
      {FunctionTag::loadedProvider, "loadedProvider", "loadedProvider"},
      {FunctionTag::networkChange, "networkChange", "networkChange"},
      {FunctionTag::requests, "requests", "requests"},
      {FunctionTag::savePreferences, "savePreferences", "savePreferences"},
      {FunctionTag::suspend, "suspend", "suspend"},
      {FunctionTag::updateConfig, "updateConfig", "updateConfig"},
      {FunctionTag::updateDelay, "updateDelay", "updateDelay"},
      {FunctionTag::updateGroups, "updateGroups", "updateGroups"}}};
};

template <>
struct EnumTraits<QueryTag> {
  static constexpr std::string_view typeName = "QueryTag";
  static constexpr std::array<EnumEntry<QueryTag>, 1> entries{{
      {QueryTag::proxies, "proxies", "proxies"}}};
};

template <>
struct EnumTraits<LoadingTag> {
  static constexpr std::string_view typeName = "LoadingTag";
  static constexpr std::array<EnumEntry<LoadingTag>, 8> entries{{
      {LoadingTag::profiles, "profiles", "profiles"},
      {LoadingTag::proxies, "proxies", "proxies"},
      {LoadingTag::ruleProviders, "ruleProviders", "ruleProviders"},
      {LoadingTag::scripts, "scripts", "scripts"},
      {LoadingTag::iconSets, "iconSets", "iconSets"},
      {LoadingTag::mitm, "mitm", "mitm"},
      {LoadingTag::checkUpdate, "checkUpdate", "checkUpdate"},
      {LoadingTag::backup_restore, "backup_restore", "backup_restore"}}};
};

template <>
struct EnumTraits<Language> {
  static constexpr std::string_view typeName = "Language";
  static constexpr std::array<EnumEntry<Language>, 6> entries{{
      {Language::yaml, "yaml", "yaml"},
      {Language::javaScript, "javaScript", "javaScript"},
      {Language::json, "json", "json"},
      {Language::ini, "ini", "ini"},
      {Language::xml, "xml", "xml"},
      {Language::text, "text", "text"}}};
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

// ---------------------------------------------------------------------------------------------
// Operations

// The group type for a text in any letter case ("url-test", "urltest", "select", "selector",
// "fallback", "load-balance", "loadbalance", "relay"); throws std::invalid_argument otherwise.
GroupType parseGroupType(const QString& text);
// Every group type but Relay, in declared order: what the group editor offers.
QList<GroupType> selectableGroupTypes();
// URLTest and Fallback compute their current selection rather than letting the user pick it.
bool isComputedSelected(GroupType type);
// The value names "Selector", "URLTest", "Fallback", "LoadBalance", "Relay".
const QList<QString>& groupTypeValueList();
// The value whose name equals the text exactly (case-sensitive).
std::optional<GroupType> getGroupType(const QString& text);

// "DOMAIN-SUFFIX" for DOMAIN_SUFFIX.
QString ruleActionKeyword(RuleAction action);
// Payload may itself contain commas.
bool hasCommaPayload(RuleAction action);
// Payload holds other rules.
bool nestsRules(RuleAction action);
// Takes options after the target.
bool hasParams(RuleAction action);
// The description of the rule type in the current locale's language.
QString getDesc(RuleAction action);
// Every rule type but MATCH, RULE_SET and SUB_RULE, in declared order: what the rule form offers.
const QList<RuleAction>& addedRuleActions();

// The message for a refused payload, in the current locale's language.
QString getMessage(RulePayloadError error);

// "REJECT-DROP" for REJECT_DROP.
QString ruleTargetText(RuleTarget target);
// The six built-in target texts in declared order; built once.
const QList<QString>& baseTargetNames();
const QSet<QString>& baseTargets();
// The six built-in target texts followed by "GLOBAL".
const QList<QString>& ruleTargetNames();
const QSet<QString>& ruleTargets();

// The listen address that the value stands for: the empty text or "127.0.0.1:9090".
QString externalControllerText(ExternalControllerStatus status);

// The JSON key of a geodata file: "mmdb", "asn", "geoip", "geosite".
QString geoResourceKey(GeoResource resource);
// Reads a geodata key: "mmdb", "asn", "geoip" or "geo-ip", "geosite" or "geo-site" (exact);
// throws std::invalid_argument "Invalid geo resource: <text>" otherwise.
GeoResource geoResourceFromJson(const QString& text);
// The key of the update-in-progress mark of the file: "geo_resource_MMDB" for MMDB.
QString updatingKey(GeoResource resource);

// The key under which the list travels to the core ("url-rewrite").
QString mitmListKey(MitmList list);

// Where the field's value lies in a proxy definition, outermost key first.
const QList<QString>& proxyFieldPath(ProxyField field);
ProxyFieldKind proxyFieldKind(ProxyField field);

// The point size the text editor uses.
qint64 editorFontSize(EditorFontSize size);
// The keyboard keys that count as the modifier, by key label ("Shift Left").
const QList<QString>& modifierKeys(KeyboardModifier modifier);
// The platforms on which the card is offered.
const QList<SupportPlatform>& dashboardWidgetPlatforms(DashboardWidget widget);
// The display name of the public service.
QString ipQualitySourceLabel(IpQualitySource source);

// The platform the app presents itself as. The product is built for Windows, and every caller
// (dashboard cards, platform-specific defaults) decides as it would there, so this is always
// Windows, also on this Linux build.
SupportPlatform currentPlatform();

// ---------------------------------------------------------------------------------------------
// Override keys: each value's wire name is its key text in the core's configuration section,
// dotted for a field of a nested object ("fallback-filter.geoip").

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

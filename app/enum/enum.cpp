#include "app/enum/enum.h"

#include "app/l10n/locale.h"

#include <stdexcept>

namespace ov {

namespace {

template <RecordEnum E>
qsizetype indexOf(E e) {
  return qsizetype(e);  // values are declared without explicit numbers
}

QString dashedName(QString name) { return name.replace(u'_', u'-'); }

}  // namespace

GroupType parseGroupType(const QString& text) {
  const QString lower = text.toLower();
  if (lower == u"url-test" || lower == u"urltest") return GroupType::URLTest;
  if (lower == u"select" || lower == u"selector") return GroupType::Selector;
  if (lower == u"fallback") return GroupType::Fallback;
  if (lower == u"load-balance" || lower == u"loadbalance") return GroupType::LoadBalance;
  if (lower == u"relay") return GroupType::Relay;
  throw std::invalid_argument("Unsupported group type: " + text.toStdString());
}

QList<GroupType> selectableGroupTypes() {
  QList<GroupType> out;
  for (GroupType t : enumValues<GroupType>())
    if (t != GroupType::Relay) out.append(t);
  return out;
}

bool isComputedSelected(GroupType type) {
  return type == GroupType::URLTest || type == GroupType::Fallback;
}

const QList<QString>& groupTypeValueList() {
  static const QList<QString> names = [] {
    QList<QString> out;
    for (GroupType t : enumValues<GroupType>()) out.append(enumName(t));
    return out;
  }();
  return names;
}

std::optional<GroupType> getGroupType(const QString& text) {
  const auto& names = groupTypeValueList();
  const qsizetype i = names.indexOf(text);
  if (i < 0) return std::nullopt;
  return enumValues<GroupType>()[size_t(i)];
}

QString ruleActionKeyword(RuleAction action) { return dashedName(enumName(action)); }

bool hasCommaPayload(RuleAction action) {
  switch (action) {
    case RuleAction::AND:
    case RuleAction::OR:
    case RuleAction::NOT:
    case RuleAction::SUB_RULE:
    case RuleAction::DOMAIN_REGEX:
    case RuleAction::PROCESS_NAME_REGEX:
    case RuleAction::PROCESS_PATH_REGEX:
      return true;
    default:
      return false;
  }
}

bool nestsRules(RuleAction action) {
  return action == RuleAction::AND || action == RuleAction::OR || action == RuleAction::NOT ||
         action == RuleAction::SUB_RULE;
}

bool hasParams(RuleAction action) {
  switch (action) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
      return true;
    default:
      return false;
  }
}

QString getDesc(RuleAction action) {
  const AppLocalizations t = currentAppLocalizations();
  switch (action) {
    case RuleAction::DOMAIN: return t.ruleActionDomainDesc();
    case RuleAction::DOMAIN_SUFFIX: return t.ruleActionDomainSuffixDesc();
    case RuleAction::DOMAIN_KEYWORD: return t.ruleActionDomainKeywordDesc();
    case RuleAction::DOMAIN_REGEX: return t.ruleActionDomainRegexDesc();
    case RuleAction::DOMAIN_WILDCARD: return t.ruleActionDomainWildcardDesc();
    case RuleAction::GEOSITE: return t.ruleActionGeositeDesc();
    case RuleAction::IP_CIDR: return t.ruleActionIpCidrDesc();
    case RuleAction::IP_CIDR6: return t.ruleActionIpCidr6Desc();
    case RuleAction::IP_SUFFIX: return t.ruleActionIpSuffixDesc();
    case RuleAction::IP_ASN: return t.ruleActionIpAsnDesc();
    case RuleAction::GEOIP: return t.ruleActionGeoipDesc();
    case RuleAction::SRC_GEOIP: return t.ruleActionSrcGeoipDesc();
    case RuleAction::SRC_IP_ASN: return t.ruleActionSrcIpAsnDesc();
    case RuleAction::SRC_IP_CIDR: return t.ruleActionSrcIpCidrDesc();
    case RuleAction::SRC_IP_SUFFIX: return t.ruleActionSrcIpSuffixDesc();
    case RuleAction::DST_PORT: return t.ruleActionDstPortDesc();
    case RuleAction::SRC_PORT: return t.ruleActionSrcPortDesc();
    case RuleAction::IN_PORT: return t.ruleActionInPortDesc();
    case RuleAction::IN_TYPE: return t.ruleActionInTypeDesc();
    case RuleAction::IN_USER: return t.ruleActionInUserDesc();
    case RuleAction::IN_NAME: return t.ruleActionInNameDesc();
    case RuleAction::REMATCH_NAME: return t.ruleActionRematchNameDesc();
    case RuleAction::PROCESS_PATH: return t.ruleActionProcessPathDesc();
    case RuleAction::PROCESS_PATH_REGEX: return t.ruleActionProcessPathRegexDesc();
    case RuleAction::PROCESS_PATH_WILDCARD: return t.ruleActionProcessPathWildcardDesc();
    case RuleAction::PROCESS_NAME: return t.ruleActionProcessNameDesc();
    case RuleAction::PROCESS_NAME_REGEX: return t.ruleActionProcessNameRegexDesc();
    case RuleAction::PROCESS_NAME_WILDCARD: return t.ruleActionProcessNameWildcardDesc();
    case RuleAction::UID: return t.ruleActionUidDesc();
    case RuleAction::NETWORK: return t.ruleActionNetworkDesc();
    case RuleAction::DSCP: return t.ruleActionDscpDesc();
    case RuleAction::RULE_SET: return t.ruleActionRuleSetDesc();
    case RuleAction::AND: return t.ruleActionAndDesc();
    case RuleAction::OR: return t.ruleActionOrDesc();
    case RuleAction::NOT: return t.ruleActionNotDesc();
    case RuleAction::SUB_RULE: return t.ruleActionSubRuleDesc();
    case RuleAction::MATCH: return t.ruleActionMatchDesc();
  }
  return {};
}

const QList<RuleAction>& addedRuleActions() {
  static const QList<RuleAction> actions = [] {
    QList<RuleAction> out;
    for (RuleAction a : enumValues<RuleAction>())
      if (a != RuleAction::MATCH && a != RuleAction::RULE_SET && a != RuleAction::SUB_RULE)
        out.append(a);
    return out;
  }();
  return actions;
}

QString getMessage(RulePayloadError error) {
  switch (error) {
    case RulePayloadError::network:
      return currentAppLocalizations().invalidNetworkContent();
    case RulePayloadError::numberRange:
      return currentAppLocalizations().invalidRangeContent();
    case RulePayloadError::dscpRange:
      return currentAppLocalizations().invalidDscpContent();
  }
  return {};
}

QString ruleTargetText(RuleTarget target) { return dashedName(enumName(target)); }

const QList<QString>& baseTargetNames() {
  static const QList<QString> names = [] {
    QList<QString> out;
    for (RuleTarget t : enumValues<RuleTarget>()) out.append(ruleTargetText(t));
    return out;
  }();
  return names;
}

const QSet<QString>& baseTargets() {
  static const QSet<QString> set(baseTargetNames().begin(), baseTargetNames().end());
  return set;
}

const QList<QString>& ruleTargetNames() {
  static const QList<QString> names = baseTargetNames() + QList<QString>{QStringLiteral("GLOBAL")};
  return names;
}

const QSet<QString>& ruleTargets() {
  static const QSet<QString> set(ruleTargetNames().begin(), ruleTargetNames().end());
  return set;
}

QString externalControllerText(ExternalControllerStatus status) { return enumWire(status); }

QString geoResourceKey(GeoResource resource) { return enumName(resource).toLower(); }

GeoResource geoResourceFromJson(const QString& text) {
  if (text == u"mmdb") return GeoResource::MMDB;
  if (text == u"asn") return GeoResource::ASN;
  if (text == u"geoip" || text == u"geo-ip") return GeoResource::GEOIP;
  if (text == u"geosite" || text == u"geo-site") return GeoResource::GEOSITE;
  throw std::invalid_argument("Invalid geo resource: " + text.toStdString());
}

QString updatingKey(GeoResource resource) {
  return QStringLiteral("geo_resource_") + enumName(resource);
}

QString mitmListKey(MitmList list) { return enumWire(list); }

namespace {

struct ProxyFieldInfo {
  ProxyFieldKind kind;
  QList<QString> path;
};

const std::array<ProxyFieldInfo, EnumTraits<ProxyField>::entries.size()>& proxyFieldTable() {
  static const std::array<ProxyFieldInfo, EnumTraits<ProxyField>::entries.size()> table{{
      {ProxyFieldKind::text, {QStringLiteral("username")}},  // username
      {ProxyFieldKind::secret, {QStringLiteral("password")}},  // password
      {ProxyFieldKind::text, {QStringLiteral("uuid")}},  // uuid
      {ProxyFieldKind::secret, {QStringLiteral("psk")}},  // psk
      {ProxyFieldKind::secret, {QStringLiteral("key")}},  // key
      {ProxyFieldKind::secret, {QStringLiteral("private-key")}},  // privateKey
      {ProxyFieldKind::text, {QStringLiteral("public-key")}},  // publicKey
      {ProxyFieldKind::secret, {QStringLiteral("private-key-passphrase")}},  // privateKeyPassphrase
      {ProxyFieldKind::secret, {QStringLiteral("pre-shared-key")}},  // preSharedKey
      {ProxyFieldKind::secret, {QStringLiteral("auth-str")}},  // authStr
      {ProxyFieldKind::choice, {QStringLiteral("cipher")}},  // cipher
      {ProxyFieldKind::number, {QStringLiteral("alterId")}},  // alterId
      {ProxyFieldKind::choice, {QStringLiteral("protocol")}},  // protocol
      {ProxyFieldKind::choice, {QStringLiteral("obfs")}},  // obfs
      {ProxyFieldKind::choice, {QStringLiteral("transport")}},  // transport
      {ProxyFieldKind::text, {QStringLiteral("up")}},  // up
      {ProxyFieldKind::text, {QStringLiteral("down")}},  // down
      {ProxyFieldKind::choice, {QStringLiteral("network")}},  // network
      {ProxyFieldKind::choice, {QStringLiteral("flow")}},  // flow
      {ProxyFieldKind::text, {QStringLiteral("ws-opts"), QStringLiteral("path")}},  // wsPath
      {ProxyFieldKind::text, {QStringLiteral("ws-opts"), QStringLiteral("headers"), QStringLiteral("Host")}},  // wsHost
      {ProxyFieldKind::map, {QStringLiteral("ws-opts"), QStringLiteral("headers")}},  // wsHeaders
      {ProxyFieldKind::number, {QStringLiteral("ws-opts"), QStringLiteral("max-early-data")}},  // wsMaxEarlyData
      {ProxyFieldKind::text, {QStringLiteral("ws-opts"), QStringLiteral("early-data-header-name")}},  // wsEarlyDataHeaderName
      {ProxyFieldKind::toggle, {QStringLiteral("ws-opts"), QStringLiteral("v2ray-http-upgrade")}},  // wsHttpUpgrade
      {ProxyFieldKind::toggle, {QStringLiteral("ws-opts"), QStringLiteral("v2ray-http-upgrade-fast-open")}},  // wsHttpUpgradeFastOpen
      {ProxyFieldKind::text, {QStringLiteral("http-opts"), QStringLiteral("method")}},  // httpMethod
      {ProxyFieldKind::list, {QStringLiteral("http-opts"), QStringLiteral("path")}},  // httpPath
      {ProxyFieldKind::list, {QStringLiteral("http-opts"), QStringLiteral("headers"), QStringLiteral("Host")}},  // httpHost
      {ProxyFieldKind::map, {QStringLiteral("http-opts"), QStringLiteral("headers")}},  // httpHeaders
      {ProxyFieldKind::list, {QStringLiteral("h2-opts"), QStringLiteral("host")}},  // h2Host
      {ProxyFieldKind::text, {QStringLiteral("h2-opts"), QStringLiteral("path")}},  // h2Path
      {ProxyFieldKind::text, {QStringLiteral("grpc-opts"), QStringLiteral("grpc-service-name")}},  // grpcServiceName
      {ProxyFieldKind::text, {QStringLiteral("xhttp-opts"), QStringLiteral("path")}},  // xhttpPath
      {ProxyFieldKind::text, {QStringLiteral("xhttp-opts"), QStringLiteral("host")}},  // xhttpHost
      {ProxyFieldKind::secret, {QStringLiteral("mkcp-opts"), QStringLiteral("seed")}},  // mkcpSeed
      {ProxyFieldKind::choice, {QStringLiteral("mkcp-opts"), QStringLiteral("header")}},  // mkcpHeader
      {ProxyFieldKind::text, {QStringLiteral("mekya-opts"), QStringLiteral("url")}},  // mekyaUrl
      {ProxyFieldKind::map, {QStringLiteral("headers")}},  // headers
      {ProxyFieldKind::toggle, {QStringLiteral("tls")}},  // tls
      {ProxyFieldKind::text, {QStringLiteral("sni")}},  // sni
      {ProxyFieldKind::text, {QStringLiteral("servername")}},  // servername
      {ProxyFieldKind::list, {QStringLiteral("alpn")}},  // alpn
      {ProxyFieldKind::toggle, {QStringLiteral("skip-cert-verify")}},  // skipCertVerify
      {ProxyFieldKind::choice, {QStringLiteral("client-fingerprint")}},  // clientFingerprint
      {ProxyFieldKind::text, {QStringLiteral("reality-opts"), QStringLiteral("public-key")}},  // realityPublicKey
      {ProxyFieldKind::text, {QStringLiteral("reality-opts"), QStringLiteral("short-id")}},  // realityShortId
      {ProxyFieldKind::choice, {QStringLiteral("plugin")}},  // plugin
      {ProxyFieldKind::text, {QStringLiteral("plugin-opts"), QStringLiteral("mode")}},  // pluginMode
      {ProxyFieldKind::text, {QStringLiteral("plugin-opts"), QStringLiteral("host")}},  // pluginHost
      {ProxyFieldKind::text, {QStringLiteral("plugin-opts"), QStringLiteral("path")}},  // pluginPath
      {ProxyFieldKind::text, {QStringLiteral("plugin-opts"), QStringLiteral("username")}},  // pluginUsername
      {ProxyFieldKind::secret, {QStringLiteral("plugin-opts"), QStringLiteral("password")}},  // pluginPassword
      {ProxyFieldKind::number, {QStringLiteral("plugin-opts"), QStringLiteral("version")}},  // pluginVersion
      {ProxyFieldKind::choice, {QStringLiteral("plugin-opts"), QStringLiteral("version-hint")}},  // pluginVersionHint
      {ProxyFieldKind::text, {QStringLiteral("plugin-opts"), QStringLiteral("restls-script")}},  // pluginRestlsScript
      {ProxyFieldKind::secret, {QStringLiteral("plugin-opts"), QStringLiteral("key")}},  // pluginKey
      {ProxyFieldKind::choice, {QStringLiteral("plugin-opts"), QStringLiteral("crypt")}},  // pluginCrypt
      {ProxyFieldKind::toggle, {QStringLiteral("plugin-opts"), QStringLiteral("tls")}},  // pluginTls
      {ProxyFieldKind::toggle, {QStringLiteral("plugin-opts"), QStringLiteral("mux")}},  // pluginMux
      {ProxyFieldKind::toggle, {QStringLiteral("plugin-opts"), QStringLiteral("skip-cert-verify")}},  // pluginSkipCertVerify
      {ProxyFieldKind::toggle, {QStringLiteral("udp-over-tcp")}},  // udpOverTcp
      {ProxyFieldKind::text, {QStringLiteral("protocol-param")}},  // protocolParam
      {ProxyFieldKind::text, {QStringLiteral("obfs-param")}},  // obfsParam
      {ProxyFieldKind::secret, {QStringLiteral("obfs-password")}},  // obfsPassword
      {ProxyFieldKind::secret, {QStringLiteral("obfs")}},  // obfsSecret
      {ProxyFieldKind::choice, {QStringLiteral("obfs-opts"), QStringLiteral("mode")}},  // obfsMode
      {ProxyFieldKind::text, {QStringLiteral("obfs-opts"), QStringLiteral("host")}},  // obfsHost
      {ProxyFieldKind::number, {QStringLiteral("version")}},  // version
      {ProxyFieldKind::text, {QStringLiteral("ports")}},  // ports
      {ProxyFieldKind::text, {QStringLiteral("hop-interval")}},  // hopInterval
      {ProxyFieldKind::choice, {QStringLiteral("congestion-controller")}},  // congestionController
      {ProxyFieldKind::choice, {QStringLiteral("udp-relay-mode")}},  // udpRelayMode
      {ProxyFieldKind::toggle, {QStringLiteral("reduce-rtt")}},  // reduceRtt
      {ProxyFieldKind::text, {QStringLiteral("ip")}},  // ip
      {ProxyFieldKind::text, {QStringLiteral("ipv6")}},  // ipv6
      {ProxyFieldKind::list, {QStringLiteral("allowed-ips")}},  // allowedIps
      {ProxyFieldKind::list, {QStringLiteral("dns")}},  // dns
      {ProxyFieldKind::toggle, {QStringLiteral("remote-dns-resolve")}},  // remoteDnsResolve
      {ProxyFieldKind::number, {QStringLiteral("mtu")}},  // mtu
      {ProxyFieldKind::toggle, {QStringLiteral("tfo")}},  // tfo
      {ProxyFieldKind::toggle, {QStringLiteral("mptcp")}},  // mptcp
      {ProxyFieldKind::text, {QStringLiteral("interface-name")}},  // interfaceName
      {ProxyFieldKind::number, {QStringLiteral("routing-mark")}},  // routingMark
      {ProxyFieldKind::choice, {QStringLiteral("ip-version")}},  // ipVersion
  }};
  return table;
}

}  // namespace

const QList<QString>& proxyFieldPath(ProxyField field) {
  return proxyFieldTable()[size_t(indexOf(field))].path;
}

ProxyFieldKind proxyFieldKind(ProxyField field) {
  return proxyFieldTable()[size_t(indexOf(field))].kind;
}

qint64 editorFontSize(EditorFontSize size) {
  switch (size) {
    case EditorFontSize::standard:
      return 14;
    case EditorFontSize::large:
      return 16;
    case EditorFontSize::extraLarge:
      return 18;
  }
  return 14;
}

const QList<QString>& modifierKeys(KeyboardModifier modifier) {
  static const std::array<QList<QString>, EnumTraits<KeyboardModifier>::entries.size()> keys{{
      {QStringLiteral("Alt Left"), QStringLiteral("Alt Right")},
      {QStringLiteral("Caps Lock")},
      {QStringLiteral("Control Left"), QStringLiteral("Control Right")},
      {QStringLiteral("Fn")},
      {QStringLiteral("Meta Left"), QStringLiteral("Meta Right")},
      {QStringLiteral("Shift Left"), QStringLiteral("Shift Right")},
  }};
  return keys[size_t(indexOf(modifier))];
}

const QList<SupportPlatform>& dashboardWidgetPlatforms(DashboardWidget widget) {
  static const QList<SupportPlatform> all{SupportPlatform::Windows, SupportPlatform::MacOS,
                                          SupportPlatform::Linux, SupportPlatform::Android};
  static const QList<SupportPlatform> mobile{SupportPlatform::Android};
  static const QList<SupportPlatform> desktop{SupportPlatform::Linux, SupportPlatform::MacOS,
                                              SupportPlatform::Windows};
  switch (widget) {
    case DashboardWidget::vpnButton:
      return mobile;
    case DashboardWidget::networkTakeover:
      return desktop;
    default:
      return all;
  }
}

QString ipQualitySourceLabel(IpQualitySource source) {
  switch (source) {
    case IpQualitySource::addressEcho:
      return QStringLiteral("ident.me");
    case IpQualitySource::geoFlags:
      return QStringLiteral("ip-api.com");
    case IpQualitySource::riskQuery:
      return QStringLiteral("ipquery.io");
    case IpQualitySource::privacyLookup:
      return QStringLiteral("iplocate.io");
    case IpQualitySource::proxyDetect:
      return QStringLiteral("proxycheck.io");
    case IpQualitySource::companyLookup:
      return QStringLiteral("ipapi.is");
  }
  return {};
}

SupportPlatform currentPlatform() { return SupportPlatform::Windows; }

}  // namespace ov

#pragma once

// A custom proxy's editable fields.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include <QList>
#include <QString>

#include "app/common/record.h"

namespace ov {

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

// Where the field's value lies in a proxy definition, outermost key first.
const QList<QString>& proxyFieldPath(ProxyField field);
ProxyFieldKind proxyFieldKind(ProxyField field);

}  // namespace ov

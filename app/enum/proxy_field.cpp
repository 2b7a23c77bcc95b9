#include "app/enum/proxy_field.h"

#include <array>

namespace ov {

namespace {

template <RecordEnum E>
qsizetype indexOf(E e) {
  return qsizetype(e);  // values are declared without explicit numbers
}

}  // namespace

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

}  // namespace ov

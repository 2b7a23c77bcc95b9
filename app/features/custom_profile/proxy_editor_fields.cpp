/*
 * Describes the optional fields of a proxy to an editor: which section a field belongs to, its
 * label, length limit, placeholder and dotted key. proxyOptionGroups ties this together by walking
 * the whole field table once per section and asking proxyFieldSection where each field goes, which
 * in turn asks isProxyEditorCredential first. Nothing is stored between calls, so the results
 * depend on the arguments and the field tables alone. Number input has its own strict parser,
 * proxyEditorDigits.
 */
#include "app/features/custom_profile/proxy_editor_fields.h"

#include <array>

namespace ov {

using Qt::StringLiterals::operator""_s;

QString proxyOptionSectionLabel(ProxyOptionSection section, const AppLocalizations& t) {
  switch (section) {
    case ProxyOptionSection::authentication: return t.authentication();
    case ProxyOptionSection::transport: return t.transport();
    // A protocol name, the same in every language, so it does not go through the translations.
    case ProxyOptionSection::tls: return u"TLS"_s;
    case ProxyOptionSection::other: return t.other();
    case ProxyOptionSection::connection: return t.connection();
  }
  return {};
}

// Decides the authentication section. Other secrets, such as pluginPassword or obfsPassword, give
// false and are placed by the later tests of proxyFieldSection.
bool isProxyEditorCredential(ProxyField field) {
  using F = ProxyField;
  switch (field) {
    case F::username: case F::password: case F::uuid: case F::psk: case F::key: case F::privateKey:
    case F::publicKey: case F::privateKeyPassphrase: case F::preSharedKey: case F::authStr:
      return true;
    default:
      return false;
  }
}

ProxyOptionSection proxyFieldSection(ProxyField field) {
  using F = ProxyField;
  // Tested first, so a credential stays under authentication wherever it stands in the enum.
  if (isProxyEditorCredential(field)) return ProxyOptionSection::authentication;
  // Relies on the declaration order of ProxyField, both ends included. A field declared between
  // these two becomes a transport field without being named here, and moving one out of the range
  // changes its section.
  if (field >= F::network && field <= F::mekyaUrl) return ProxyOptionSection::transport;
  switch (field) {
    case F::tls: case F::sni: case F::servername: case F::alpn: case F::skipCertVerify: case F::clientFingerprint:
    case F::realityPublicKey: case F::realityShortId:
      return ProxyOptionSection::tls;
    case F::tfo: case F::mptcp: case F::interfaceName: case F::routingMark: case F::ipVersion:
      return ProxyOptionSection::connection;
    default:
      // A new field that no test above catches shows up here.
      return ProxyOptionSection::other;
  }
}

// Labels are not unique: sni and servername share one, as do psk and preSharedKey, or password and
// authStr. They are for display and cannot identify a field.
QString proxyFieldLabel(ProxyField field, const AppLocalizations& t) {
  using F = ProxyField;
  switch (field) {
    case F::username: return t.username();
    case F::password: return t.password();
    case F::uuid: return u"UUID"_s;
    case F::psk: return t.preSharedKey();
    case F::key: return t.secretKey();
    case F::privateKey: return t.privateKey();
    case F::publicKey: return t.publicKey();
    case F::privateKeyPassphrase: return t.privateKeyPassphrase();
    case F::preSharedKey: return t.preSharedKey();
    case F::authStr: return t.password();
    case F::cipher: return t.cipher();
    case F::alterId: return u"Alter ID"_s;
    case F::protocol: return t.protocol();
    case F::obfs: return t.obfs();
    case F::transport: return t.transport();
    case F::up: return t.uploadBandwidth();
    case F::down: return t.downloadBandwidth();
    case F::network: return t.network();
    case F::flow: return u"Flow"_s;
    case F::wsPath: return u"WebSocket Path"_s;
    case F::wsHost: return u"WebSocket Host"_s;
    // One translated text serves both header fields, with the transport's name filled in.
    case F::wsHeaders: return t.transportHeaders(u"WebSocket"_s);
    case F::wsMaxEarlyData: return u"Max Early Data"_s;
    case F::wsEarlyDataHeaderName: return u"Early Data Header"_s;
    case F::wsHttpUpgrade: return u"HTTPUpgrade"_s;
    case F::wsHttpUpgradeFastOpen: return u"HTTPUpgrade Fast Open"_s;
    case F::httpMethod: return u"HTTP Method"_s;
    case F::httpPath: return u"HTTP Path"_s;
    case F::httpHost: return u"HTTP Host"_s;
    case F::httpHeaders: return t.transportHeaders(u"HTTP"_s);
    case F::h2Host: return u"HTTP/2 Host"_s;
    case F::h2Path: return u"HTTP/2 Path"_s;
    case F::grpcServiceName: return u"gRPC Service Name"_s;
    case F::xhttpPath: return u"XHTTP Path"_s;
    case F::xhttpHost: return u"XHTTP Host"_s;
    case F::mkcpSeed: return u"mKCP Seed"_s;
    case F::mkcpHeader: return u"mKCP Header"_s;
    case F::mekyaUrl: return u"Mekya URL"_s;
    case F::headers: return t.requestHeaders();
    case F::tls: return u"TLS"_s;
    case F::sni: return u"SNI"_s;
    case F::servername: return u"SNI"_s;
    case F::alpn: return u"ALPN"_s;
    case F::skipCertVerify: return t.skipCertVerify();
    case F::clientFingerprint: return t.clientFingerprint();
    case F::realityPublicKey: return u"Reality Public Key"_s;
    case F::realityShortId: return u"Reality Short ID"_s;
    case F::plugin: return t.plugin();
    case F::pluginMode: return t.pluginMode();
    case F::pluginHost: return t.pluginHost();
    case F::pluginPath: return t.pluginPath();
    case F::pluginUsername: return t.pluginUsername();
    case F::pluginPassword: return t.pluginPassword();
    case F::pluginVersion: return t.protocolVersion();
    case F::pluginVersionHint: return u"TLS Version"_s;
    case F::pluginRestlsScript: return u"Restls Script"_s;
    case F::pluginKey: return t.secretKey();
    case F::pluginCrypt: return t.pluginCipher();
    case F::pluginTls: return u"TLS"_s;
    case F::pluginMux: return u"Mux"_s;
    case F::pluginSkipCertVerify: return t.skipCertVerify();
    case F::udpOverTcp: return u"UDP over TCP"_s;
    case F::protocolParam: return t.protocolParam();
    case F::obfsParam: return t.obfsParam();
    case F::obfsPassword: return t.obfsPassword();
    case F::obfsSecret: return t.obfsPassword();
    case F::obfsMode: return t.obfsMode();
    case F::obfsHost: return t.obfsHost();
    case F::version: return t.protocolVersion();
    case F::ports: return t.portHopping();
    case F::hopInterval: return t.hopInterval();
    case F::congestionController: return t.congestionControl();
    case F::udpRelayMode: return t.udpRelayMode();
    case F::reduceRtt: return u"0-RTT"_s;
    case F::ip: return u"IPv4"_s;
    case F::ipv6: return u"IPv6"_s;
    case F::allowedIps: return t.allowedIps();
    case F::dns: return u"DNS"_s;
    case F::remoteDnsResolve: return t.remoteDnsResolve();
    case F::mtu: return u"MTU"_s;
    case F::tfo: return u"TCP Fast Open"_s;
    case F::mptcp: return u"MPTCP"_s;
    case F::interfaceName: return t.interfaceName();
    case F::routingMark: return t.routingMark();
    case F::ipVersion: return t.ipVersion();
  }
  return {};
}

int proxyFieldMaxLength(ProxyField field) {
  using F = ProxyField;
  switch (field) {
    case F::username: return 128;
    case F::interfaceName: case F::alpn: case F::ip: case F::ipv6: case F::allowedIps: return 64;
    case F::dns: case F::wsPath: case F::httpPath: case F::h2Path: case F::xhttpPath: case F::mekyaUrl:
    case F::pluginPath:
      return 2048;
    default:
      // Reached only by fields without a limit of their own above, so a listed field keeps its
      // limit whatever its kind. Ten digits hold any unsigned 32-bit number (4294967295), and even
      // 9999999999 fits the qint64 of proxyEditorDigits.
      return proxyFieldKind(field) == ProxyFieldKind::number ? 10 : 512;
  }
}

// The samples show the accepted form, such as single ports and ranges joined by commas. None means
// the field has no hint.
std::optional<QString> proxyFieldPlaceholder(ProxyField field) {
  switch (field) {
    case ProxyField::up: case ProxyField::down: return u"100 Mbps"_s;
    case ProxyField::ports: return u"443,8000-9000"_s;
    case ProxyField::httpMethod: return u"GET"_s;
    default: return std::nullopt;
  }
}

std::optional<qint64> proxyEditorDigits(const QString& text) {
  // Empty input gives none and not 0, so a cleared field can be told from an entered zero.
  if (text.isEmpty()) return std::nullopt;
  // Checked by hand because toLongLong also takes signs and surrounding spaces. "+5", "-1" and "
  // 7" are refused, as are digits of other scripts, so a result is never negative. Leading zeros
  // pass: "007" gives 7.
  for (QChar c : text)
    if (c < u'0' || c > u'9') return std::nullopt;
  bool ok = false;
  // Digits alone do not bound the value: 9223372036854775808 passes the loop but is one too large
  // for qint64, so `ok` turns false and the result is none.
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A path of a single part gives that part without a dot.
QString proxyFieldKey(ProxyField field) { return proxyFieldPath(field).join(u'.'); }

QList<ProxyOptionGroup> proxyOptionGroups(const QList<ProxyField>& hidden) {
  // The display order of the sections. A section missing here would silently drop its fields from
  // the result.
  constexpr std::array kOrder{ProxyOptionSection::authentication, ProxyOptionSection::transport,
                              ProxyOptionSection::tls, ProxyOptionSection::other, ProxyOptionSection::connection};
  QList<ProxyOptionGroup> out;
  for (ProxyOptionSection section : kOrder) {
    ProxyOptionGroup group{section, {}};
    // Walks the field table and not `hidden`, so the fields of a group come in table order however
    // `hidden` is sorted, and a field repeated in `hidden` is not repeated in the group. For mptcp
    // and password in that order, the authentication group with password comes first and the
    // connection group with mptcp second.
    for (size_t i = 0; i < EnumTraits<ProxyField>::entries.size(); ++i) {
      const ProxyField f = EnumTraits<ProxyField>::entries[i].value;
      if (hidden.contains(f) && proxyFieldSection(f) == section) group.fields.append(f);
    }
    // Sections without a hidden field are left out, so a caller never gets a heading with nothing
    // under it.
    if (!group.fields.isEmpty()) out.append(std::move(group));
  }
  return out;
}

}  // namespace ov

#include "app/models/custom_proxy_fields.h"

#include "app/enum/core_config.h"

#include <QHash>

#include <array>
#include <initializer_list>

namespace ov {

namespace {

using F = ProxyField;

ProxyFieldSet setOf(std::initializer_list<ProxyField> fields) {
  ProxyFieldSet out;
  for (ProxyField f : fields) out.set(fieldIndex(f));
  return out;
}

// Options most types offer at the end of their list.
const ProxyFieldSet& socketOptions() {
  static const ProxyFieldSet s = setOf({F::tfo, F::mptcp, F::interfaceName, F::routingMark, F::ipVersion});
  return s;
}
// The same without tfo and mptcp, for the UDP-based and tunnel types.
const ProxyFieldSet& interfaceOptions() {
  static const ProxyFieldSet s = setOf({F::interfaceName, F::routingMark, F::ipVersion});
  return s;
}

struct Row {
  std::string_view word;
  std::initializer_list<ProxyField> fields;
  std::initializer_list<const char16_t*> requiredKeys;
  std::initializer_list<ProxyField> options;
  enum Tail { none, socket, interface } tail;
  std::vector<std::pair<ProxyField, Json>> defaults = {};  // filled in by a change to the type
};

// One row per type word, in the editor's order.
const std::vector<ProxyTypeSpec>& typeSpecs() {
  static const std::vector<ProxyTypeSpec> specs = [] {
    const Row rows[] = {
        {"ss", {F::cipher, F::password}, {u"server", u"port", u"password", u"cipher"},
         {F::clientFingerprint, F::plugin, F::udpOverTcp}, Row::socket},
        {"ssr", {F::cipher, F::protocol, F::obfs, F::password},
         {u"server", u"port", u"password", u"cipher", u"obfs", u"protocol"},
         {F::protocolParam, F::obfsParam}, Row::socket},
        {"socks5", {F::username, F::password}, {u"server", u"port"}, {F::tls, F::skipCertVerify}, Row::socket},
        {"http", {F::username, F::password}, {u"server", u"port"},
         {F::headers, F::tls, F::sni, F::skipCertVerify}, Row::socket},
        {"vmess", {F::cipher, F::alterId, F::uuid}, {u"server", u"port", u"uuid", u"alterId", u"cipher"},
         {F::network, F::tls, F::servername, F::alpn, F::skipCertVerify, F::clientFingerprint,
          F::realityPublicKey, F::realityShortId},
         Row::socket, {{F::cipher, Json("auto")}, {F::alterId, Json(0)}}},
        {"vless", {F::uuid}, {u"server", u"port", u"uuid"},
         {F::network, F::flow, F::tls, F::servername, F::alpn, F::skipCertVerify, F::clientFingerprint,
          F::realityPublicKey, F::realityShortId},
         Row::socket},
        {"snell", {F::psk}, {u"server", u"port", u"psk"},
         {F::clientFingerprint, F::obfsMode, F::obfsHost, F::version}, Row::socket},
        {"trojan", {F::password}, {u"server", u"port", u"password"},
         {F::network, F::sni, F::alpn, F::skipCertVerify, F::clientFingerprint, F::realityPublicKey,
          F::realityShortId},
         Row::socket},
        {"hysteria", {F::up, F::down, F::authStr}, {u"server", u"up", u"down"},
         {F::protocol, F::sni, F::alpn, F::skipCertVerify, F::obfsSecret, F::ports, F::hopInterval},
         Row::interface},
        {"hysteria2", {F::password}, {u"server"},
         {F::obfs, F::up, F::down, F::sni, F::alpn, F::skipCertVerify, F::ports, F::hopInterval},
         Row::interface},
        {"wireguard", {F::privateKey, F::publicKey}, {u"private-key"},
         {F::preSharedKey, F::ip, F::ipv6, F::allowedIps, F::dns, F::remoteDnsResolve, F::mtu},
         Row::interface},
        {"tuic", {F::uuid, F::password}, {u"server", u"port"},
         {F::sni, F::alpn, F::skipCertVerify, F::congestionController, F::udpRelayMode, F::reduceRtt},
         Row::interface},
        {"shadowquic", {F::username, F::password}, {u"server", u"port"},
         {F::sni, F::alpn, F::congestionController}, Row::interface},
        {"gost-relay", {F::username, F::password}, {u"server", u"port"},
         {F::tls, F::sni, F::skipCertVerify, F::clientFingerprint}, Row::socket},
        {"direct", {}, {}, {}, Row::socket},
        {"dns", {}, {}, {}, Row::none},
        {"reject", {}, {}, {}, Row::none},
        {"rematch", {}, {}, {}, Row::none},
        {"ssh", {F::username, F::password}, {u"server", u"port", u"username"},
         {F::privateKey, F::privateKeyPassphrase}, Row::socket},
        {"mieru", {F::transport, F::username, F::password}, {u"server", u"transport", u"username", u"password"},
         {}, Row::socket, {{F::transport, Json("TCP")}}},
        {"anytls", {F::password}, {u"server", u"port", u"password"},
         {F::sni, F::alpn, F::skipCertVerify, F::clientFingerprint}, Row::socket},
        {"sudoku", {F::key}, {u"server", u"port", u"key"}, {}, Row::socket},
        {"masque", {F::privateKey, F::publicKey}, {u"server", u"port", u"private-key", u"public-key"},
         {F::sni, F::skipCertVerify, F::congestionController, F::ip, F::ipv6, F::dns, F::remoteDnsResolve,
          F::mtu},
         Row::interface},
        {"trusttunnel", {F::username, F::password}, {u"server", u"port"},
         {F::sni, F::alpn, F::skipCertVerify, F::clientFingerprint, F::congestionController}, Row::socket},
        {"openvpn", {F::username, F::password}, {u"server", u"port", u"ca"}, {}, Row::socket},
        {"tailscale", {}, {}, {}, Row::interface},
        {"zerotier", {}, {u"network"}, {}, Row::interface},
        {"easytier", {}, {}, {}, Row::interface},
        // The generic row of every other word.
        {"", {}, {}, {}, Row::socket},
    };
    std::vector<ProxyTypeSpec> out;
    for (const Row& r : rows) {
      ProxyTypeSpec spec;
      spec.word = r.word;
      spec.fields = QList<ProxyField>(r.fields);
      for (const char16_t* k : r.requiredKeys) spec.requiredKeys.append(QString::fromUtf16(k));
      spec.options = setOf(r.options);
      if (r.tail == Row::socket) spec.options |= socketOptions();
      if (r.tail == Row::interface) spec.options |= interfaceOptions();
      spec.defaults = QList<std::pair<ProxyField, Json>>(r.defaults.begin(), r.defaults.end());
      out.push_back(std::move(spec));
    }
    return out;
  }();
  return specs;
}

struct ChoiceRow {
  ProxyField field;
  std::string_view type;  // empty for every type
  QList<QString> choices;
};

QList<QString> texts(std::initializer_list<const char16_t*> items) {
  QList<QString> out;
  for (const char16_t* i : items) out.append(QString::fromUtf16(i));
  return out;
}

const std::vector<ChoiceRow>& choiceRows() {
  static const std::vector<ChoiceRow> rows = [] {
    QList<QString> ipVersions;
    for (const auto& e : EnumTraits<IpVersion>::entries) ipVersions.append(QString::fromUtf8(e.wire.data(), qsizetype(e.wire.size())));
    return std::vector<ChoiceRow>{
        {F::cipher, "ss",
         texts({u"aes-128-gcm", u"aes-192-gcm", u"aes-256-gcm", u"chacha20-ietf-poly1305",
                u"xchacha20-ietf-poly1305", u"2022-blake3-aes-128-gcm", u"2022-blake3-aes-256-gcm",
                u"2022-blake3-chacha20-poly1305", u"aes-128-ctr", u"aes-192-ctr", u"aes-256-ctr", u"aes-128-cfb",
                u"aes-192-cfb", u"aes-256-cfb", u"rc4-md5", u"chacha20-ietf", u"xchacha20", u"chacha20", u"none"})},
        {F::cipher, "ssr",
         texts({u"aes-128-ctr", u"aes-192-ctr", u"aes-256-ctr", u"aes-128-cfb", u"aes-192-cfb", u"aes-256-cfb",
                u"rc4-md5", u"chacha20-ietf", u"xchacha20", u"chacha20", u"none"})},
        {F::cipher, "vmess", texts({u"auto", u"aes-128-gcm", u"chacha20-poly1305", u"aes-128-cfb", u"none", u"zero"})},
        {F::protocol, "ssr",
         texts({u"origin", u"auth_sha1_v4", u"auth_aes128_md5", u"auth_aes128_sha1", u"auth_chain_a",
                u"auth_chain_b"})},
        {F::protocol, "hysteria", texts({u"udp", u"wechat-video", u"faketcp"})},
        {F::obfs, "ssr",
         texts({u"plain", u"http_simple", u"http_post", u"random_head", u"tls1.2_ticket_auth",
                u"tls1.2_ticket_fastauth"})},
        {F::obfs, "hysteria2", texts({u"salamander", u"gecko"})},
        {F::transport, "", texts({u"TCP", u"UDP"})},
        {F::network, "vmess", texts({u"tcp", u"ws", u"http", u"h2", u"grpc", u"mekya", u"mkcp"})},
        {F::network, "vless", texts({u"tcp", u"ws", u"http", u"h2", u"grpc", u"xhttp"})},
        {F::network, "trojan", texts({u"tcp", u"ws", u"grpc"})},
        {F::flow, "", texts({u"xtls-rprx-vision"})},
        {F::mkcpHeader, "", texts({u"none", u"srtp", u"utp", u"wechat-video", u"dtls", u"wireguard"})},
        {F::clientFingerprint, "",
         texts({u"chrome", u"firefox", u"safari", u"ios", u"android", u"edge", u"360", u"qq", u"random",
                u"chrome120", u"firefox120", u"safari16", u"none"})},
        {F::plugin, "", texts({u"obfs", u"v2ray-plugin", u"gost-plugin", u"shadow-tls", u"restls", u"jls", u"kcptun"})},
        {F::pluginVersionHint, "", texts({u"tls13", u"tls12"})},
        {F::pluginCrypt, "",
         texts({u"aes", u"aes-128", u"aes-192", u"aes-128-gcm", u"salsa20", u"blowfish", u"twofish", u"cast5",
                u"3des", u"tea", u"xtea", u"xor", u"none", u"null"})},
        {F::obfsMode, "", texts({u"http", u"tls", u"shadow-tls", u"restls", u"jls"})},
        {F::congestionController, "", texts({u"cubic", u"new_reno", u"bbr", u"bbr_meta_v1", u"bbr_meta_v2"})},
        {F::udpRelayMode, "", texts({u"native", u"quic"})},
        {F::ipVersion, "", ipVersions},
    };
  }();
  return rows;
}

}  // namespace

const ProxyTypeSpec& proxyTypeSpec(std::string_view type) {
  const auto& specs = typeSpecs();
  for (const auto& spec : specs)
    if (!spec.word.empty() && spec.word == type) return spec;
  return specs.back();
}

const QList<QString>& proxyTypeWords() {
  static const QList<QString> words = [] {
    QList<QString> out;
    for (const auto& spec : typeSpecs())
      if (!spec.word.empty()) out.append(QString::fromUtf8(spec.word.data(), qsizetype(spec.word.size())));
    return out;
  }();
  return words;
}

const std::vector<DynamicOffer>& dynamicOffers() {
  static const std::vector<DynamicOffer> offers = {
      {F::wsPath, OfferCondition::network, "", "ws"},
      {F::wsHost, OfferCondition::network, "", "ws"},
      {F::wsHeaders, OfferCondition::network, "", "ws"},
      {F::wsMaxEarlyData, OfferCondition::network, "", "ws"},
      {F::wsEarlyDataHeaderName, OfferCondition::network, "", "ws"},
      {F::wsHttpUpgrade, OfferCondition::network, "", "ws"},
      {F::wsHttpUpgradeFastOpen, OfferCondition::wsUpgrade, "", "ws"},
      {F::httpMethod, OfferCondition::network, "", "http"},
      {F::httpPath, OfferCondition::network, "", "http"},
      {F::httpHost, OfferCondition::network, "", "http"},
      {F::httpHeaders, OfferCondition::network, "", "http"},
      {F::h2Host, OfferCondition::network, "", "h2"},
      {F::h2Path, OfferCondition::network, "", "h2"},
      {F::grpcServiceName, OfferCondition::network, "", "grpc"},
      {F::xhttpPath, OfferCondition::network, "", "xhttp"},
      {F::xhttpHost, OfferCondition::network, "", "xhttp"},
      {F::mkcpSeed, OfferCondition::network, "", "mkcp"},
      {F::mkcpHeader, OfferCondition::network, "", "mkcp"},
      {F::mekyaUrl, OfferCondition::network, "", "mekya"},
      {F::pluginMode, OfferCondition::pluginReads, "ss", ""},
      {F::pluginHost, OfferCondition::pluginReads, "ss", ""},
      {F::pluginPath, OfferCondition::pluginReads, "ss", ""},
      {F::pluginUsername, OfferCondition::pluginReads, "ss", ""},
      {F::pluginPassword, OfferCondition::pluginReads, "ss", ""},
      {F::pluginVersion, OfferCondition::pluginReads, "ss", ""},
      {F::pluginVersionHint, OfferCondition::pluginReads, "ss", ""},
      {F::pluginRestlsScript, OfferCondition::pluginReads, "ss", ""},
      {F::pluginKey, OfferCondition::pluginReads, "ss", ""},
      {F::pluginCrypt, OfferCondition::pluginReads, "ss", ""},
      {F::pluginTls, OfferCondition::pluginReads, "ss", ""},
      {F::pluginMux, OfferCondition::pluginReads, "ss", ""},
      {F::pluginSkipCertVerify, OfferCondition::pluginReads, "ss", ""},
      {F::obfsPassword, OfferCondition::valuePresent, "hysteria2", "obfs"},
  };
  return offers;
}

const QList<QString>& pluginReadKeys(const QString& plugin) {
  static const QHash<QString, QList<QString>> keys = [] {
    const QList<QString> v2ray = texts({u"mode", u"host", u"path", u"tls", u"mux", u"skip-cert-verify"});
    return QHash<QString, QList<QString>>{
        {QStringLiteral("obfs"), texts({u"mode", u"host"})},
        {QStringLiteral("v2ray-plugin"), v2ray},
        {QStringLiteral("gost-plugin"), v2ray},
        {QStringLiteral("kcptun"), texts({u"mode", u"key", u"crypt"})},
        {QStringLiteral("shadow-tls"), texts({u"host", u"password", u"version", u"skip-cert-verify"})},
        {QStringLiteral("restls"),
         texts({u"host", u"password", u"version-hint", u"restls-script", u"skip-cert-verify"})},
        {QStringLiteral("jls"), texts({u"host", u"username", u"password"})},
    };
  }();
  static const QList<QString> none;
  auto it = keys.constFind(plugin);
  return it == keys.cend() ? none : *it;
}

const QList<QString>& fieldChoices(ProxyField field, std::string_view type) {
  static const QList<QString> none;
  for (const auto& row : choiceRows())
    if (row.field == field && (row.type.empty() || row.type == type)) return row.choices;
  return none;
}

const std::vector<std::string>& fieldPathUtf8(ProxyField field) {
  static const std::array<std::vector<std::string>, kProxyFieldCount> paths = [] {
    std::array<std::vector<std::string>, kProxyFieldCount> out;
    for (size_t i = 0; i < kProxyFieldCount; ++i)
      for (const QString& key : proxyFieldPath(fieldAt(i))) out[i].push_back(key.toStdString());
    return out;
  }();
  return paths[fieldIndex(field)];
}

bool isCredentialField(ProxyField field) {
  return field == ProxyField::uuid || proxyFieldKind(field) == ProxyFieldKind::secret;
}

bool isAccountKey(ProxyField field) {
  switch (field) {
    case ProxyField::username:
    case ProxyField::password:
    case ProxyField::uuid:
    case ProxyField::psk:
    case ProxyField::key:
    case ProxyField::privateKey:
    case ProxyField::authStr:
      return true;
    default:
      return false;
  }
}

}  // namespace ov

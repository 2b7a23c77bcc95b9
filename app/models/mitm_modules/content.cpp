#include "app/models/mitm_modules/content.h"

#include <QRegularExpression>

#include "app/common/cidr.h"

namespace ov {

QList<QString> MitmListEdit::applyTo(const QList<QString>& base) const {
  OrderedSet<QString> out;
  for (const QString& v : prepend) out.insert(v);
  if (!replace)
    for (const QString& v : base) out.insert(v);
  for (const QString& v : append) out.insert(v);
  return out.items();
}

MitmListEdit MitmListEdit::then(const MitmListEdit& next) const {
  if (next.replace) return next;
  return MitmListEdit{replace, next.prepend + prepend, append + next.append};
}

size_t qHash(const MitmListEdit& edit, size_t seed) {
  return ::qHashMulti(seed, edit.replace, edit.prepend, edit.append);
}

namespace {

void foldEdit(std::optional<MitmListEdit>& into, const std::optional<MitmListEdit>& next) {
  if (!next) return;
  into = into ? into->then(*next) : *next;
}

void joinMap(OrderedMap<QString, QList<QString>>& into, const OrderedMap<QString, QList<QString>>& next) {
  for (const auto& [k, v] : next) into.insert(k, v);
}

size_t unorderedMapHash(const OrderedMap<QString, QList<QString>>& map, size_t seed) {
  size_t h = 0;
  for (const auto& [k, v] : map) h ^= ::qHashMulti(0, k, v);  // order-free
  return ::qHashMulti(seed, h, map.size());
}

// A list under a DNS key: texts as they are, other scalars in their text form, one non-empty
// text as a one-entry list, anything else empty.
QList<QString> listOf(const Json& value) {
  QList<QString> out;
  if (value.is_array()) {
    for (const Json& v : value) out.append(v.is_string() ? fromUtf8(v.get<std::string>()) : fromUtf8(v.dump()));
  } else if (value.is_string() && !value.get<std::string>().empty()) {
    out.append(fromUtf8(value.get<std::string>()));
  }
  return out;
}

Json textList(const QList<QString>& items) {
  Json out = Json::array();
  for (const QString& s : items) out.push_back(toUtf8(s));
  return out;
}

}  // namespace

MitmNetwork MitmNetwork::merge(const QList<MitmNetwork>& networks) {
  MitmNetwork out;
  OrderedSet<QString> routes;
  for (const MitmNetwork& n : networks) {
    foldEdit(out.nameserver, n.nameserver);
    foldEdit(out.defaultNameserver, n.defaultNameserver);
    foldEdit(out.fakeIpFilter, n.fakeIpFilter);
    foldEdit(out.routeExcludeAddress, n.routeExcludeAddress);
    foldEdit(out.bypassDomain, n.bypassDomain);
    joinMap(out.nameserverPolicy, n.nameserverPolicy);
    joinMap(out.hosts, n.hosts);
    for (const QString& r : n.routeAddress) routes.insert(r);
  }
  out.routeAddress = routes.items();
  return out;
}

QList<MitmNetworkChange> MitmNetwork::changes() const {
  QList<MitmNetworkChange> out;
  const auto edit = [&](MitmNetworkKey key, const std::optional<MitmListEdit>& e) {
    if (e) out.append(MitmNetworkChange{key, std::nullopt, {}, e});
  };
  edit(MitmNetworkKey::nameserver, nameserver);
  edit(MitmNetworkKey::defaultNameserver, defaultNameserver);
  edit(MitmNetworkKey::fakeIpFilter, fakeIpFilter);
  for (const auto& [name, servers] : nameserverPolicy)
    out.append(MitmNetworkChange{MitmNetworkKey::nameserverPolicy, name, servers, std::nullopt});
  for (const auto& [name, addresses] : hosts)
    out.append(MitmNetworkChange{MitmNetworkKey::hosts, name, addresses, std::nullopt});
  if (!routeAddress.isEmpty())
    out.append(MitmNetworkChange{MitmNetworkKey::routeAddress, std::nullopt, routeAddress, std::nullopt});
  edit(MitmNetworkKey::routeExcludeAddress, routeExcludeAddress);
  edit(MitmNetworkKey::bypassDomain, bypassDomain);
  return out;
}

void MitmNetwork::applyToDns(Json& dns) const {
  if (!dns.is_object()) dns = Json::object();
  const auto apply = [&](const char* key, const std::optional<MitmListEdit>& e) {
    if (!e) return;
    const auto it = dns.find(key);
    dns[key] = textList(e->applyTo(it == dns.end() ? QList<QString>() : listOf(*it)));
  };
  apply("nameserver", nameserver);
  apply("default-nameserver", defaultNameserver);
  apply("fake-ip-filter", fakeIpFilter);
  if (!nameserverPolicy.isEmpty()) {
    Json policy = Json::object();
    if (auto it = dns.find("nameserver-policy"); it != dns.end() && it->is_object()) policy = *it;
    for (const auto& [name, servers] : nameserverPolicy) policy[toUtf8(name)] = textList(servers);
    dns["nameserver-policy"] = std::move(policy);
  }
}

size_t qHash(const MitmNetwork& n, size_t seed) {
  const auto edit = [](const std::optional<MitmListEdit>& e) { return e ? qHash(*e, 1) : size_t(0); };
  return ::qHashMulti(seed, edit(n.nameserver), edit(n.defaultNameserver), edit(n.fakeIpFilter),
                      unorderedMapHash(n.nameserverPolicy, 2), unorderedMapHash(n.hosts, 3), n.routeAddress,
                      edit(n.routeExcludeAddress), edit(n.bypassDomain));
}

std::optional<QString> mitmDnsServer(const QString& raw) {
  static const QRegularExpression scheme(
      QStringLiteral("^(?:udp|tcp|tls|https|http|quic|system|dhcp|rcode)://\\S+$"));
  static const QRegularExpression ipWithPort(QStringLiteral("^\\[?([0-9a-fA-F:.]+)\\]?(?::\\d{1,5})?$"));
  QString spec = raw.trimmed();
  if (spec == u"system" || spec == u"syslib") return QStringLiteral("system://");
  if (spec.startsWith(u"h3://")) {
    spec = QStringLiteral("https://") + spec.mid(5);
    spec += spec.contains(u'#') ? QStringLiteral("&h3=true") : QStringLiteral("#h3=true");
  }
  if (scheme.match(spec).hasMatch()) return spec;
  const auto m = ipWithPort.match(spec);
  if (!m.hasMatch()) return std::nullopt;
  if (ipAddressWidth(m.captured(1)) != 0) return spec;
  // The greedy group takes an IPv4 address's port along ("8.8.8.8:53"); the address before it counts.
  static const QRegularExpression ipv4WithPort(QStringLiteral("^([0-9.]+):\\d{1,5}$"));
  const auto v4 = ipv4WithPort.match(spec);
  if (v4.hasMatch() && ipAddressWidth(v4.captured(1)) == 32) return spec;
  return std::nullopt;
}

bool isMitmPlainDnsServer(const QString& spec) {
  static const QRegularExpression ipWithPort(QStringLiteral("^\\[?([0-9a-fA-F:.]+)\\]?(?::\\d{1,5})?$"));
  return spec == u"system://" || ipWithPort.match(spec).hasMatch();
}

std::optional<QString> mitmRoute(const QString& raw) {
  const QString text = raw.trimmed();
  if (isCidr(text)) return text;
  const int width = ipAddressWidth(text);
  if (width == 0) return std::nullopt;
  return text + (width == 128 ? QStringLiteral("/128") : QStringLiteral("/32"));
}

MitmRules MitmModuleContent::mitm() const {
  MitmRules r;
  r.hostname = hostnameInsert + hostnameAppend;
  r.urlRewrite = urlRewrite;
  r.headerRewrite = headerRewrite;
  r.bodyRewrite = bodyRewrite;
  r.mapLocal = mapLocal;
  r.requestBodyMock = requestBodyMock;
  r.clientSourceAddress = clientSourceAddress;
  r.skipVerifyHostname = skipVerifyHostname;
  r.script = script;
  r.h2 = h2;
  return r;
}

QList<QString> MitmModuleContent::lines() const {
  const MitmRules r = mitm();
  QList<QString> out;
  for (MitmList which : enumValues<MitmList>()) out += r.list(which);
  return out;
}

bool MitmModuleContent::isEmpty() const {
  return lines().isEmpty() && rules.isEmpty() && resourceUrls.isEmpty() && inlineScripts.isEmpty() &&
         skipped.isEmpty() && network.isEmpty();
}

bool MitmModuleContent::asksConsent() const {
  return !network.isEmpty() || !skipVerifyHostname.isEmpty() || !clientSourceAddress.isEmpty();
}

}  // namespace ov

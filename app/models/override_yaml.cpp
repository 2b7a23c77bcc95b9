#include "app/models/override_yaml.h"

#include <functional>

#include "app/common/exception.h"
#include "app/common/yaml_reader.h"
#include "app/common/yaml_writer.h"

namespace ov {

namespace {

// ---- Section forms: the JSON that the override operations work on.

Json dnsForm(const Dns& dns) {
  Json form = ov::toJson(dns);
  form["nameserver-policy"] = splitPolicyServers(dns.nameserverPolicy);
  form["proxy-server-nameserver-policy"] = splitPolicyServers(dns.proxyServerNameserverPolicy);
  return form;
}

constexpr SnifferOverrideKey kSniffKeys[] = {SnifferOverrideKey::sniffHttp,
                                             SnifferOverrideKey::sniffTls,
                                             SnifferOverrideKey::sniffQuic};

// "sniff" holds exactly the three protocols the keys know, absent ones as empty entries.
Json snifferForm(const Sniffer& sniffer) {
  Json form = ov::toJson(sniffer);
  Json sniff = Json::object();
  for (SnifferOverrideKey key : kSniffKeys)
    sniff[toUtf8(keyField(key))] = ov::toJson(sniffer.sniffOf(key));
  form["sniff"] = std::move(sniff);
  return form;
}

// ---- Reading edited YAML back.

template <OverrideKey E>
std::optional<E> keyOfText(const QString& text) {
  return enumFromWire<E>(std::string_view(toUtf8(text)));
}

// Lays the YAML document over `form` (changed in place) and gives the keys it names, or nothing
// for an empty document. Fails before touching `form` when the document names anything wrong.
template <OverrideKey E>
std::optional<OrderedSet<E>> applyYamlTo(const QString& yaml, Json& form, const QString& label,
                                         QString (*normalizeField)(const QString&) = nullptr) {
  const Json doc = loadPlainYaml(yaml);
  if (doc.is_null()) return std::nullopt;
  if (!doc.is_object())
    throw MessageException(QStringLiteral("The override must be a map of %1 keys").arg(label));

  // Work on a copy so that a failure part-way leaves the caller's form as it was.
  Json next = form;
  OrderedMap<QString, Json> parents;
  for (E key : enumValues<E>()) {
    const auto parent = keyParent(key);
    if (!parent || parents.contains(*parent)) continue;
    auto it = next.find(toUtf8(*parent));
    parents.insert(*parent, it != next.end() && it->is_object() ? *it : Json::object());
  }

  OrderedSet<E> keys;
  auto take = [&](const QString& text, const Json& value) {
    const auto key = keyOfText<E>(text);
    if (!key) throw MessageException(QStringLiteral("Unknown %1 key: %2").arg(label, text));
    keys.insert(*key);
    if (const auto parent = keyParent(*key)) {
      Json nested = *parents.find(*parent);
      nested[toUtf8(keyField(*key))] = value;
      parents.insert(*parent, std::move(nested));
    } else {
      next[toUtf8(text)] = value;
    }
  };

  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const QString key = fromUtf8(it.key());
    if (!parents.contains(key)) {
      take(key, *it);
      continue;
    }
    if (!it->is_object()) throw MessageException(key + QStringLiteral(" must be a map"));
    for (auto f = it->begin(); f != it->end(); ++f) {
      QString fieldText = fromUtf8(f.key());
      if (normalizeField) fieldText = normalizeField(fieldText);
      take(key + u'.' + fieldText, *f);
    }
  }

  for (const auto& [parent, nested] : parents) next[toUtf8(parent)] = nested;
  form = std::move(next);
  return keys;
}

QString upperCased(const QString& text) { return text.toUpper(); }

}  // namespace

Json overrideJson(const Dns& dns, const OrderedSet<DnsOverrideKey>& keys) {
  return overrideJsonOf(dnsForm(dns), keys);
}
Json overrideJson(const Ntp& ntp, const OrderedSet<NtpOverrideKey>& keys) {
  return overrideJsonOf(ov::toJson(ntp), keys);
}
Json overrideJson(const Sniffer& sniffer, const OrderedSet<SnifferOverrideKey>& keys) {
  return overrideJsonOf(snifferForm(sniffer), keys);
}
Json overrideJson(const ProfileTun& tun, const OrderedSet<TunOverrideKey>& keys) {
  return overrideJsonOf(ov::toJson(tun), keys);
}

QString overrideYaml(const Dns& dns, const OrderedSet<DnsOverrideKey>& keys) {
  return writeYaml(overrideJson(dns, keys));
}
QString overrideYaml(const Ntp& ntp, const OrderedSet<NtpOverrideKey>& keys) {
  return writeYaml(overrideJson(ntp, keys));
}
QString overrideYaml(const Sniffer& sniffer, const OrderedSet<SnifferOverrideKey>& keys) {
  return writeYaml(overrideJson(sniffer, keys));
}

DnsOverrideApplied applyOverrideYaml(const Dns& dns, const QString& yaml) {
  Json form = dnsForm(dns);
  auto keys = applyYamlTo<DnsOverrideKey>(yaml, form, QStringLiteral("DNS"));
  if (!keys) return {dns, {}};
  // Lists written in the YAML become one text per policy again.
  for (const char* policy : {"nameserver-policy", "proxy-server-nameserver-policy"})
    form[policy] = joinPolicyServers(form[policy]);
  return {ov::fromJson<Dns>(form), std::move(*keys)};
}

NtpOverrideApplied applyOverrideYaml(const Ntp& ntp, const QString& yaml) {
  Json form = ov::toJson(ntp);
  auto keys = applyYamlTo<NtpOverrideKey>(yaml, form, QStringLiteral("NTP"));
  if (!keys) return {ntp, {}};
  return {ov::fromJson<Ntp>(form), std::move(*keys)};
}

SnifferOverrideApplied applyOverrideYaml(const Sniffer& sniffer, const QString& yaml) {
  Json form = snifferForm(sniffer);
  auto keys = applyYamlTo<SnifferOverrideKey>(yaml, form, QStringLiteral("sniffer"), &upperCased);
  if (!keys) return {sniffer, {}};
  return {ov::fromJson<Sniffer>(form), std::move(*keys)};
}

Json mergeDnsOverride(const Json& profileDns, const Json& override) {
  Json out = profileDns.is_object() ? profileDns : Json::object();
  if (!override.is_object()) return out;
  for (auto it = override.begin(); it != override.end(); ++it) {
    auto current = out.find(it.key());
    if (it.key() == "fallback-filter" && it->is_object() && current != out.end() &&
        current->is_object()) {
      Json filter = *current;
      for (auto f = it->begin(); f != it->end(); ++f) filter[f.key()] = *f;
      *current = std::move(filter);
    } else {
      out[it.key()] = *it;
    }
  }
  return out;
}

namespace {

std::string upperKey(const std::string& key) { return toUtf8(fromUtf8(key).toUpper()); }

}  // namespace

Json rawSniff(const Json& profileSniffer) {
  if (!profileSniffer.is_object()) return Json::object();
  auto sniff = profileSniffer.find("sniff");
  if (sniff != profileSniffer.end() && sniff->is_object() && !sniff->empty()) return *sniff;
  auto sniffing = profileSniffer.find("sniffing");
  if (sniffing == profileSniffer.end() || !sniffing->is_array()) return Json::object();
  auto whitelist = profileSniffer.find("port-whitelist");
  const Json ports =
      whitelist != profileSniffer.end() && whitelist->is_array() ? *whitelist : Json::array();
  Json out = Json::object();
  for (const auto& item : *sniffing) {
    const std::string name = item.is_string() ? item.get<std::string>() : item.dump();
    out[upperKey(name)] = Json{{"ports", ports}};
  }
  return out;
}

Json mergeSnifferOverride(const Json& profileSniffer, const Json& override) {
  Json out = profileSniffer.is_object() ? profileSniffer : Json::object();
  if (!override.is_object()) return out;
  for (auto it = override.begin(); it != override.end(); ++it) {
    if (it.key() != "sniff" || !it->is_object()) {
      out[it.key()] = *it;
      continue;
    }
    QSet<QString> overridden;
    for (auto p = it->begin(); p != it->end(); ++p) overridden.insert(fromUtf8(p.key()).toUpper());
    Json sniff = Json::object();
    const Json raw = rawSniff(profileSniffer);
    for (auto p = raw.begin(); p != raw.end(); ++p)
      if (!overridden.contains(fromUtf8(p.key()).toUpper())) sniff[p.key()] = *p;
    for (auto p = it->begin(); p != it->end(); ++p) sniff[p.key()] = *p;
    out["sniff"] = std::move(sniff);
  }
  return out;
}

}  // namespace ov

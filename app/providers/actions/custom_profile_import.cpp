/*
 * Turns the bytes of a YAML configuration into a plan of what to add: providers, proxies, groups,
 * rules and overrides. Providers are settled first, either matched to a known source or given a
 * new label; then proxies and groups receive their final names. These steps build the maps from
 * file names to final names, and only when the maps are complete are dialers, rules, group members
 * and overrides rewritten through them. Nothing is stored here, and the first entry that cannot be
 * decoded ends the whole import with a CustomImportException, which customImportMessage turns into
 * user text.
 */
#include "app/providers/actions/custom_profile_import.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include "app/common/print.h"
#include "app/common/string.h"
#include "app/common/yaml_reader.h"
#include "app/common/yaml_writer.h"
#include "app/l10n/locale.h"
#include "app/models/override_yaml.h"
#include "app/models/references.h"
#include "app/models/share_link.h"

namespace ov {

namespace {

// YAML types unquoted scalars, so a proxy named 123 arrives as a number; its dump "123" lets it
// match references written as text. Null gives an empty string.
QString textOf(const Json& v) {
  if (v.is_string()) return fromUtf8(v.get<std::string>());
  if (v.is_null()) return QString();
  return fromUtf8(v.dump());
}

// The name is returned as written, spaces included, because the rename maps are keyed that way;
// callers trim where they compare or assign names. A missing name gives an empty string.
QString nameOf(const Json& map) { return map.is_object() ? textOf(map.value("name", Json())) : QString(); }

// The entry's decoding; any failure is the entry's, told by its label.
template <class F>
auto decodeEntry(const QString& label, F&& decode) -> decltype(decode()) {
  try {
    return decode();
  } catch (...) {
    // The label and the compact error become the name and detail of the message shown to the user.
    throw CustomImportException(CustomImportIssue::entry, label, compactError(std::current_exception()));
  }
}

// Listed keys whose value is present and not text hold their text form.
Json stringified(Json map, std::initializer_list<const char*> keys) {
  // An `expected-status` of 204 becomes "204", while missing and null keys stay as they are.
  for (const char* key : keys)
    if (auto it = map.find(key); it != map.end() && !it->is_null() && !it->is_string()) *it = toUtf8(textOf(*it));
  return map;
}

[[noreturn]] void unreadable() { throw CustomImportException(CustomImportIssue::unreadable, QString(), QString()); }

// Accepts valid UTF-8 holding a YAML map with at least one of the listed sections. `tun` is not
// among them, so a file with nothing else is refused although importOverrides reads that section.
Json readDocument(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(bytes);
  // Invalid bytes do not stop the decoder, which puts replacement characters in their place, so
  // the error flag has to be asked before the text is used.
  if (decoder.hasError()) unreadable();
  Json document;
  try {
    document = loadPlainYaml(text);
  } catch (const YamlFormatException&) {
    unreadable();
  }
  if (!document.is_object()) unreadable();
  for (const char* key : {"proxies", "proxy-groups", "proxy-providers", "rule-providers", "rules", "dns", "ntp", "sniffer"})
    if (document.contains(key)) return document;
  unreadable();
}

// `created` lists only providers that need a new record, while `map` has an entry for each
// accepted key, reused or new.
struct ProvidersImport {
  QList<CustomImportProfile> created;  // ageSecretKey empty for rule providers
  RenameMap map;                       // file key to final label
};

// A URL without an age secret key reuses the first source of that URL in `sources`' order.
ProvidersImport importProviders(const Json& section, QSet<QString> taken, OrderedMap<ImportSource, QString> sources,
                                const char* contentKey, bool ageKeys) {
  ProvidersImport out;
  // Serves entries without an age key, for which the URL alone decides; entries with one need the
  // exact pair of key and URL in `sources`.
  QHash<QString, QString> byUrl;
  for (const auto& [source, label] : sources)
    if (!byUrl.contains(source.second)) byUrl.insert(source.second, label);
  if (!section.is_object()) return out;
  for (auto it = section.begin(); it != section.end(); ++it) {
    const Json& v = it.value();
    const QString key = fromUtf8(it.key());
    // A skipped entry gets no label in the map, so references to it later pass through unchanged.
    if (!v.is_object() || key.trimmed().isEmpty()) continue;
    const QString type = textOf(v.value("type", Json()));
    // Only http providers keep a URL. The other types have an empty one, which is never looked up,
    // so each of them gets a record of its own.
    const QString url = type == u"http" ? textOf(v.value("url", Json())) : QString();
    const QString age = ageKeys && !url.isEmpty() ? textOf(v.value("age-secret-key", Json())) : QString();
    std::optional<QString> label;
    if (!url.isEmpty()) {
      if (!age.isEmpty()) {
        if (const QString* found = sources.find({age, url})) label = *found;
      } else if (auto found = byUrl.constFind(url); found != byUrl.cend()) {
        label = *found;
      }
    }
    if (!label) {
      label = uniqueLabelFor(key.trimmed(), key.trimmed(), [&](const QString& l) { return taken.contains(l); });
      taken.insert(*label);
      if (!url.isEmpty()) {
        // New sources join the lookup at once: if keys "a" and "b" share one URL without age keys
        // and neither is known, "a" creates a record and "b" finds it, so both map to the label of
        // "a".
        sources.insert({age, url}, *label);
        if (!byUrl.contains(url)) byUrl.insert(url, *label);
      }
      QString content;
      // Inline entries become a small YAML document with the list under contentKey, `proxies` or
      // `payload`. Entries of another type, or without a list, get empty content.
      if (type == u"inline" && v.value("payload", Json()).is_array()) {
        Json doc = Json::object();
        doc[contentKey] = v["payload"];
        content = writeYaml(doc);
      }
      out.created.append(CustomImportProfile{age, content, *label, url});
    }
    out.map.insert(key, *label);
  }
  return out;
}

// A health check is carried over only when `enable` is the boolean true; a disabled one, or one
// with the text "true", is left out as if absent. Scalars that may be written as numbers are made
// text before the typed decoding.
ProxyProviderOptions proxyProviderOptions(const QString& key, const Json& v) {
  Json options = Json::object();
  if (auto hc = v.find("health-check"); hc != v.end() && hc->is_object() && hc->value("enable", Json()) == true)
    options["health-check"] = stringified(*hc, {"url", "expected-status"});
  for (const char* k : {"filter", "exclude-filter"})
    if (auto it = v.find(k); it != v.end()) options[k] = *it;
  if (auto o = v.find("override"); o != v.end() && o->is_object())
    options["override"] = stringified(*o, {"additional-prefix", "additional-suffix", "ip-version"});
  options = stringified(options, {"filter", "exclude-filter"});
  return decodeEntry(key, [&] { return fromJson<ProxyProviderOptions>(options); });
}

OrderedMap<QString, ProxyProviderOptions> proxyProvidersOptions(const Json& section, const RenameMap& providers) {
  OrderedMap<QString, ProxyProviderOptions> out;
  if (!section.is_object()) return out;
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString key = fromUtf8(it.key());
    const QString* label = providers.find(key);
    if (!label || !it->is_object()) continue;
    ProxyProviderOptions options = proxyProviderOptions(key, *it);
    // Options equal to the defaults are not recorded, so a label in the result means the file
    // really set something for it.
    if (!(options == ProxyProviderOptions{})) out.insert(*label, std::move(options));
  }
  return out;
}

// The section reduced to the listed keys; "a.b" keys reach into the nested map "a".
template <class E>
Json knownKeys(const Json& section, bool upperNested = false) {
  QSet<QString> full, nested;
  for (E key : enumValues<E>()) {
    const QString text = enumWire(key);
    full.insert(text);
    if (const qsizetype dot = text.indexOf(u'.'); dot > 0) nested.insert(text.left(dot));
  }
  Json out = Json::object();
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString k = fromUtf8(it.key());
    // For a known key "a.b", the map under "a" is reduced to "b", and a value of "a" that is not a
    // map is dropped. With upperNested, a field "b" is looked up as "a.B", but the output keeps
    // the file's spelling.
    if (nested.contains(k)) {
      if (!it->is_object()) continue;
      Json inner = Json::object();
      for (auto in = it->begin(); in != it->end(); ++in) {
        const QString field = fromUtf8(in.key());
        if (full.contains(k + u'.' + (upperNested ? field.toUpper() : field))) inner[in.key()] = in.value();
      }
      out[it.key()] = std::move(inner);
    } else if (full.contains(k)) {
      out[it.key()] = it.value();
    }
  }
  return out;
}

// Given A to A and B to C, only B to C remains, so the reference rewriting gets no identity
// entries.
RenameMap changedOnly(const RenameMap& map) {
  RenameMap out;
  for (const auto& [from, to] : map)
    if (from != to) out.insert(from, to);
  return out;
}

// Each section is filtered to its known keys before decoding, and the keys the file really holds
// are recorded beside the values, so an override can tell a value that was set from a default.
ProfileOverrides importOverrides(const Json& document, const RenameMap& renames,
                                 OrderedMap<QString, ProxyProviderOptions> options, const RenameMap& ruleProviders) {
  ProfileOverrides o;
  o.proxyProviders = std::move(options);
  if (auto it = document.find("dns"); it != document.end() && it->is_object()) {
    const QString yaml = writeYaml(knownKeys<DnsOverrideKey>(*it));
    const DnsOverrideApplied applied = decodeEntry(QStringLiteral("DNS"), [&] { return applyOverrideYaml(o.dns, yaml); });
    o.dns = applied.dns;
    o.dnsOverrideKeys = applied.keys;
  }
  if (auto it = document.find("ntp"); it != document.end() && it->is_object()) {
    const QString yaml = writeYaml(knownKeys<NtpOverrideKey>(*it));
    const NtpOverrideApplied applied = decodeEntry(QStringLiteral("NTP"), [&] { return applyOverrideYaml(o.ntp, yaml); });
    o.ntp = applied.ntp;
    o.ntpOverrideKeys = applied.keys;
  }
  if (auto it = document.find("sniffer"); it != document.end() && it->is_object()) {
    const QString yaml = writeYaml(knownKeys<SnifferOverrideKey>(*it, true));
    const SnifferOverrideApplied applied =
        decodeEntry(QStringLiteral("Sniffer"), [&] { return applyOverrideYaml(o.sniffer, yaml); });
    o.sniffer = applied.sniffer;
    o.snifferOverrideKeys = applied.keys;
  }
  if (auto it = document.find("tun"); it != document.end() && it->is_object()) {
    const Json filtered = knownKeys<TunOverrideKey>(*it);
    o.tun = decodeEntry(QStringLiteral("TUN"), [&] { return fromJson<ProfileTun>(filtered); });
    // Unlike the sections above, which go through applyOverrideYaml, TUN is decoded straight from
    // JSON, so its set of keys is collected here by hand.
    for (TunOverrideKey key : enumValues<TunOverrideKey>())
      if (filtered.contains(toUtf8(enumWire(key)))) o.tunOverrideKeys.insert(key);
  }
  // Renaming comes after all sections are filled, since it works on the finished overrides; the
  // proxy provider options already carry final labels.
  o = ProfileOverridesReferences::renamedProxies(o, changedOnly(renames));
  return ProfileOverridesReferences::renamedRuleSets(o, changedOnly(ruleProviders));
}

// Each entry's text through the map, each final name once.
Json renamedList(const Json& value, const RenameMap& map) {
  Json out = Json::array();
  if (!value.is_array()) return out;
  // Two file names can end at one final name: if providers "a" and "b" both map to "a", the list
  // [a, b] becomes [a]. Names the map lacks, such as DIRECT, stay as they are.
  QSet<QString> seen;
  for (const Json& entry : value) {
    const QString text = textOf(entry);
    const QString name = map.value(text, text);
    if (seen.contains(name)) continue;
    seen.insert(name);
    out.push_back(toUtf8(name));
  }
  return out;
}

// References are rewritten on a copy of the JSON, before the typed decoding. A failure is labelled
// with the name in the file, not the final one, so the user can find the entry.
ProxyGroup importGroup(const Json& source, const QString& finalName, const RenameMap& renames,
                       const RenameMap& proxyProviders) {
  Json m = source;
  m["id"] = 0;
  m["name"] = toUtf8(finalName);
  if (m.contains("proxies")) m["proxies"] = renamedList(m["proxies"], renames);
  if (m.contains("use")) m["use"] = renamedList(m["use"], proxyProviders);
  if (m.contains("use-position")) {
    Json positions = Json::object();
    // When no positions can be read, the empty map replaces the file's value instead of failing
    // the group.
    if (const auto p = usePositionOf(m["use-position"], proxyProviders))
      for (const auto& [provider, at] : *p) positions[toUtf8(provider)] = at;
    m["use-position"] = std::move(positions);
  }
  if (auto it = m.find("default-selected"); it != m.end() && !it->is_null()) {
    const QString text = textOf(*it);
    *it = toUtf8(renames.value(text, text));
  }
  m = stringified(m, {"name", "url", "filter", "exclude-filter", "exclude-type", "expected-status", "hash-key",
                      "default-selected", "empty-fallback", "icon"});
  ProxyGroup group = decodeEntry(nameOf(source), [&] { return ProxyGroup::fromJson(m); });
  group.usePosition = group.effectiveUsePosition();
  return group;
}

// The type is the first comma field, trimmed and upper-cased, so " domain-suffix,..." is tested as
// DOMAIN-SUFFIX. An unknown type ends the import with the whole line as the name in the message.
Rule importRule(const QString& line, const RenameMap& renames, const RenameMap& ruleProviders) {
  const QString type = line.section(u',', 0, 0).trimmed().toUpper();
  if (!ruleActionOfKeyword(type)) throw CustomImportException(CustomImportIssue::ruleType, line, QString());
  Rule rule = RuleReferences::renamedRuleSets(Rule::parse(line, 0), ruleProviders);
  // A target the map lacks, such as DIRECT, is kept as written.
  if (rule.ruleTarget) {
    if (const QString* to = renames.find(*rule.ruleTarget)) rule.ruleTarget = *to;
  }
  return rule;
}

// Entries that are not maps are dropped here, so indexes into the returned list can differ from
// positions in the file; the name lists built later run parallel to this list.
QList<Json> mapsIn(const Json& document, const char* key) {
  QList<Json> out;
  if (auto it = document.find(key); it != document.end() && it->is_array())
    for (const Json& entry : *it)
      if (entry.is_object()) out.append(entry);
  return out;
}

}  // namespace

CustomProfileImport readCustomProfileImport(CustomImportInput input, QByteArray bytes) {
  const Json document = readDocument(bytes);
  // sectionOf returns a reference, so the null value for a missing section must live as long as
  // this function.
  const Json none;
  const auto sectionOf = [&](const char* key) -> const Json& {
    auto it = document.find(key);
    return it == document.end() ? none : *it;
  };
  const ProvidersImport proxyProviders =
      importProviders(sectionOf("proxy-providers"), input.profileLabels, input.profileSources, "proxies", true);
  const ProvidersImport ruleProviders =
      importProviders(sectionOf("rule-providers"), input.ruleProviderLabels, input.ruleProviderSources, "payload", false);

  const QList<Json> groups = mapsIn(document, "proxy-groups");
  const QList<Json> proxies = mapsIn(document, "proxies");
  QSet<QString> existingNames;
  for (const Json& p : input.proxies) existingNames.insert(nameOf(p));
  // The file's group names are claimable too: numbered proxy names skip them.
  QSet<QString> groupClaims;
  for (const Json& g : groups)
    if (const QString own = nameOf(g).trimmed(); !existingNames.contains(own)) groupClaims.insert(own);
  const ProxyImportBatch batch = importProxyBatch(proxies, input.proxies, input.groupNames, groupClaims);

  CustomProfileImport plan;
  plan.profiles = proxyProviders.created;
  for (const CustomImportProfile& p : ruleProviders.created)
    plan.ruleProviders.append(CustomImportRuleProvider{p.content, p.label, p.url});
  plan.proxies = batch.added;

  // The rename map goes from names as the file writes them; the first entry of a name wins.
  RenameMap renames;
  // These names are reserved by the core, so a renamed group must not be given one of them.
  QSet<QString> taken{"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE", "GLOBAL"};
  taken.unite(existingNames).unite(input.groupNames).unite(groupClaims);
  // Claimable proxy names stay taken even when their proxy took a stored proxy's name.
  for (const Json& p : proxies)
    if (const QString own = linkProxyName(p); !existingNames.contains(own) && !input.groupNames.contains(own)) taken.insert(own);
  for (qsizetype i = 0; i < proxies.size(); ++i) {
    taken.insert(batch.names[i]);
    // Proxies enter the map before groups. If the file has a proxy and a group both called "A", a
    // reference to "A" goes to the proxy, and the group, whose name is already claimed, gets
    // another.
    if (const QString file = nameOf(proxies[i]); !renames.contains(file)) renames.insert(file, batch.names[i]);
  }
  // A group keeps its own name unless a stored proxy, an imported proxy or an earlier group has it.
  QSet<QString> claimed(batch.names.cbegin(), batch.names.cend());
  QList<QString> groupNames;
  for (const Json& g : groups) {
    const QString own = nameOf(g).trimmed();
    QString name;
    // Tests `claimed`, not `taken`: `taken` already holds the group's own name through
    // groupClaims, so testing it would rename groups without need. With two groups "Auto", the
    // first keeps the name and the second finds it claimed.
    if (!existingNames.contains(own) && !claimed.contains(own)) {
      name = own;
      taken.insert(own);
    } else {
      name = freeProxyName(own, taken);
    }
    claimed.insert(name);
    groupNames.append(name);
    if (const QString file = nameOf(g); !renames.contains(file)) renames.insert(file, name);
  }
  // Runs after the group loop because a dialer may be a group. Keys are final proxy names, and for
  // entries that share one the first with a dialer wins.
  for (qsizetype i = 0; i < proxies.size(); ++i) {
    const QString dialer = textOf(proxies[i].value("dialer-proxy", Json()));
    if (dialer.isEmpty() || plan.dialers.contains(batch.names[i])) continue;
    plan.dialers.insert(batch.names[i], renames.value(dialer, dialer));
  }

  if (auto it = document.find("rules"); it != document.end() && it->is_array())
    for (const Json& line : *it) {
      Rule rule = importRule(textOf(line), renames, ruleProviders.map);
      // SUB-RULE lines refer to lists in a `sub-rules` section, which is not imported, so only
      // their number is kept for the caller.
      if (rule.ruleAction == RuleAction::SUB_RULE) ++plan.droppedSubRules;
      else plan.rules.append(std::move(rule));
    }
  // Needs the complete rename map, since a group may list another that comes later in the file.
  for (qsizetype i = 0; i < groups.size(); ++i)
    plan.groups.append(importGroup(groups[i], groupNames[i], renames, proxyProviders.map));

  plan.overrides = importOverrides(document, renames, proxyProvidersOptions(sectionOf("proxy-providers"), proxyProviders.map),
                                   ruleProviders.map);
  return plan;
}

QString customImportMessage(const CustomImportException& failure) {
  const AppLocalizations l10n = currentAppLocalizations();
  switch (failure.issue()) {
    case CustomImportIssue::unreadable: return l10n.importConfigInvalid();
    case CustomImportIssue::ruleType: return l10n.failedItem(failure.name(), l10n.ruleTextInvalid());
    case CustomImportIssue::entry: return l10n.failedItem(failure.name(), failure.detail());
  }
  // Reached only for a value outside the enumeration, since the switch returns for each named
  // issue.
  return l10n.importConfigInvalid();
}

}  // namespace ov

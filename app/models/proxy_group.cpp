/*
 * Converts a proxy group between its record, its Clash definition and edited YAML. Reading patches
 * a copy of the JSON before the record fields are read; writing leaves out what is empty or does
 * not apply to the group's type. An edit merges both directions: it compares the stored record
 * with the definition the user saw, lays the YAML on top, and sends the result through the normal
 * reader. Provider positions are reduced to those that have an effect both when writing and after
 * an edit.
 */
#include "app/models/proxy_group.h"

#include "app/common/snowflake.h"
#include "app/common/yaml_reader.h"
#include "app/common/yaml_writer.h"
#include "app/models/common/json_fields.h"

namespace ov {

OV_RECORD_INSTANTIATE(ProxyGroup);

namespace {

// An explicit null counts as missing, so a null id is replaced and a null name is rejected.
bool isAbsent(const Json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() || it->is_null();
}

void putText(Json& out, const char* key, const std::optional<QString>& v) {
  if (v && !v->isEmpty()) out[key] = toUtf8(*v);
}

void putList(Json& out, const char* key, const std::optional<QList<QString>>& v) {
  if (v && !v->isEmpty()) out[key] = writeJsonValue(*v);
}

// Unlike putText and putList this keeps each set value, so false and 0 are written.
template <class T>
void putPresent(Json& out, const char* key, const std::optional<T>& v) {
  if (v) out[key] = writeJsonValue(*v);
}

// Keys whose YAML value is turned into its text form when it is not a text.
constexpr const char* kTextKeys[] = {"name",     "url",           "filter",           "exclude-filter",
                                     "exclude-type", "expected-status", "hash-key", "default-selected",
                                     "empty-fallback", "icon"};

}  // namespace

ProxyGroup ProxyGroup::fromJson(const Json& json) {
  if (!json.is_object()) throwWrongType("an object", json);
  if (isAbsent(json, "name")) throw JsonReadError(QStringLiteral("name"), QStringLiteral("missing"));
  if (isAbsent(json, "type")) throw JsonReadError(QStringLiteral("type"), QStringLiteral("missing"));
  Json patched = json;
  if (isAbsent(json, "id")) patched["id"] = Snowflake::buildId();
  // Only a real boolean true expands; it then overrides whatever the two separate flags said.
  auto all = json.find("include-all");
  if (all != json.end() && all->is_boolean() && all->get<bool>()) {
    patched["include-all-proxies"] = true;
    patched["include-all-providers"] = true;
  }
  return readRecordFields<ProxyGroup>(patched);
}

Json ProxyGroup::definition() const {
  Json d = Json::object();
  d["name"] = toUtf8(name);
  d["type"] = toUtf8(enumWire(type));
  putList(d, "proxies", proxies);
  putList(d, "use", use);
  if (auto positions = effectiveUsePosition()) d["use-position"] = writeJsonValue(*positions);
  putText(d, "url", url);
  putPresent(d, "interval", interval);
  putPresent(d, "timeout", timeout);
  putPresent(d, "max-failed-times", maxFailedTimes);
  putText(d, "empty-fallback", emptyFallback);
  putPresent(d, "lazy", lazy);
  putPresent(d, "disable-udp", disableUDP);
  putText(d, "filter", filter);
  putText(d, "exclude-filter", excludeFilter);
  putText(d, "exclude-type", excludeType);
  putText(d, "expected-status", expectedStatus);
  // A stored false is left out like an absent flag, so withDefinitionYaml treats it as not shown
  // and carries it over.
  if (includeAllProxies.value_or(false)) d["include-all-proxies"] = true;
  if (includeAllProviders.value_or(false)) d["include-all-providers"] = true;
  putPresent(d, "hidden", hidden);
  putText(d, "icon", icon);
  if (type == GroupType::URLTest) putPresent(d, "tolerance", tolerance);
  if (type == GroupType::Selector) putText(d, "default-selected", defaultSelected);
  if (type == GroupType::LoadBalance) {
    putPresent(d, "strategy", strategy);
    // An absent strategy also differs from roundRobin, so the hash key is written in that case
    // too.
    if (strategy != LoadBalanceStrategy::roundRobin) putText(d, "hash-key", hashKey);
  }
  return d;
}

QString ProxyGroup::definitionYaml() const { return writeYaml(definition()); }

ProxyGroup ProxyGroup::withDefinitionYaml(const QString& text) const {
  const Json yaml = loadPlainYaml(text);
  if (!yaml.is_object()) throw ProxyGroupFormatException();
  auto nameIt = yaml.find("name");
  auto typeIt = yaml.find("type");
  // A name such as 123 reads as a YAML number; it is accepted here and turned into text below.
  if (nameIt == yaml.end() || !(nameIt->is_string() || nameIt->is_number())) throw ProxyGroupFormatException();
  if (typeIt == yaml.end() || !typeIt->is_string()) throw ProxyGroupFormatException();

  // What the definition did not show is carried over; what it showed comes from the YAML alone.
  const Json shown = definition();
  const Json stored = toJson(*this);
  Json merged = Json::object();
  // A key that was shown but is gone from the YAML was deleted by the user, so it is not restored.
  // Fields hidden because of the group's type survive the edit. Hidden use-position entries are
  // not carried over, as they had no effect.
  for (auto it = stored.begin(); it != stored.end(); ++it)
    if (it.key() != "use-position" && !shown.contains(it.key())) merged[it.key()] = *it;
  for (auto it = yaml.begin(); it != yaml.end(); ++it) merged[it.key()] = *it;

  // Converts only what the YAML supplied: expected-status: 204 becomes "204". Null stays null, so
  // it still reads as no value.
  for (const char* key : kTextKeys) {
    auto it = merged.find(key);
    if (yaml.contains(key) && it != merged.end() && !it->is_null() && !it->is_string())
      *it = toUtf8(jsonValueText(*it));
  }
  // List items get the same treatment, so a member written as 123 becomes "123". A value that is
  // no list is left for fromJson to judge.
  for (const char* key : {"proxies", "use"}) {
    auto it = merged.find(key);
    if (!yaml.contains(key) || it == merged.end() || !it->is_array()) continue;
    Json texts = Json::array();
    for (const Json& item : *it) texts.push_back(toUtf8(jsonValueText(item)));
    *it = std::move(texts);
  }
  if (yaml.contains("use-position")) {
    const auto positions = usePositionOf(yaml["use-position"]);
    merged["use-position"] = positions ? writeJsonValue(*positions) : Json();
  }
  // Set after the merge so that an id in the YAML cannot replace the group's own, and so that
  // fromJson does not assign a new one.
  merged["id"] = id;

  ProxyGroup result = fromJson(merged);
  result.profileId = profileId;
  result.order = order;
  // The edit may have shortened proxies or changed use, so positions are checked again against the
  // new lists.
  result.usePosition = result.effectiveUsePosition();
  return result;
}

// With proxies {a, b}, use {p, q} and positions p: -1, q: 2, p is kept at 0 and q is dropped,
// because 2 is already the end. If nothing remains the result is unset rather than an empty map.
std::optional<UsePositions> ProxyGroup::effectiveUsePosition() const {
  if (!usePosition || !use) return std::nullopt;
  const qint64 count = proxies ? proxies->size() : 0;
  UsePositions kept;
  for (const QString& provider : *use) {
    const qint64* position = usePosition->find(provider);
    if (!position) continue;
    // Raised to 0 first: with no proxies even position 0 is the end, the default.
    const qint64 at = std::max<qint64>(*position, 0);
    if (at >= count) continue;
    kept.insert(provider, at);
  }
  if (kept.isEmpty()) return std::nullopt;
  return kept;
}

// Values go through their text form, so 2 and "2" read alike. A map without a readable entry gives
// an empty result, not an unset one. Names without a rename keep their own.
std::optional<UsePositions> usePositionOf(const Json& value, const OrderedMap<QString, QString>& renames) {
  if (!value.is_object()) return std::nullopt;
  UsePositions out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const QString key = fromUtf8(it.key());
    const QString provider = renames.value(key, key);
    if (auto position = parseDecimalInt(jsonValueText(*it))) out.insert(provider, *position);
  }
  return out;
}

}  // namespace ov

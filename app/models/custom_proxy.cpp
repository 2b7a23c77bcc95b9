#include "app/models/custom_proxy.h"

#include <QSet>

#include <span>
#include <stdexcept>

#include "app/common/snowflake.h"
#include "app/models/custom_proxy_fields.h"
#include "app/models/common/json_fields.h"

namespace ov {

namespace {

using Path = std::span<const std::string>;

std::vector<std::string> utf8Path(const QList<QString>& path) {
  std::vector<std::string> out;
  out.reserve(size_t(path.size()));
  for (const QString& key : path) out.push_back(key.toStdString());
  return out;
}

// The value at a path through key lookup; null when any step is missing or no map.
const Json* findAt(const Json& root, Path path) {
  const Json* current = &root;
  for (const std::string& key : path) {
    if (!current->is_object()) return nullptr;
    const auto found = lookupKey(*current, key);
    if (!found) return nullptr;
    current = &(*current)[*found];
  }
  return current;
}

bool isStorable(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_string() && v.get_ref<const std::string&>().empty()) return false;
  if (v.is_object() && v.empty()) return false;
  return true;
}

Json writeAt(Json map, Path path, const Json& value) {
  if (!map.is_object()) map = Json::object();
  const std::string& head = path.front();
  const std::string key = lookupKey(map, head).value_or(head);
  Json toStore;
  if (path.size() > 1) {
    auto it = map.find(key);
    Json nested = (it != map.end() && it->is_object()) ? *it : Json::object();
    toStore = writeAt(std::move(nested), path.subspan(1), value);
  } else {
    toStore = value;
  }
  if (isStorable(toStore))
    map[key] = std::move(toStore);  // an existing key keeps its place
  else
    map.erase(key);
  return map;
}

QString textOrEmpty(const Json* v) { return (v && !v->is_null()) ? jsonValueText(*v) : QString(); }

const Json* topLevel(const Json& definition, const char* key) {
  if (!definition.is_object()) return nullptr;
  auto it = definition.find(key);
  return (it == definition.end() || it->is_null()) ? nullptr : &*it;
}

std::string typeWord(const CustomProxy& p) { return p.type().toStdString(); }

bool offers(const CustomProxy& p, const DynamicOffer& offer, const std::string& type) {
  if (!offer.type.empty() && offer.type != type) return false;
  switch (offer.condition) {
    case OfferCondition::network:
    case OfferCondition::wsUpgrade: {
      const Json* network = findAt(p.definition, fieldPathUtf8(ProxyField::network));
      if (!network || !network->is_string() || network->get_ref<const std::string&>() != offer.arg) return false;
      const QString word = QString::fromUtf8(offer.arg.data(), qsizetype(offer.arg.size()));
      if (!fieldChoices(ProxyField::network, type).contains(word)) return false;
      if (offer.condition == OfferCondition::network) return true;
      const Json* upgrade = findAt(p.definition, fieldPathUtf8(ProxyField::wsHttpUpgrade));
      return upgrade && upgrade->is_boolean() && upgrade->get<bool>();
    }
    case OfferCondition::pluginReads: {
      const Json* plugin = findAt(p.definition, fieldPathUtf8(ProxyField::plugin));
      if (!plugin || plugin->is_null()) return false;
      const auto& path = proxyFieldPath(offer.field);
      return pluginReadKeys(jsonValueText(*plugin)).contains(path.last());
    }
    case OfferCondition::valuePresent: {
      const std::string key(offer.arg);
      const Json* v = findAt(p.definition, Path(&key, 1));
      return v && !v->is_null();
    }
  }
  return false;
}

ProxyFieldSet offeredSet(const CustomProxy& p) {
  const std::string type = typeWord(p);
  const ProxyTypeSpec& spec = proxyTypeSpec(type);
  ProxyFieldSet set = spec.options;
  for (const DynamicOffer& offer : dynamicOffers())
    if (offers(p, offer, type)) set.set(fieldIndex(offer.field));
  for (ProxyField f : spec.fields) set.reset(fieldIndex(f));
  return set;
}

QList<ProxyField> listOf(const ProxyFieldSet& set) {
  QList<ProxyField> out;
  for (size_t i = 0; i < kProxyFieldCount; ++i)
    if (set.test(i)) out.append(fieldAt(i));
  return out;
}

QSet<QString> lowered(const OrderedSet<QString>& keys) {
  QSet<QString> out;
  for (const QString& k : keys) out.insert(k.toLower());
  return out;
}

QString entryText(const Json& v) {
  if (!v.is_array()) return jsonValueText(v);
  QString out;
  bool first = true;
  for (const Json& item : v) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += jsonValueText(item);
  }
  return out;
}

// Replaces every value at the path, matching keys case-insensitively at each level.
void maskAt(Json& map, Path path) {
  if (!map.is_object() || path.empty()) return;
  const QString wanted = fromUtf8(path.front()).toLower();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (fromUtf8(it.key()).toLower() != wanted) continue;
    if (path.size() == 1) {
      if (!it->is_null()) *it = "***";
    } else {
      maskAt(*it, path.subspan(1));
    }
  }
}

}  // namespace

bool operator==(const CustomProxy& a, const CustomProxy& b) {
  return a.id == b.id && a.order == b.order && a.emptyOptions == b.emptyOptions &&
         jsonDeepEquals(a.definition, b.definition);
}

size_t CustomProxy::hashOf(const CustomProxy& p, size_t seed) {
  size_t h = hashCombine(seed, hashValue(p.id));
  h = hashCombine(h, jsonDeepHash(p.definition));
  h = hashCombine(h, hashValue(p.order));
  return hashCombine(h, hashValue(p.emptyOptions));
}

CustomProxy CustomProxy::fromDefinition(const Json& definition, std::optional<qint64> id) {
  CustomProxy p;
  p.id = Snowflake::buildId(id);
  p.definition = definition.is_object() ? definition : Json::object();
  return p;
}

QString CustomProxy::toText() const {
  Json masked = definition;
  const bool obfsIsKind = !choicesOf(ProxyField::obfs).isEmpty();
  for (size_t i = 0; i < kProxyFieldCount; ++i) {
    const ProxyField f = fieldAt(i);
    if (!isCredentialField(f)) continue;
    if (f == ProxyField::obfsSecret && obfsIsKind) continue;  // "obfs" names the obfuscation there
    maskAt(masked, fieldPathUtf8(f));
  }
  Json text = toJson(*this);
  text["definition"] = std::move(masked);
  return fromUtf8(text.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString CustomProxy::name() const { return textOrEmpty(topLevel(definition, "name")); }
QString CustomProxy::type() const { return textOrEmpty(topLevel(definition, "type")); }

std::optional<QString> CustomProxy::server() const {
  const Json* v = topLevel(definition, "server");
  if (!v) return std::nullopt;
  return jsonValueText(*v);
}

std::optional<qint64> CustomProxy::port() const {
  const Json* v = topLevel(definition, "port");
  if (!v) return std::nullopt;
  return jsonIntegerOf(*v);
}

const QList<ProxyField>& CustomProxy::fields() const { return proxyTypeSpec(typeWord(*this)).fields; }

QList<ProxyField> CustomProxy::accountKeys() const {
  QList<ProxyField> out;
  for (ProxyField f : fields())
    if (isAccountKey(f)) out.append(f);
  return out;
}

QList<ProxyField> CustomProxy::options() const { return listOf(offeredSet(*this)); }

QList<QString> CustomProxy::searchFields() const {
  QList<QString> out{name(), type()};
  if (auto s = server()) out.append(*s);
  return out;
}

OrderedSet<QString> CustomProxy::requiredKeys() const {
  const auto& keys = proxyTypeSpec(typeWord(*this)).requiredKeys;
  return OrderedSet<QString>(keys.begin(), keys.end());
}

Json CustomProxy::valueOf(ProxyField field) const {
  const Json* v = findAt(definition, fieldPathUtf8(field));
  return v ? *v : Json();
}

Json CustomProxy::valueAt(const QList<QString>& path) const {
  const auto keys = utf8Path(path);
  const Json* v = findAt(definition, keys);
  return v ? *v : Json();
}

const QList<QString>& CustomProxy::choicesOf(ProxyField field) const {
  return fieldChoices(field, typeWord(*this));
}

OrderedSet<QString> CustomProxy::ownedKeysOf(ProxyField field) {
  const auto& path = proxyFieldPath(field);
  OrderedSet<QString> out;
  for (size_t i = 0; i < kProxyFieldCount; ++i) {
    const auto& other = proxyFieldPath(fieldAt(i));
    if (other.size() == path.size() + 1 && other.mid(0, path.size()) == path) out.insert(other.last());
  }
  return out;
}

OrderedMap<QString, QString> CustomProxy::stringMapOf(ProxyField field) const {
  const QSet<QString> owned = lowered(ownedKeysOf(field));
  OrderedMap<QString, QString> out;
  const Json* v = findAt(definition, fieldPathUtf8(field));
  if (!v || !v->is_object()) return out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (it->is_null()) continue;
    const QString key = fromUtf8(it.key());
    if (owned.contains(key.toLower())) continue;
    out.insert(key, entryText(*it));
  }
  return out;
}

QList<QString> CustomProxy::stringsOf(const QList<QString>& path) const {
  const auto keys = utf8Path(path);
  const Json* v = findAt(definition, keys);
  QList<QString> out;
  if (!v) return out;
  if (v->is_array()) {
    for (const Json& item : *v) out.append(jsonValueText(item));
  } else if (v->is_string() && !v->get_ref<const std::string&>().empty()) {
    out.append(fromUtf8(v->get_ref<const std::string&>()));
  }
  return out;
}

CustomProxy CustomProxy::withValue(const QString& key, const Json& value) const {
  return withValueAt({key}, value);
}

CustomProxy CustomProxy::withValueAt(const QList<QString>& path, const Json& value) const {
  if (path.isEmpty()) throw std::invalid_argument("withValueAt: the path must not be empty");
  CustomProxy out = *this;
  const auto keys = utf8Path(path);
  out.definition = writeAt(definition, keys, value);
  return out;
}

CustomProxy CustomProxy::withField(ProxyField field, const Json& value) const {
  const ProxyFieldSet before = offeredSet(*this);
  CustomProxy out = *this;
  out.definition = writeAt(definition, fieldPathUtf8(field), value);
  const ProxyFieldSet dropped = before & ~offeredSet(out);
  for (size_t i = 0; i < kProxyFieldCount; ++i)
    if (dropped.test(i)) out.definition = writeAt(std::move(out.definition), fieldPathUtf8(fieldAt(i)), Json());
  return out;
}

CustomProxy CustomProxy::withEntries(ProxyField field, const OrderedMap<QString, QString>& entries) const {
  const QSet<QString> owned = lowered(ownedKeysOf(field));
  const Json* found = findAt(definition, fieldPathUtf8(field));
  const Json current = (found && found->is_object()) ? *found : Json::object();
  const OrderedMap<QString, QString> shown = stringMapOf(field);
  Json next = Json::object();
  for (auto it = current.begin(); it != current.end(); ++it)
    if (owned.contains(fromUtf8(it.key()).toLower())) next[it.key()] = *it;
  for (const auto& [key, text] : entries) {
    const std::string k = key.toStdString();
    const QString* before = shown.find(key);
    if (before && *before == text && current.contains(k)) {
      next[k] = current[k];
    } else if (field == ProxyField::httpHeaders) {
      next[k] = Json::array({text.toStdString()});
    } else {
      next[k] = text.toStdString();
    }
  }
  return withField(field, next);
}

CustomProxy CustomProxy::withType(const QString& newType) const {
  if (newType == type()) return *this;
  CustomProxy out = withValue(QStringLiteral("type"), Json(newType.toStdString()));
  const QList<ProxyField>& newFields = out.fields();
  const ProxyFieldSet newOptions = offeredSet(out);
  // Two fields can share a path ("obfs"); its value is judged once, by the first of them.
  std::vector<const std::vector<std::string>*> judged;
  for (size_t i = 0; i < kProxyFieldCount; ++i) {
    const ProxyField f = fieldAt(i);
    const auto& path = fieldPathUtf8(f);
    bool seen = false;
    for (const auto* p : judged) seen = seen || *p == path;
    if (seen) continue;
    const Json* v = findAt(out.definition, path);
    if (!v || v->is_null()) continue;
    judged.push_back(&path);
    bool keep = newFields.contains(f) || newOptions.test(i);
    if (keep) {
      const QList<QString>& oldChoices = choicesOf(f);
      const QList<QString>& newChoices = out.choicesOf(f);
      if (oldChoices != newChoices && !(v->is_string() && newChoices.contains(fromUtf8(v->get<std::string>()))))
        keep = false;
    }
    if (!keep) out = out.withField(f, Json());
  }
  for (const auto& [f, value] : proxyTypeSpec(newType.toStdString()).defaults) {
    const Json* v = findAt(out.definition, fieldPathUtf8(f));
    if (!v || v->is_null()) out = out.withField(f, value);
  }
  return out;
}

}  // namespace ov

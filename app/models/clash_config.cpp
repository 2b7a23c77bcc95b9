/*
 * Turns a configuration map into typed lists, with full records for groups, rules and proxies but
 * only the key names for providers and sub-rules. The helpers add their key, and for lists the
 * item's index, to an error on its way up, so one bad item fails the whole read with a path to it.
 */
#include "app/models/clash_config.h"

namespace ov {

OV_RECORD_INSTANTIATE(ClashConfig);

namespace {

QString requiredText(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) throw JsonReadError(QString::fromLatin1(key), QStringLiteral("missing"));
  try {
    return readJsonValue<QString>(*it);
  } catch (const JsonReadError& e) {
    throw e.under(QString::fromLatin1(key));
  }
}

// The list under `key`, each item read by `read`; empty when absent or null.
template <class T, class Read>
QList<T> listOf(const Json& json, const char* key, Read read) {
  QList<T> out;
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return out;
  try {
    // Tested inside the outer try so that this error gets the key as well.
    if (!it->is_array()) throwWrongType("a list", *it);
    out.reserve(qsizetype(it->size()));
    qsizetype i = 0;
    for (const Json& item : *it) {
      try {
        out.append(read(item));
      } catch (const JsonReadError& e) {
        // The index counts from 0: a number as the third rule is reported under "[2]", then under
        // "rules" by the outer catch.
        throw e.under(QStringLiteral("[%1]").arg(i));
      }
      ++i;
    }
  } catch (const JsonReadError& e) {
    throw e.under(QString::fromLatin1(key));
  }
  return out;
}

QList<QString> keysOf(const Json& json, const char* key) {
  QList<QString> out;
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return out;
  if (!it->is_object()) {
    try {
      throwWrongType("an object", *it);
    } catch (const JsonReadError& e) {
      throw e.under(QString::fromLatin1(key));
    }
  }
  // The values are not looked at, so a provider's name is listed whatever its definition holds.
  for (auto entry = it->begin(); entry != it->end(); ++entry) out.append(fromUtf8(entry.key()));
  return out;
}

}  // namespace

Proxy Proxy::fromJson(const Json& json) {
  if (!json.is_object()) throwWrongType("an object", json);
  Proxy p = readRecordFields<Proxy>(json);
  // The field reader has already covered name and type; this second read is what rejects a missing
  // or null one.
  p.name = requiredText(json, "name");
  p.type = requiredText(json, "type");
  return p;
}

QList<QString> Proxy::searchFields() const { return {name, type}; }

ClashConfig ClashConfig::fromJson(const Json& json) {
  if (!json.is_object()) throwWrongType("an object", json);
  ClashConfig c;
  c.proxyGroups = listOf<ProxyGroup>(json, "proxy-groups", [](const Json& j) { return ProxyGroup::fromJson(j); });
  c.rules = listOf<Rule>(json, "rules", [](const Json& j) {
    // Without this test get_ref would throw the JSON library's own error, which listOf does not
    // catch to add the index and key.
    if (!j.is_string()) throwWrongType("a text", j);
    return Rule::parse(fromUtf8(j.get_ref<const std::string&>()));
  });
  c.proxies = listOf<Proxy>(json, "proxies", [](const Json& j) { return Proxy::fromJson(j); });
  c.proxyProviders = keysOf(json, "proxy-providers");
  c.ruleProviders = keysOf(json, "rule-providers");
  c.subRules = keysOf(json, "sub-rules");
  return c;
}

Json ClashConfig::toJson() const { return writeRecordFields(*this); }

}  // namespace ov

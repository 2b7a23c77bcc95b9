#include "app/models/rule_table.h"

#include "app/common/record.h"
#include "app/models/common/text_hash.h"

namespace ov {

namespace {

QString requiredText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) throw JsonReadError(QString::fromLatin1(key), QStringLiteral("missing"));
  if (!it->is_string()) throw JsonReadError(QString::fromLatin1(key), QStringLiteral("expected a text, got %1").arg(jsonTypeName(*it)));
  return fromUtf8(it->get_ref<const std::string&>());
}

}  // namespace

RuleTable RuleTable::fromJson(const Json& json) {
  if (!json.is_object()) throwWrongType("an object", json);
  const auto rules = json.find("rules");
  if (rules == json.end()) throw JsonReadError(QStringLiteral("rules"), QStringLiteral("missing"));
  if (!rules->is_array()) throw JsonReadError(QStringLiteral("rules"), QStringLiteral("expected a list, got %1").arg(jsonTypeName(*rules)));
  QList<qint64> hashes;
  hashes.reserve(qsizetype(rules->size()));
  qsizetype i = 0;
  for (const Json& rule : *rules) {
    try {
      if (!rule.is_object()) throwWrongType("an object", rule);
      hashes.append(hashOf(requiredText(rule, "type"), requiredText(rule, "payload")));
    } catch (const JsonReadError& e) {
      throw e.under(QStringLiteral("[%1]").arg(i)).under(QStringLiteral("rules"));
    }
    ++i;
  }
  return RuleTable(std::move(hashes));
}

qint64 RuleTable::hashOf(QStringView type, QStringView payload) {
  std::uint64_t hash = fnv1a64(type);
  hash *= kFnv1aPrime;  // the separator: a zero unit leaves the xor unchanged
  hash = fnv1a64(payload, hash);
  return qint64(hash);
}

bool RuleTable::holds(qint64 index, QStringView payload, QStringView type) const {
  if (index < 0 || index >= _hashes.size()) return false;
  return _hashes[qsizetype(index)] == hashOf(type, payload);
}

}  // namespace ov

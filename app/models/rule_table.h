#pragma once

#include <QList>
#include <QStringView>

#include "app/common/json.h"

namespace ov {

// The core's active rule list as one hash per rule, in the core's order. A connection names the
// index of the rule that matched it; the rules change with every applied configuration, so the
// index is shown only while the rule at it still has the connection's type and payload.
class RuleTable final {
 public:
  RuleTable() = default;

  // Reads the result of "rule.list": {"rules": [{"type": text, "payload": text}, ...]}.
  // Throws JsonReadError when "rules" is not a list, an element is not an object, or a type or
  // payload is missing or not a text.
  static RuleTable fromJson(const Json& json);

  // FNV-1a 64 over the UTF-16 code units of the type, one separator step (as a zero unit would
  // make), then the payload's units.
  static qint64 hashOf(QStringView type, QStringView payload);

  // True when the rule at `index` has this type and payload.
  bool holds(qint64 index, QStringView payload, QStringView type) const;

  qsizetype size() const { return _hashes.size(); }

 private:
  explicit RuleTable(QList<qint64> hashes) : _hashes(std::move(hashes)) {}
  QList<qint64> _hashes;
};

}  // namespace ov

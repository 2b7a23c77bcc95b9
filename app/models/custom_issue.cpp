#include "app/models/custom_issue.h"

namespace ov {

QString CustomIssue::toText() const {
  return std::visit(
      [](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        const std::string_view record = Kind::recordName();
        // "ReservedNameIssue(name: x)" becomes "CustomIssue.reservedName(name: x)".
        QString constructor = QString::fromUtf8(record.data(), qsizetype(record.size()));
        constructor.chop(int(std::string_view("Issue").size()));
        constructor[0] = constructor[0].toLower();
        return QStringLiteral("CustomIssue.") + constructor + recordText(kind).mid(qsizetype(record.size()));
      },
      _value);
}

size_t CustomIssue::hash(size_t seed) const {
  return std::visit([&](const auto& kind) { return hashCombine(seed + _value.index(), hashValue(kind)); }, _value);
}

}  // namespace ov

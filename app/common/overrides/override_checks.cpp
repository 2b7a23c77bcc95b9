/*
 * Validates a number field's text and returns the message to show, or nothing when it passes.
 */
#include "app/common/overrides/override_checks.h"

namespace ov {

std::optional<QString> overrideNumberIssue(const std::optional<QString>& text, const QString& label, qint64 min,
                                           qint64 max, const AppLocalizations& messages) {
  bool ok = false;
  // Absent or blank text fails to parse, as does a number too large for 64 bits.
  const qint64 value = text.value_or(QString()).trimmed().toLongLong(&ok);
  if (!ok) return messages.numberTip(label);
  if (value < min || value > max) return messages.numberRangeTip(label, QString::number(min), QString::number(max));
  return std::nullopt;
}

}  // namespace ov

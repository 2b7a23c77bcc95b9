#pragma once

// Requirement expressions of module lines ("CORE_VERSION >= 20 && SYSTEM == 'iOS'"), evaluated
// against this device. An expression that cannot be read has no value.

#include <QString>
#include <optional>
#include <variant>

namespace ov {

// A value inside an expression: an integer, a decimal or a text.
using MitmRequirementValue = std::variant<qint64, double, QString>;

struct MitmRequirementEnvironment {
  QString system;    // always empty on this platform
  QString language;  // locale name with "-" between its parts, e.g. "en-US"

  static MitmRequirementEnvironment current();
  // The value of a variable; names are upper case and exact. None for an unknown name.
  std::optional<MitmRequirementValue> valueOf(const QString& name) const;
};

// True, false, or none when the expression is empty or cannot be read.
std::optional<bool> evaluateMitmRequirement(const QString& text, const MitmRequirementEnvironment& environment);

}  // namespace ov

#pragma once

// What a rule row shows besides the rule: its status (colour, validity, message), the texts of
// its two sides and the share of the row its target takes.

#include <QString>

#include <functional>
#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/rule.h"

namespace ov {

// A list's own check of one of its rules: a message, or none when the rule is fine.
using RuleIssueOf = std::function<std::optional<QString>(const Rule&)>;

enum class RuleStatusColor { tertiary, success, warning, error };

struct RuleRowStatus {
  RuleStatusColor color = RuleStatusColor::tertiary;
  bool invalid = false;
  std::optional<QString> message;
  friend bool operator==(const RuleRowStatus&, const RuleRowStatus&) = default;
};

// Custom exits and the built-in targets (any case) are valid; any other target, and every
// SUB-RULE, takes the list's check, and without one it is invalid.
RuleRowStatus ruleRowStatusOf(const Rule& rule, const RuleIssueOf& issueOf);
// What the row's information button tells about an invalid row.
QString ruleRowInvalidText(const Rule& rule, const RuleRowStatus& status, const AppLocalizations& t);
// The second line of the label: the provider for RULE-SET, nothing for MATCH, else the content;
// none when empty.
std::optional<QString> ruleRowPayload(const Rule& rule);
// The right side's text: the sub-rule for a SUB-RULE, else the target; none when empty.
std::optional<QString> ruleRowTarget(const Rule& rule);
// The width of the target area of a row `width` wide whose type text is `typeWidth` wide.
double ruleTargetAreaWidth(double width, double typeWidth);

}  // namespace ov

#pragma once

// The decisions of the rule form: which targets it offers, what is wrong with what the user
// typed, and the rule it gives back.

#include <QList>
#include <QString>

#include <optional>
#include <set>

#include "app/l10n/l10n.h"
#include "app/models/rule.h"

namespace ov {

// A target choice: a built-in target (`exit` off), a named custom exit (`exit` on), or the
// choice of typing a new exit's name (`exit` on, `name` empty).
struct RuleTargetChoice {
  bool exit = false;
  QString name;
  bool isCustomExitChoice() const { return exit && name.isEmpty(); }
  friend bool operator==(const RuleTargetChoice&, const RuleTargetChoice&) = default;
  friend bool operator<(const RuleTargetChoice& a, const RuleTargetChoice& b) {
    return a.exit != b.exit ? a.exit < b.exit : a.name < b.name;
  }
};

struct RuleTargetOptions {
  QList<RuleTargetChoice> options;
  std::set<qsizetype> sectionStarts;  // the first named exit and the custom-exit choice
};

enum class RuleFormField { content, target, exit };

struct RuleFormIssue {
  RuleFormField field;
  QString message;
  friend bool operator==(const RuleFormIssue&, const RuleFormIssue&) = default;
};

// What the user has put in the form.
struct RuleFormInput {
  RuleAction action = RuleAction::DOMAIN;
  QString content;   // as typed
  RuleTargetChoice target;
  QString exitName;  // as typed; read only for the custom-exit choice
  bool noResolve = false;
  bool src = false;
};

// The form's starting target: the rule's, or "DIRECT".
RuleTargetChoice initialRuleTargetOf(const std::optional<Rule>& rule);
RuleFormInput initialRuleFormInputOf(const std::optional<Rule>& rule);
// The built-ins, the named exits (with the current one when it is missing from `exits`), the
// custom-exit choice; a current target that is none of them comes first.
RuleTargetOptions ruleTargetOptionsOf(const QList<QString>& exits, const RuleTargetChoice& current);
// The first problem, in the order the form reports them, or none.
std::optional<RuleFormIssue> ruleFormIssueOf(const RuleFormInput& input, const AppLocalizations& t);
// The rule the form closes with: `rule` (or a new DOMAIN rule) with the input written over its
// type, content, target and switches. The switches are written whatever the type.
Rule ruleFormResultOf(const std::optional<Rule>& rule, const RuleFormInput& input);
// Commas removed: an exit's name is one field of a rule line.
QString withoutCommas(const QString& text);

}  // namespace ov

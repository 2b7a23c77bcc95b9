#pragma once

// One routing rule as the app keeps it, the parser and writer of its Clash rule line, and the
// text codec of the quick rule editor (one "- " item per rule).

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

#include "app/common/record.h"
#include "app/enum/rule.h"

namespace ov {

// A line of a rule-list text whose rule type is not known; `line` is 1-based.
class RuleLineException : public std::runtime_error {
 public:
  explicit RuleLineException(qint64 line);
  qint64 line() const { return _line; }

 private:
  qint64 _line;
};

struct Rule {
  qint64 id = -1;
  std::optional<qint64> profileId;        // absent for global added rules
  RuleAction ruleAction = RuleAction::DOMAIN;
  std::optional<QString> content;         // the payload; absent for RULE-SET and MATCH
  std::optional<QString> ruleTarget;      // absent for SUB-RULE
  std::optional<QString> ruleProvider;    // RULE-SET only
  std::optional<QString> subRule;         // SUB-RULE only
  bool noResolve = false;
  bool src = false;
  std::optional<QString> order;           // fractional order key within its list
  bool customExit = false;                // the target is one of the user's custom exits

  OV_RECORD(Rule, field("id", &Rule::id), field("profileId", "profileId", &Rule::profileId, kNoJson),
            field("ruleAction", &Rule::ruleAction), field("content", &Rule::content),
            field("ruleTarget", &Rule::ruleTarget), field("ruleProvider", &Rule::ruleProvider),
            field("subRule", &Rule::subRule), field("noResolve", &Rule::noResolve), field("src", &Rule::src),
            field("order", &Rule::order), field("customExit", &Rule::customExit))

  // The rule of one Clash rule line; never fails. `id` defaults to a new Snowflake id. An unknown
  // or empty type gives a DOMAIN rule (the blank shape for an empty type field).
  static Rule parse(QStringView line, std::optional<qint64> id = std::nullopt);
  // The blank rule the editor starts from: id -1, DOMAIN, target "DIRECT".
  static Rule init();

  // ruleProvider for RULE-SET, nothing for MATCH, content otherwise.
  std::optional<QString> payload() const;
  // subRule for SUB-RULE, ruleTarget otherwise.
  std::optional<QString> targetPart() const;

  // The Clash rule line: keyword, payload, target part and, for every plain-shaped type, "src" and
  // "no-resolve", joined by ",". Each field stays at the position parse reads it from (an absent
  // payload before a target is an empty field), so parse(rawValue()) gives back this rule
  // whenever its texts are trimmed and hold no comma where one field is read.
  QString rawValue() const;
  std::optional<RulePayloadError> payloadError() const;
  // The rule with an order key before `firstOrder` (the key of its list's first rule), unless it
  // has a non-empty key already.
  Rule autoOrder(const std::optional<QString>& firstOrder) const;
  // The type's keyword and the rule line.
  QList<QString> searchFields() const;
};
OV_RECORD_EXTERN(Rule);

// The Clash keyword of a rule type ("DOMAIN-SUFFIX"); shared, built once.
const QString& ruleKeyword(RuleAction action);
// The rule type of a keyword as written in a rule line (already upper-cased), or none.
std::optional<RuleAction> ruleActionOfKeyword(QStringView keyword);

struct RuleLine {
  qint64 line = 0;  // 1-based line number in the text
  Rule rule;
  friend bool operator==(const RuleLine&, const RuleLine&) = default;
};

// "- " and the rule line, then "\n", per rule. The line is single-quoted when YAML would misread
// it and double-quoted with escapes when it holds a control character, so decodeRuleList gives
// back Rule::parse of every line.
QString encodeRuleList(const QList<Rule>& rules);
// The rules of a rule-list text in text order, reusing the ids of `existing` rules whose line
// reappears (in their list order). Skips blank, "#" and "rules:" header lines; drops trailing
// " #" comments. Throws RuleLineException for the first line whose type keyword is unknown, and
// nothing else for any text.
QList<RuleLine> decodeRuleList(const QString& text, const QList<Rule>& existing);

}  // namespace ov

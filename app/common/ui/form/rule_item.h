#pragma once

// The rows of rule lists: `RuleItem`, a selectable row with the rule's type and payload on the
// left and its target, in the status colour, on the right; `RuleStatusItem`, the switch row
// with which a profile turns a global added rule on or off; and `ruleItemHeight`, the fixed
// extent every rule list gives its rows.

#include <functional>

#include "app/common/form/rule_row.h"
#include "app/models/rule.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

namespace tavik {
class Measure;
}

namespace ov {

class RuleItem final : public tk::StatelessWidget {
 public:
  RuleItem(bool selected, bool selectionMode, Rule rule, std::function<void()> onToggleSelected,
           std::function<void(const Rule&)> onEdit, RuleIssueOf issueOf = nullptr, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), selected(selected), selectionMode(selectionMode), rule(std::move(rule)),
        onToggleSelected(std::move(onToggleSelected)), onEdit(std::move(onEdit)), issueOf(std::move(issueOf)) {}
  bool selected;
  bool selectionMode;
  Rule rule;
  std::function<void()> onToggleSelected;
  std::function<void(const Rule&)> onEdit;
  RuleIssueOf issueOf;  // the list's own check; only the custom profile's rules have one
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kGap = 16;  // between the label and the target area
};

// The type (line 1) and payload (line 2, when there is one) of a rule, in monospace.
class _RuleItemLabel final : public tk::StatelessWidget {
 public:
  _RuleItemLabel(Rule rule, tk::TextStyle style) : rule(std::move(rule)), style(std::move(style)) {}
  Rule rule;
  tk::TextStyle style;  // of line 1
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class RuleStatusItem final : public tk::StatelessWidget {
 public:
  RuleStatusItem(bool enabled, Rule rule, std::function<void(bool)> onChanged, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), enabled(enabled), rule(std::move(rule)), onChanged(std::move(onChanged)) {}
  bool enabled;
  Rule rule;
  std::function<void(bool)> onChanged;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A title line and a subtitle line of the regular list text scale plus 14, with no minimum.
double ruleItemHeight(tavik::Measure& measure);

// The monospace family of rule texts.
inline constexpr const char* kRuleMonospaceFamily = "JetBrains Mono";

}  // namespace ov

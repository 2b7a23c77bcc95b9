#pragma once

// The form in which the user adds or edits one added rule: its type, content and target (a
// built-in, a custom exit already in use, or a new exit typed here) and, for types that take
// them, the two parameter switches. It closes with the finished rule.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/form/rule_form_logic.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

class RuleForm final : public tk::StatefulWidget {
 public:
  RuleForm(std::optional<Rule> rule, QList<QString> exits, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), rule(std::move(rule)), exits(std::move(exits)) {}
  std::optional<Rule> rule;  // none: adding
  QList<QString> exits;      // the custom exits the caller's rules use (customExitsOf)
  std::unique_ptr<tk::StateBase> createState() const override;
};

class RuleFormState final : public tk::State<RuleForm> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  RuleFormInput input() const;
  bool submitted() const { return _submitted; }
  void selectAction(RuleAction action);
  void selectTarget(const RuleTargetChoice& target);
  void setNoResolve(bool on);
  void setSrc(bool on);
  // Closes with the rule when nothing is wrong; otherwise shows what is, from now on as it changes.
  void handleSubmit();
  tk::TextEditingController& contentController() { return _content; }
  tk::TextEditingController& exitController() { return _exit; }

 private:
  void handleChanged();
  RuleFormInput _in;  // the choices; the texts live in the controllers
  tk::TextEditingController _content;
  tk::TextEditingController _exit;
  tk::FocusNode _exitFocus{QStringLiteral("RuleFormExit")};
  bool _submitted = false;
};

}  // namespace ov

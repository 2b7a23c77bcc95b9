#pragma once

// The editor of one rule of a custom profile, the content of a nested form sheet that seeds the
// rule state (`ruleProvider`) and names the profile. Every edit goes to the rule state at once;
// the profile's rules change only on save or delete.

#include <QString>

#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/models/rule.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ProviderContainer;

// The message that blocks saving the rule, in the context's language; none when it may be saved.
std::optional<QString> _ruleSaveError(tk::BuildContext& context, const Rule& rule);

// Checks the rule held by the rule state of `container` and stores it in the profile's rules (a
// new rule gets an id and goes first); returns the blocking message, none once stored.
std::optional<QString> _handleSaveRule(tk::BuildContext& context, ProviderContainer& container, qint64 profileId);

class _AddOrEditRuleView final : public tk::StatefulWidget {
 public:
  explicit _AddOrEditRuleView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr int kContentMaxLength = 1024;
};

class _AddOrEditRuleViewState final : public tk::State<_AddOrEditRuleView> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  Rule rule() const;
  void selectAction(RuleAction action);
  // The text as typed, unchanged (an emptied field holds empty text).
  void setContent(const QString& text);
  void selectRuleSet(const QString& name);
  void selectTarget(const QString& name);
  void setNoResolve(bool on);
  void setSrc(bool on);
  // Shows the blocking message and stays, or stores the rule and closes the sheet.
  tk::Future<tk::Unit> handleSave();
  // Asks first; deletes the stored rule and closes the sheet.
  void handleDelete();
  void openActionChoice();
  void openRuleSetChoice();
  void openTargetChoice();
  tk::TextEditingController& contentController() { return _content; }

 private:
  ProviderContainer& container() const;
  qint64 profileId() const;
  void edit(const std::function<Rule(Rule)>& change);
  template <class V>
  void setField(V Rule::*field, V value) {
    edit([field, value](Rule r) {
      r.*field = value;
      return r;
    });
  }

  tk::TextEditingController _content;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// Opens the editor for the profile, on `rule` or on a new rule; completes when the sheet closes.
tk::Future<tk::RouteResult> showCustomRuleEditor(tk::BuildContext& context, qint64 profileId, std::optional<Rule> rule);

}  // namespace ov

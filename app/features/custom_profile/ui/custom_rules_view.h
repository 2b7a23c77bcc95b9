#pragma once

// The rules of one custom profile: a list editor page over the profile's rule copy with search,
// selection, reordering, adding and editing in the rule editor, per-row copy and delete, quick
// edit of the whole list as text and the ready-made rules.

#include <QSet>

#include <vector>

#include "app/common/ui/form/quick_edit.h"
#include "app/models/rule.h"
#include "app/providers/copy_edits.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

namespace ov {

class CustomRulesView final : public tk::StatefulWidget {
 public:
  explicit CustomRulesView(qint64 profileId, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CustomRulesViewState final : public tk::State<CustomRulesView> {
 public:
  void dispose() override { _guard.close(); }
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The rule editor on `rule`, or on a new rule.
  void handleAddOrUpdate(std::optional<Rule> rule);
  void handleReorder(int from, int to);
  // The whole list as text; nothing before the rules have loaded.
  void handleQuickEdit();
  // What leaving the quick edit with changed text runs: it fails with the first bad line's
  // message, else the profile's rules become those of the text. None before the rules load.
  std::optional<QuickEditApply> quickEditApply();
  void handleQuickActions();
  void handleDelete(const QSet<qint64>& ids);
  // A copy of each rule with one of `ids` right after it.
  void handleDuplicate(const QSet<qint64>& ids);
  // Asks first; deletes the rule only when confirmed while the page is still shown.
  void handleConfirmDelete(const Rule& rule);
  std::vector<tavik::PopupMenuItem> menuItems(const Rule& rule);

 private:
  RuleListEdits rules() const;
  quint64 _dataRevision = 0;  // raised by every change of the profile's data
  tavik::ViewGuard _guard{this};
};

}  // namespace ov

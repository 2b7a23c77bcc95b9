#pragma once

// The global added rules: listed in their order, searched, added through the rule form or the
// presets, edited, reordered (without a search), selected and deleted. Every change goes to the
// global rules' copy, which shows it at once and writes the database behind. While rules are
// selected, back clears the selection and the page stays.

#include <QSet>

#include "app/common/list_search.h"
#include "app/common/search.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/state_scope.h"
#include "app/features/added_rules/added_rules_selection.h"
#include "app/models/rule.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class AddedRulesView final : public tk::StatefulWidget {
 public:
  explicit AddedRulesView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class AddedRulesViewState final : public tk::State<AddedRulesView> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The selected ids of rules still listed (visible or hidden by the search).
  QSet<qint64> selection() const;
  void handleSearch(const QString& text);
  void handleSelected(qint64 ruleId);
  void handleSelectAll();
  // Asks first; only the visible selected rules go, the hidden ones stay selected.
  void handleDelete();
  // The form for a new rule (none) or for `rule`; a dismissed form changes nothing.
  void handleAddOrUpdate(std::optional<Rule> rule);
  void handleQuickActions();

 private:
  QList<Rule> _rules;        // all global rules, as the last build read them
  VisibleRules _visible;     // those the search lets through
  ListSearch<Rule> _search;  // their texts, joined once per list
  SearchQuery _query;
  AppBarSearchStateRef _searchBar;  // one for the page's life: the scaffold tells searches apart by identity
  QSet<qint64> _selection;
  tk::ScrollControllerRef _scrollController;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov

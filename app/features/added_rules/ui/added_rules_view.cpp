#include "app/features/added_rules/ui/added_rules_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/state_scope.h"
#include "app/features/added_rules/added_rules_selection.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/rule_form.h"
#include "app/common/ui/form/rule_item.h"
#include "app/common/ui/form/rule_preset_sheet.h"
#include "app/common/ui/form/selectable_list_page.h"
#include "app/models/custom_profile_data.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/copy_edits.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

using tk::WidgetRef;

namespace {

RuleListEdits globalRulesOf(const tk::BuildContext& context) { return RuleListEdits::global(StateScope::containerOf(context)); }

}  // namespace

std::unique_ptr<tk::StateBase> AddedRulesView::createState() const { return std::make_unique<AddedRulesViewState>(); }

void AddedRulesViewState::initState() {
  _scrollController = std::make_shared<tk::ScrollController>();
  _searchBar = std::make_shared<AppBarSearchState>(_guard.bind([this](const QString& text) { handleSearch(text); }));
}

void AddedRulesViewState::dispose() {
  _search.drop();
  _guard.close();
  _scrollController.reset();
}

QSet<qint64> AddedRulesViewState::selection() const {
  return visibleSelectedRules(_selection, VisibleRules{_rules, std::nullopt});
}

void AddedRulesViewState::handleSearch(const QString& text) {
  const SearchQuery q(text);
  if (!(q == _query)) setState([&] { _query = q; });
}

void AddedRulesViewState::handleSelected(qint64 ruleId) {
  setState([&] {
    if (!_selection.remove(ruleId)) _selection.insert(ruleId);
  });
}

void AddedRulesViewState::handleSelectAll() {
  setState([&] { _selection = selectAllAddedRules(_selection, _visible); });
}

void AddedRulesViewState::handleDelete() {
  if (visibleSelectedRules(_selection, _visible).isEmpty()) return;
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.title = t.tip();
  options.destructive = true;
  options.confirmText = t.delete_();
  _guard.then(dialogs().showMessage(t.deleteMultipTip(t.rule()), options), [this](const std::optional<bool>& ok) {
    if (ok != true) return;
    // The visible rules at confirmation: the list may have changed while the question was open.
    const QSet<qint64> gone = visibleSelectedRules(_selection, _visible);
    if (gone.isEmpty()) return;
    globalRulesOf(context()).deleteAll(QList<qint64>(gone.begin(), gone.end()));
    setState([&] { _selection.subtract(gone); });
  });
}

void AddedRulesViewState::handleAddOrUpdate(std::optional<Rule> rule) {
  const QList<QString> exits = customExitsOf(_rules).items();
  _guard.then(tavik::showFormSheet(context(), [rule, exits](tk::BuildContext&) -> WidgetRef { return tk::make<RuleForm>(rule, exits); }),
              [this](const tk::RouteResult& r) {
                if (const Rule* done = std::any_cast<Rule>(&r))
                  globalRulesOf(context()).put(*done);
              });
}

void AddedRulesViewState::handleQuickActions() {
  auto add = _guard.bind([this](QList<Rule> rules) {
    if (rules.isEmpty()) return;
    globalRulesOf(context()).putAll(std::move(rules));
  });
  showNestedSheet<bool>(context(), [add](tk::BuildContext&) -> WidgetRef { return tk::make<RulePresetSheet>(add); });
}

WidgetRef AddedRulesViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const std::optional<QList<Rule>> loaded = _watches.watch(context, globalRulesProvider);
  _rules = loaded.value_or(QList<Rule>{});
  _visible = visibleAddedRules(_rules, _query, _search);
  const VisibleRules visible = _visible;
  const QSet<qint64> selected = selection();
  const bool selecting = !selected.isEmpty();

  SelectableListPage page;
  page.title = t.addedRules();
  page.loading = !loaded.has_value();
  page.searching = !_query.isEmpty();
  page.count = int(visible.size());
  page.item = [this, visible, selected, selecting](int i) -> WidgetRef {
    const Rule& rule = visible[i];
    const qint64 ruleId = rule.id;
    return tk::make<RuleItem>(selected.contains(ruleId), selecting, rule, _guard.bind([this, ruleId] { handleSelected(ruleId); }),
                              _guard.bind([this](const Rule& r) { handleAddOrUpdate(r); }));
  };
  page.idOf = [visible](int i) { return visible[i].id; };
  page.onReorder = [edits = globalRulesOf(context)](int from, int to) { edits.order(from, to); };
  page.itemExtent = ruleItemHeight(tavik::MeasureScope::of(context));
  page.controller = _scrollController;
  auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::rules));
  empty->title = t.nullTip(t.rule());
  page.empty = empty;
  page.search = _searchBar;
  page.selecting = selecting;
  if (!visibleSelectedRules(_selection, _visible).isEmpty()) page.onDelete = [this] { handleDelete(); };
  page.onSelectAll = [this] { handleSelectAll(); };
  page.onClearSelection = [this, token = _guard.token()] {
    if (token) setState([&] { _selection.clear(); });
  };
  page.actions.push_back(ListEditorAddAction{[this] { handleAddOrUpdate(std::nullopt); }, {}, {}}.button(context));
  tavik::IconButtonData quick;
  quick.glyph = pencilGlyph();
  quick.tooltip = t.quickActions();
  quick.onPressed = tavik::ActionRef([this] { handleQuickActions(); });
  page.actions.push_back(quick);
  return page.build(context);
}

}  // namespace ov

/*
 * Shows one profile's rules in a list editor page and turns its actions into edits of the stored
 * list. The build hands the page its callbacks, and rows come from watching
 * `profileRulesProvider`, so handlers write through RuleListEdits and do not touch the page.
 * Adding and editing a rule go to the rule editor sheet, which stores the rule by itself. Quick
 * edit and duplicating work from the loaded list and do nothing while it is absent.
 */
#include "app/features/custom_profile/ui/custom_rules_view.h"

#include "app/common/exception.h"
#include "app/common/snowflake.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/custom_rules_logic.h"
#include "app/features/custom_profile/ui/custom_rule_editor.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/list_editor_page.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/common/ui/form/rule_item.h"
#include "app/common/ui/form/rule_preset_sheet.h"
#include "app/l10n/locale.h"
#include "app/models/rule_search_text.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/copy_edits.h"
#include "app/tavik_ui/measure/measure.h"

namespace ov {

using tk::WidgetRef;

std::unique_ptr<tk::StateBase> CustomRulesView::createState() const { return std::make_unique<CustomRulesViewState>(); }

// Made anew on each call, so it goes with the profile id the widget has at that moment.
RuleListEdits CustomRulesViewState::rules() const {
  return RuleListEdits::ofProfile(StateScope::containerOf(context()), widget().profileId);
}

void CustomRulesViewState::handleAddOrUpdate(std::optional<Rule> rule) {
  showCustomRuleEditor(context(), widget().profileId, std::move(rule));
}

void CustomRulesViewState::handleReorder(int from, int to) {
  // A row dropped where it was picked up causes no write.
  if (from == to) return;
  rules().order(from, to);
}

// Gives nothing while the rules are not loaded, as the text could not be compared with a current
// list; handleQuickEdit then opens no editor.
std::optional<QuickEditApply> CustomRulesViewState::quickEditApply() {
  const std::optional<QList<Rule>> current = rules().loaded();
  if (!current) return std::nullopt;
  ProviderContainer* container = &StateScope::containerOf(context());
  // Holds the container and the profile id instead of `this`, so the text can be applied after
  // this state has gone, as long as the container lives. `current` is the list as it was when the
  // editor opened.
  return [container, profileId = widget().profileId, current = *current](QString text) -> QCoro::Task<void> {
    CustomRulesTextResult result = customRulesFromText(text, current, currentAppLocalizations());
    // Thrown before setAll, so a text with an error changes no rule at all.
    if (result.error) throw MessageException(*result.error);
    RuleListEdits::ofProfile(*container, profileId).setAll(std::move(result.rules));
    // QCoro tasks start at once and nothing above suspends, so the captures are read before the
    // call returns. A co_await added earlier would need them copied into locals first, since the
    // lambda may be gone on resumption.
    co_return;
  };
}

void CustomRulesViewState::handleQuickEdit() {
  std::optional<QuickEditApply> apply = quickEditApply();
  if (!apply) return;
  const AppLocalizations t = AppLocalizations::of(context());
  // quickEditApply has just found the list loaded, so the empty list is only a formal fallback.
  showQuickEdit(context(), *apply, encodeRuleList(rules().loaded().value_or(QList<Rule>{})), t.rule(), t.ruleListInvalid(), Language::yaml,
                EditorSchema::rules);
}

void CustomRulesViewState::handleQuickActions() {
  auto add = _guard.bind([this](QList<Rule> chosen) {
    // Closing the presets without choosing one writes nothing.
    if (chosen.isEmpty()) return;
    rules().putAll(std::move(chosen));
  });
  showNestedSheet<bool>(context(), [add](tk::BuildContext&) -> WidgetRef { return tk::make<RulePresetSheet>(add); });
}

void CustomRulesViewState::handleDelete(const QSet<qint64>& ids) {
  if (ids.isEmpty()) return;
  // The set has no fixed order, which does not matter here: the ids only say which rules go.
  rules().deleteAll(QList<qint64>(ids.begin(), ids.end()));
}

void CustomRulesViewState::handleDuplicate(const QSet<qint64>& ids) {
  const RuleListEdits edits = rules();
  const std::optional<QList<Rule>> current = edits.loaded();
  if (!current) return;
  // Each copy needs an id of its own because the list page tells rows apart by id. With no
  // matching rule the result is empty and nothing is written.
  const QHash<qint64, Rule> copies = duplicatedCustomRules(*current, ids, [] { return Snowflake::buildId(); });
  if (!copies.isEmpty()) edits.insertAfterEach(copies);
}

void CustomRulesViewState::handleConfirmDelete(const Rule& rule) {
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.destructive = true;
  options.confirmText = t.delete_();
  // Keeps only the id, so the answer applies to that rule even if the list was reordered while the
  // question was open.
  _guard.then(dialogs().showMessage(t.deleteTip(t.rule()), options), [this, id = rule.id](const std::optional<bool>& ok) {
    if (ok == true) handleDelete({id});
  });
}

std::vector<tavik::PopupMenuItem> CustomRulesViewState::menuItems(const Rule& rule) {
  const AppLocalizations t = AppLocalizations::of(context());
  tavik::PopupMenuItem copy;
  copy.label = t.copy();
  copy.glyph = DashboardGlyphs::copy();
  // Copies just the rule whose menu was opened, whatever else is selected; the same handler also
  // takes larger sets.
  copy.onTap = _guard.bind([this, id = rule.id] { handleDuplicate({id}); });
  tavik::PopupMenuItem del;
  del.label = t.delete_();
  del.glyph = trashGlyph();
  del.destructive = true;
  del.onTap = _guard.bind([this, rule] { handleConfirmDelete(rule); });
  return {copy, del};
}

WidgetRef CustomRulesViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const qint64 profileId = widget().profileId;
  auto itemsOf = [profileId](StateWatches& watches, tk::BuildContext& c) {
    return watches.watch(c, profileRulesProvider(profileId));
  };
  auto row = [this, profileId](tk::BuildContext& c, StateWatches& watches, const Rule& rule, int, bool selectionMode,
                               bool selected, std::function<void()> toggle) -> WidgetRef {
    const std::optional<CustomProfileData> data = watches.watch(c, customProfileDataProvider(profileId));
    // Takes the profile's data by value, so a row goes on judging its rule by the data it was
    // built with until it is built again.
    RuleIssueOf issueOf = [data, t = AppLocalizations::of(c)](const Rule& r) { return customRuleIssueText(r, data, t); };
    return tk::make<RuleItem>(selected, selectionMode, rule, std::move(toggle),
                              _guard.bind([this](const Rule& r) { handleAddOrUpdate(r); }), std::move(issueOf));
  };
  auto page = tk::make<ListEditorPage<Rule, qint64>>(t.rule(), itemsOf, row, [](const Rule& r) { return r.id; });
  // The rows' issue marks read the profile's data: each new value of it builds them anew.
  page->rowsRevisionOf = [this, profileId](StateWatches& watches, tk::BuildContext& c) {
    watches.listen(c, customProfileDataProvider(profileId), [this](const auto&, const auto&) { ++_dataRevision; });
    // The value is ignored: the watch makes the page ask again when the data changes, and the
    // count raised by the listener, say from 3 to 4, then tells it that its rows are out of date.
    watches.watch(c, customProfileDataProvider(profileId));
    return _dataRevision;
  };
  page->onReorder = _guard.bind([this](int from, int to) { handleReorder(from, to); });
  page->onAdd = _guard.bind([this] { handleAddOrUpdate(std::nullopt); });
  page->onQuickEdit = _guard.bind([this] { handleQuickEdit(); });
  tavik::PopupMenuItem quick;
  quick.label = t.quickActions();
  quick.onTap = _guard.bind([this] { handleQuickActions(); });
  page->addMenuItems = {quick};
  page->emptyText = t.ruleEmpty();
  // One height serves all rows, so a change to the layout of RuleItem has to be matched in
  // ruleItemHeight.
  page->itemExtent = ruleItemHeight(tavik::MeasureScope::of(context));
  page->onDelete = _guard.bind([this](const QSet<qint64>& ids) { handleDelete(ids); });
  page->appendSearchText = [](const Rule& r, QString& out) { appendRuleSearchText(out, r); };
  page->menuItemsOf = [this](const Rule& r) { return menuItems(r); };
  return page;
}

}  // namespace ov

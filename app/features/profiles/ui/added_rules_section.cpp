/*
 * Shows a profile's added rules as a list that can be reordered and multi-selected, and a page
 * that switches global added rules on or off for that profile. The first list gets its rules
 * through the widget and does not alter them: form results, drags and deletes call the functions
 * of profile_extension_edits, and the next list shown is the one passed in again. Selected ids are
 * kept in the state and filtered against the current rules when read. The global page watches its
 * providers itself and adds a search query.
 */
#include "app/features/profiles/ui/added_rules_section.h"

#include "app/common/search.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/rule_form.h"
#include "app/common/ui/form/rule_item.h"
#include "app/common/ui/form/rule_preset_sheet.h"
#include "app/features/profiles/exit_targets.h"
#include "app/features/profiles/profile_extension_edits.h"
#include "app/features/profiles/ui/exits_section.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/models/custom_profile_data.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// What a rule is found by in a search of the global rules page.
SearchTexts ruleSearchTexts(const Rule& rule) {
  SearchTexts texts;
  for (const QString& f : rule.searchFields()) texts.append(f);
  return texts;
}

WidgetRef headerButton(const Glyph& glyph, const QString& tooltip, std::function<void()> onPressed) {
  auto button = tk::make<tavik::IconButton>(std::move(onPressed), tk::make<tavik::GlyphIcon>(glyph));
  static_cast<tavik::IconButton&>(*button).tooltip = tooltip;
  return button;
}

// The entry to the global rules page: the count of rules that apply of all, then a chevron.
WidgetRef globalRulesEntry(tk::BuildContext& context, qint64 profileId, const QList<Rule>& globalRules,
                           const QList<qint64>& disabledIds) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto global = ListItem::open(tk::make<tk::Text>(t.controlGlobalAddedRules()), tk::make<EditGlobalAddedRules>(profileId));
  // Without global rules the entry stays bare, with neither count nor chevron. With five rules of
  // which three apply it reads "3/5".
  if (!globalRules.isEmpty()) {
    auto count = tk::make<tk::Text>(
        QStringLiteral("%1/%2").arg(applyingGlobalRules(globalRules, disabledIds).size()).arg(globalRules.size()),
        tavik::BuildContextExtension::listSubtitleStyle(context));
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{count, tk::make<tk::SizedBox>(4.0, std::nullopt),
                                                        tk::make<tavik::GlyphIcon>(forwardChevronGlyph())});
    // Keeps the row as narrow as its content; by default it would claim the whole width offered to
    // it.
    row->mainAxisSize = tk::MainAxisSize::min;
    global->trailing = row;
  }
  return global;
}

}  // namespace

std::unique_ptr<tk::StateBase> AddedRulesContent::createState() const { return std::make_unique<AddedRulesContentState>(); }

// `_selection` may still hold ids of rules that have since gone, so readers go through this
// intersection. With ids 3 and 7 selected and rules 3 and 5 present the result is 3 alone, and a
// vanished rule cannot hold the list in selection mode.
QSet<qint64> AddedRulesContentState::selection() const {
  QSet<qint64> out;
  for (const Rule& r : widget().rules)
    if (_selection.contains(r.id)) out.insert(r.id);
  return out;
}

void AddedRulesContentState::toggleSelected(qint64 ruleId) {
  setState([&] {
    // remove() reports whether the id was there, so one lookup decides: an id that was present is
    // now out, an absent one is inserted.
    if (!_selection.remove(ruleId)) _selection.insert(ruleId);
  });
}

void AddedRulesContentState::selectAll() {
  QSet<qint64> all;
  for (const Rule& r : widget().rules) all.insert(r.id);
  // Acts as a toggle: when all current rules are selected it clears them. Comparing the filtered
  // selection matters, because with rules 1, 2, 3 and a stale id 9 the raw set would never equal
  // `all`, and the second press would not clear.
  setState([&] { _selection = selection() == all ? QSet<qint64>{} : all; });
}

void AddedRulesContentState::deleteSelected() {
  // Fixed before the question is asked, so confirming deletes the rules chosen at that time, even
  // if the list changes while the dialog is open.
  const QSet<qint64> chosen = selection();
  if (chosen.isEmpty()) return;
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.title = t.tip();
  options.destructive = true;
  options.confirmText = t.delete_();
  // Captured along with the choice, so that the delete goes to the profile the question was about.
  const qint64 id = widget().profileId;
  _guard.then(dialogs().showMessage(t.deleteMultipTip(t.rule()), options), [this, chosen, id](const std::optional<bool>& ok) {
    // The answer is optional: both a refusal and a dialog closed without an answer leave the rules
    // and the selection as they are.
    if (ok != true) return;
    deleteProfileRules(StateScope::containerOf(context()), id, chosen);
    // An empty selection also ends selection mode, which build() derives from it.
    setState([&] { _selection.clear(); });
  });
}

// Serves both adding and editing: no rule opens the form for a new one, a given rule is edited,
// and the result goes through the same put.
void AddedRulesContentState::addOrUpdate(std::optional<Rule> rule) {
  const qint64 id = widget().profileId;
  // This joined list only gathers the custom exits offered in the form, so exits named by global
  // rules can be chosen too; it is not stored.
  QList<Rule> all = widget().rules;
  all.append(widget().globalRules);
  const QList<QString> exits = customExitsOf(all).items();
  _guard.then(tavik::showFormSheet(context(), [rule, exits](tk::BuildContext&) -> WidgetRef { return tk::make<RuleForm>(rule, exits); }),
              [container = &StateScope::containerOf(context()), id](const tk::RouteResult& r) {
                // The pointer form of any_cast yields null instead of throwing when the result is
                // empty or of another type, so a form closed without a rule writes nothing.
                if (const Rule* done = std::any_cast<Rule>(&r)) putProfileRule(*container, id, *done);
              });
}

void AddedRulesContentState::quickActions() {
  const qint64 id = widget().profileId;
  showNestedSheet<bool>(context(), [id](tk::BuildContext& sheet) -> WidgetRef {
    // The presets come back as one list and are stored with a single putAll, not rule by rule. The
    // container is looked up from the sheet's own context.
    return tk::make<RulePresetSheet>(
        [container = &StateScope::containerOf(sheet), id](QList<Rule> rules) { putProfileRules(*container, id, std::move(rules)); });
  });
}

WidgetRef AddedRulesContentState::build(tk::BuildContext& context) {
  const AddedRulesContent& w = widget();
  const AppLocalizations t = AppLocalizations::of(context);
  const QList<Rule> rules = w.rules;
  const QSet<qint64> selected = selection();
  // Derived on each build and not stored, so unselecting the last rule brings the normal header
  // buttons back.
  const bool selectionMode = !selected.isEmpty();

  auto header = tk::make<tavik::ListHeader>(t.addedRules());
  header->subtitle = t.addedRulesAfterScript();
  std::vector<WidgetRef> buttons;
  // The header swaps its buttons: delete and select all while rules are selected, otherwise
  // presets and add.
  if (selectionMode) {
    buttons = {headerButton(trashGlyph(), t.delete_(), [this] { deleteSelected(); }),
               headerButton(selectAllGlyph(), t.selectAll(), [this] { selectAll(); })};
  } else {
    buttons = {headerButton(pencilGlyph(), t.quickActions(), [this] { quickActions(); }),
               headerButton(addGlyph(), t.add(), [this] { addOrUpdate(std::nullopt); })};
  }
  auto trailingButtons = tk::make<tk::Row>(std::move(buttons));
  trailingButtons->mainAxisSize = tk::MainAxisSize::min;
  header->trailing = trailingButtons;
  auto top = tk::make<tk::Column>(std::vector<WidgetRef>{w.leading, header});
  top->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

  std::vector<WidgetRef> after;
  // The gap separates the rules from the group below, so an empty list does without it.
  if (!rules.isEmpty()) after.push_back(tk::make<tavik::ListSectionGap>());
  after.push_back(tavik::generateGroup({globalRulesEntry(context, w.profileId, w.globalRules, w.disabledIds)}));
  after.push_back(tk::make<ExitsSection>(w.profileId, false));
  after.push_back(w.trailing);
  auto bottom = tk::make<tk::Column>(std::move(after));
  bottom->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

  const int count = int(rules.size());
  // The builder captures its rules, selection and count by value, all from the same build, so an
  // index below `count` is always valid in `rules` even after the widget has received a new list.
  // Copying is cheap because QList and QSet share their data until written to.
  auto row = [this, rules, selected, selectionMode, count](tk::BuildContext&, int i) -> WidgetRef {
    const Rule& rule = rules[i];
    const qint64 ruleId = rule.id;
    // The tap handler holds the rule's id and not its index, since a move changes the index.
    WidgetRef item = tk::make<RuleItem>(selected.contains(ruleId), selectionMode, rule, [this, ruleId] { toggleSelected(ruleId); },
                                        [this](const Rule& r) { addOrUpdate(r); });
    item = tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i, count), item);
    // Keyed by rule id, so a row keeps its identity when a move gives it another index.
    return tk::make<tk::ReorderDragStartListener>(i, item, true, tk::valueKey(ruleId));
  };
  const qint64 id = w.profileId;
  auto list = tk::make<tavik::SliverTavikReorderableList>(count, row, [container = &StateScope::containerOf(context), id](int from, int to) {
    // The indices are handed on unchanged and so share the meaning of moveProfileRule: in A, B, C,
    // D, dragging A to just after C is from 0 to 2.
    moveProfileRule(*container, id, from, to);
  });
  // One height for every row lets the list work out positions by multiplying instead of measuring
  // each rule, so rows of differing height would not fit here.
  list->itemExtent = ruleItemHeight(tavik::MeasureScope::of(context));
  list->proxyDecorator = [](WidgetRef child, int, tk::AnimationRef<double> lift) {
    return tavik::commonProxyDecorator(std::move(child), std::move(lift));
  };
  list->autoScrollVelocityFactor = 50;
  const tk::EdgeInsets page = tavik::ListInsets::of(context).page();
  // Only the side insets are used here; the same sides go to the header and the bottom part, which
  // keeps their edges in line with the rows.
  list->itemPadding = tk::EdgeInsets{page.left, 0, page.right, 0};
  // The section's header, the rules and what follows them, as slivers of one scroll view.
  auto slivers = tk::reorderableListSlivers(tk::EdgeInsets{page.left, 0, page.right, 0}, top, list, bottom);
  // The always-scrollable physics let the page be dragged even when its content is shorter than
  // the view.
  auto view = tk::make<tk::Scrollable>(
      [slivers = std::move(slivers)](tk::BuildContext&, tk::ScrollPosition& p) -> WidgetRef {
        return tk::make<tk::Viewport>(&p, slivers);
      },
      nullptr, std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr));
  // While rules are selected, back clears the selection and the page stays. Always placed, so
  // the list keeps its state when the selection comes and goes.
  tavik::PopGuard::Handler clear;
  // With nothing selected the handler stays empty and the guard is still placed around the list.
  if (selectionMode)
    clear = tavik::PopGuard::staying([this, token = _guard.token()] {
      // The token is tested first because the handler may be called once this state is gone, when
      // setState must not run.
      if (token) setState([&] { _selection.clear(); });
    });
  return tk::make<tavik::PopGuard>(view, std::move(clear));
}

namespace {

// Each build reads both providers, filters the rules by the query and makes the rows anew. A
// switch only writes through setGlobalRuleApplies; its new position comes from the disabled ids
// that the provider then reports.
class EditGlobalAddedRulesState final : public tk::State<EditGlobalAddedRules> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const AppLocalizations t = AppLocalizations::of(context);
    const std::optional<QList<Rule>> global = _watches.watch(context, globalRulesProvider);
    const std::optional<QList<qint64>> disabled = _watches.watch(context, profileDisabledRuleIdsProvider(id));
    // A provider without a value yet counts as an empty list for the rows; the optionals
    // themselves are kept, because the status below must tell "no value" from "no rules".
    const QList<qint64> off = disabled.value_or(QList<qint64>{});
    const QList<Rule> all = global.value_or(QList<Rule>{});
    QList<Rule> rules;
    for (const Rule& r : whereMatches(all, _query, ruleSearchTexts)) rules.append(r);

    const double rowHeight = ruleItemHeight(tavik::MeasureScope::of(context));
    std::vector<WidgetRef> rows;
    for (const Rule& rule : rules) {
      // The switch shows the opposite of the stored list: on means that the rule's id is not among
      // the disabled ones.
      auto row = tk::make<RuleStatusItem>(!off.contains(rule.id), rule, [container = &StateScope::containerOf(context), id, ruleId = rule.id](bool on) {
        setGlobalRuleApplies(*container, id, ruleId, on);
      });
      rows.push_back(tk::make<tk::SizedBox>(std::nullopt, rowHeight, row));
    }
    std::vector<WidgetRef> sections;
    // The link to the page of all added rules needs an opener to be set, and it gives way to the
    // results while a search is on.
    if (const auto& page = screenOpeners().addedRulesPage; page && _query.isEmpty())
      sections.push_back(tavik::generateSection({ListItem::open(tk::make<tk::Text>(t.goToConfigureAddedRules()), page())},
                                                {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt}));
    // The rules form the top section only when the link above was left out, so this has to be
    // evaluated after the link's push.
    sections.push_back(tavik::generateSection(
        rows, {.atTop = sections.empty(), .footer = std::nullopt, .last = true, .title = std::nullopt}));
    auto column = tk::make<tk::Column>(std::move(sections));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    WidgetRef content = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tavik::ListInsets::of(context).page(), column));

    auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::rules));
    empty->message = t.nullTip(t.rule());
    if (const auto& page = screenOpeners().addedRulesPage)
      empty->action = tk::make<tavik::TonalButton>(tavik::TonalButtonSize::section, t.goToConfigureAddedRules(), [this, page] {
        showNestedSheet<bool>(this->context(), [page](tk::BuildContext&) { return page(); });
      });
    // Three facts decide what is shown: a provider has no value yet, no row is left, and a search
    // is on. The first keeps a list that has not arrived from passing for an empty one, the last
    // tells a search without hits from having no rules.
    auto status = tk::make<tavik::NullStatusSwitcher>(!global || !disabled, rules.isEmpty(), !_query.isEmpty(), content);
    status->emptyStatus = empty;
    auto scaffold = tk::make<Scaffold>(status);
    scaffold->title = t.editGlobalRules();
    scaffold->searchState = std::make_shared<AppBarSearchState>(_guard.bind([this](const QString& text) {
      const SearchQuery q(text);
      // The parsed queries are compared, not the typed texts, so typing that leads to an equal
      // query causes no rebuild.
      if (!(q == _query)) setState([&] { _query = q; });
    }));
    return scaffold;
  }
 private:
  SearchQuery _query;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> EditGlobalAddedRules::createState() const { return std::make_unique<EditGlobalAddedRulesState>(); }

}  // namespace ov

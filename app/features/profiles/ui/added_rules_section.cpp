#include "app/features/profiles/ui/added_rules_section.h"

#include "app/common/search.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/provider_watches.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/form/ui/list_editor_page.h"
#include "app/features/form/ui/rule_form.h"
#include "app/features/form/ui/rule_item.h"
#include "app/features/form/ui/rule_preset_sheet.h"
#include "app/features/profiles/exit_targets.h"
#include "app/features/profiles/ui/exits_section.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/models/custom_profile_data.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// The copies behind the providers; null while the storage is not set or nothing listens.
ProfileRules* profileRulesCopy(qint64 profileId) {
  return globalState().container().notifier(profileRulesProvider(profileId)).copy();
}
ProfileDisabledRuleIds* disabledIdsCopy(qint64 profileId) {
  return globalState().container().notifier(profileDisabledRuleIdsProvider(profileId)).copy();
}

// What a rule is found by in a search, on both rule pages.
SearchTexts ruleSearchTexts(const Rule& rule) {
  SearchTexts texts;
  for (const QString& f : rule.searchFields()) texts.append(f);
  return texts;
}

using RulesPage = ListEditorPage<Rule, qint64>;

class ProfileAddedRulesPageState final : public tk::State<ProfileAddedRulesPage> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const AppLocalizations t = AppLocalizations::of(context);
    auto page = tk::make<RulesPage>(
        t.addedRules(),
        [id](StateWatches& watches, tk::BuildContext& c) { return watches.watch(c, profileRulesProvider(id)); },
        [this](tk::BuildContext&, StateWatches&, const Rule& rule, int, bool selectionMode, bool selected,
               std::function<void()> toggle) -> WidgetRef {
          return tk::make<RuleItem>(selected, selectionMode, rule, toggle, [this](const Rule& r) { addOrUpdate(r); });
        },
        [](const Rule& r) { return r.id; });
    page->itemExtent = ruleItemHeight(tavik::MeasureScope::of(context));
    page->emptyText = t.nullTip(t.rule());
    page->onAdd = [this] { addOrUpdate(std::nullopt); };
    page->addMenuItems = {{.label = t.quickActions(), .onTap = [this] { quickActions(); }}};
    page->onReorder = [id](int from, int to) {
      if (ProfileRules* copy = profileRulesCopy(id)) copy->order(from, to);
    };
    page->onDelete = [id](const QSet<qint64>& ids) {
      if (ProfileRules* copy = profileRulesCopy(id)) copy->delAll(QList<qint64>(ids.begin(), ids.end()));
    };
    page->searchTextsOf = ruleSearchTexts;
    return page;
  }

  // The form for a new rule or for `rule`; the finished rule is stored, a dismissed form changes nothing.
  void addOrUpdate(std::optional<Rule> rule) {
    const qint64 id = widget().profileId;
    ProviderContainer& c = globalState().container();
    QList<Rule> all = c.read(profileRulesProvider(id)).value_or(QList<Rule>{});
    all.append(c.read(globalRulesProvider).value_or(QList<Rule>{}));
    const QList<QString> exits = customExitsOf(all).items();
    std::weak_ptr<bool> alive = _alive;
    tavik::showFormSheet(context(), [rule, exits](tk::BuildContext&) -> WidgetRef { return tk::make<RuleForm>(rule, exits); })
        .then([id, alive](const tk::RouteResult& r) {
          const Rule* done = std::any_cast<Rule>(&r);
          if (!done || alive.expired()) return;
          if (ProfileRules* copy = profileRulesCopy(id)) copy->put(*done);
        });
  }
  void quickActions() {
    const qint64 id = widget().profileId;
    showNestedSheet<bool>(context(), [id](tk::BuildContext&) -> WidgetRef {
      return tk::make<RulePresetSheet>([id](QList<Rule> rules) {
        if (ProfileRules* copy = profileRulesCopy(id)) copy->putAll(std::move(rules));
      });
    });
  }

 private:
  // Gone with the page: a form result that comes later is dropped.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class EditGlobalAddedRulesState final : public tk::State<EditGlobalAddedRules> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const AppLocalizations t = AppLocalizations::of(context);
    const std::optional<QList<Rule>> global = _watches.watch(globalRulesProvider);
    const std::optional<QList<qint64>> disabled = _watches.watch(profileDisabledRuleIdsProvider(id));
    const QList<qint64> off = disabled.value_or(QList<qint64>{});
    const QList<Rule> all = global.value_or(QList<Rule>{});
    QList<Rule> rules;
    for (const Rule& r : whereMatches(all, _query, ruleSearchTexts)) rules.append(r);

    const double rowHeight = ruleItemHeight(tavik::MeasureScope::of(context));
    std::vector<WidgetRef> rows;
    for (const Rule& rule : rules) {
      auto row = tk::make<RuleStatusItem>(!off.contains(rule.id), rule, [id, ruleId = rule.id](bool on) {
        ProfileDisabledRuleIds* copy = disabledIdsCopy(id);
        if (!copy) return;
        if (on)
          copy->del(ruleId);
        else
          copy->put(ruleId);
      });
      rows.push_back(tk::make<tk::SizedBox>(std::nullopt, rowHeight, row));
    }
    std::vector<WidgetRef> sections;
    if (const auto& page = profilesPorts().addedRulesPage; page && _query.isEmpty())
      sections.push_back(tavik::generateSection({ListItem::open(tk::make<tk::Text>(t.goToConfigureAddedRules()), page())},
                                                {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt}));
    sections.push_back(tavik::generateSection(
        rows, {.atTop = sections.empty(), .footer = std::nullopt, .last = true, .title = std::nullopt}));
    auto column = tk::make<tk::Column>(std::move(sections));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    WidgetRef content = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tavik::ListInsets::of(context).page(), column));

    auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::rules));
    empty->message = t.nullTip(t.rule());
    if (const auto& page = profilesPorts().addedRulesPage)
      empty->action = tk::make<tavik::TonalButton>(tavik::TonalButtonSize::section, t.goToConfigureAddedRules(), [this, page] {
        showNestedSheet<bool>(this->context(), [page](tk::BuildContext&) { return page(); });
      });
    auto status = tk::make<tavik::NullStatusSwitcher>(!global || !disabled, rules.isEmpty(), !_query.isEmpty(), content);
    status->emptyStatus = empty;
    auto scaffold = tk::make<Scaffold>(status);
    scaffold->title = t.editGlobalRules();
    std::weak_ptr<bool> alive = _alive;
    scaffold->searchState = std::make_shared<AppBarSearchState>([this, alive](const QString& text) {
      const auto a = alive.lock();
      if (!a || !*a) return;
      const SearchQuery q(text);
      if (!(q == _query)) setState([&] { _query = q; });
    });
    return scaffold;
  }
  void dispose() override { *_alive = false; }

 private:
  SearchQuery _query;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  ProviderWatches _watches{[this] { setState(); }};
};

}  // namespace

WidgetRef addedRulesSection(tk::BuildContext& context, qint64 profileId, const QList<Rule>& rules,
                            const QList<Rule>& globalRules, const QList<qint64>& disabledIds) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto own = ListItem::open(tk::make<tk::Text>(t.addedRules()), tk::make<ProfileAddedRulesPage>(profileId));
  own->subtitle = tk::make<tk::Text>(rules.isEmpty() ? t.nullTip(t.rule()) : QString::number(rules.size()),
                                     tavik::BuildContextExtension::listSubtitleStyle(context));
  auto global = ListItem::open(tk::make<tk::Text>(t.controlGlobalAddedRules()), tk::make<EditGlobalAddedRules>(profileId));
  if (!globalRules.isEmpty()) {
    // The count of rules that apply of all global rules, then the chevron the row would show.
    auto count = tk::make<tk::Text>(
        QStringLiteral("%1/%2").arg(applyingGlobalRules(globalRules, disabledIds).size()).arg(globalRules.size()),
        tavik::BuildContextExtension::listSubtitleStyle(context));
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{count, tk::make<tk::SizedBox>(4.0, std::nullopt),
                                                        tk::make<tavik::GlyphIcon>(forwardChevronGlyph())});
    row->mainAxisSize = tk::MainAxisSize::min;
    global->trailing = row;
  }
  tavik::SectionOptions section;
  section.title = t.addedRules();
  section.footer = t.addedRulesAfterScript();
  auto column = tk::make<tk::Column>(
      std::vector<WidgetRef>{tavik::generateSection({own, global}, section), tk::make<ExitsSection>(profileId, false)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

std::unique_ptr<tk::StateBase> ProfileAddedRulesPage::createState() const { return std::make_unique<ProfileAddedRulesPageState>(); }
std::unique_ptr<tk::StateBase> EditGlobalAddedRules::createState() const { return std::make_unique<EditGlobalAddedRulesState>(); }

}  // namespace ov

/*
 * Edits one rule in a sheet and writes the result into a profile's rules. The rule being edited is
 * a draft in `ruleProvider`: every setter changes it through `edit`, and the build watches it, so
 * the rows follow each change. Choices of action, rule set and target open as further pages and
 * hand back a name through a guarded callback. Saving reads the draft, checks it and puts it into
 * the profile; deleting removes it by id. An id of -1 marks a draft not stored yet, which decides
 * the title, the delete row and whether saving makes an id.
 */
#include "app/features/custom_profile/ui/custom_rule_editor.h"

#include "app/common/snowflake.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/custom_profile/custom_rules_logic.h"
#include "app/features/custom_profile/ui/custom_rule_choice.h"
#include "app/common/form/custom_issue_text.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/nested_form_sheet.h"
#include "app/common/ui/entry_dialog.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/copy_edits.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// A row that opens a choice: the value on one line (the whole of it as a tooltip) and a chevron,
// both in the error colour while the row is invalid, with the problem's info button in front.
WidgetRef customRuleChoiceRowOf(tk::BuildContext& context, const QString& title, const QString& value, bool invalid,
                                const std::optional<QString>& info, std::function<void()> onTap) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  // Stays empty on a valid row, so the text gets no style and the chevron no colour of its own.
  std::optional<QColor> color;
  if (invalid) color = scheme.error;
  auto text = tk::make<tk::Text>(value);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  if (color) {
    tk::TextStyle style;
    style.color = *color;
    text->style = style;
  }
  std::vector<WidgetRef> parts;
  if (info) parts.push_back(tk::make<InfoMessageButton>(*info));
  // The value is the flexible part of the row: a long one gives way to the button and the chevron
  // and ends in an ellipsis.
  parts.push_back(tk::make<tk::Flexible>(tk::make<tavik::Tooltip>(value, text)));
  parts.push_back(tk::make<tavik::GlyphIcon>(forwardChevronGlyph(), std::nullopt, std::nullopt, color));
  auto trailing = tk::make<tk::Row>(std::move(parts));
  trailing->mainAxisAlignment = tk::MainAxisAlignment::end;
  trailing->mainAxisSize = tk::MainAxisSize::min;
  trailing->spacing = 4;
  auto row = tk::make<FormRow>(title);
  row->trailing = trailing;
  row->hasError = invalid;
  row->onTap = std::move(onTap);
  return row;
}

}  // namespace

std::optional<QString> _ruleSaveError(tk::BuildContext& context, const Rule& rule) {
  return customRuleSaveError(rule, AppLocalizations::of(context));
}

std::optional<QString> _handleSaveRule(tk::BuildContext& context, ProviderContainer& container, qint64 profileId) {
  Rule rule = container.read(ruleProvider);
  // Nothing has been written yet, so a blocked save leaves the draft and the profile's rules as
  // they were.
  if (std::optional<QString> error = _ruleSaveError(context, rule)) return error;
  // Only this local copy gets the new id; the draft keeps -1. A rule opened with id 42 is put
  // under 42 again.
  if (rule.id == -1) rule.id = Snowflake::buildId();
  RuleListEdits::ofProfile(container, profileId).put(rule);
  return std::nullopt;
}

std::unique_ptr<tk::StateBase> _AddOrEditRuleView::createState() const {
  return std::make_unique<_AddOrEditRuleViewState>();
}

ProviderContainer& _AddOrEditRuleViewState::container() const { return StateScope::containerOf(context()); }

// Without a profile id above this state the result is 0, so callers need no check of their own but
// then ask for profile 0.
qint64 _AddOrEditRuleViewState::profileId() const {
  return ProfileIdProvider::of(const_cast<_AddOrEditRuleViewState*>(this)->context()).value_or(0);
}

Rule _AddOrEditRuleViewState::rule() const { return container().read(ruleProvider); }

// The one way the setters reach the draft. `change` receives the rule as it is now, not as the
// last build saw it, so changing one field keeps earlier edits to the others.
void _AddOrEditRuleViewState::edit(const std::function<Rule(Rule)>& change) {
  container().notifier(ruleProvider).update(change);
}

void _AddOrEditRuleViewState::initState() {
  // Filled once, from the draft the sheet opened with. After that text flows only from the field
  // through setContent to the draft; the build never writes to the controller, so content changed
  // by another route would not appear in the field.
  _content.setText(rule().content.value_or(QString()));
  // The sheet keeps this callback, which captures `this`, so it also carries the guard's token and
  // tests it before touching the state.
  NestedFormSheet::bindSave(context(), [this, token = _guard.token()]() -> tk::Future<tk::Unit> {
    if (token) return handleSave();
    // Nothing is left to save here; a completed future keeps the caller from waiting for an answer
    // that would not come.
    tk::Completer<tk::Unit> gone;
    gone.complete();
    return gone.future();
  });
}

// The save callback's token and the bound choice callbacks depend on this guard, and they capture
// `this`, so it has to be closed when the state ends.
void _AddOrEditRuleViewState::dispose() { _guard.close(); }

// Only the action changes. A rule set, content or switch already entered stays in the draft even
// while its row is hidden, and is there again when the user switches back.
void _AddOrEditRuleViewState::selectAction(RuleAction action) { setField(&Rule::ruleAction, action); }
// The optional is spelled out because setField deduces its type from both the member and the
// value; a bare QString would not match the optional field and would not compile.
void _AddOrEditRuleViewState::setContent(const QString& text) { setField(&Rule::content, std::optional<QString>(text)); }
void _AddOrEditRuleViewState::selectRuleSet(const QString& name) { setField(&Rule::ruleProvider, std::optional<QString>(name)); }
void _AddOrEditRuleViewState::selectTarget(const QString& name) { setField(&Rule::ruleTarget, std::optional<QString>(name)); }
void _AddOrEditRuleViewState::setNoResolve(bool on) { setField(&Rule::noResolve, on); }
void _AddOrEditRuleViewState::setSrc(bool on) { setField(&Rule::src, on); }

tk::Future<tk::Unit> _AddOrEditRuleViewState::handleSave() {
  tk::Completer<tk::Unit> done;
  if (const std::optional<QString> blocked = _handleSaveRule(context(), container(), profileId())) {
    // The future completes once the message has been closed, whatever the answer, and the sheet
    // stays open with the draft intact.
    showSaveBlocked(context(), *blocked).then([done](const std::optional<bool>&) mutable { done.complete(); });
    return done.future();
  }
  tavik::BuildContextExtension::safeNestedPop(context());
  done.complete();
  return done.future();
}

void _AddOrEditRuleViewState::handleDelete() {
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.destructive = true;
  options.confirmText = t.delete_();
  // Only an explicit true deletes; a refusal and a dismissed question without an answer both stop
  // at the first line.
  _guard.then(dialogs().showMessage(t.deleteTip(t.rule()), options), [this](const std::optional<bool>& ok) {
    if (ok != true) return;
    // The setters never touch the id, so this is still the id of the rule the sheet was opened on.
    const qint64 id = rule().id;
    RuleListEdits::ofProfile(container(), profileId()).deleteAll({id});
    // After the frame in which the question has left: closing the sheet pops the top route.
    tk::Scheduler::instance().addPostFrameCallback(
        _guard.bind([this](tk::Duration) { tavik::BuildContextExtension::safeNestedPop(context()); }));
    // Asks for a frame, so that the callback above has one to follow even when nothing else needs
    // drawing.
    tk::Scheduler::instance().scheduleFrame();
  });
}

// The choice page deals in strings, so actions go in as their keywords and come back through
// ruleActionOfKeyword.
void _AddOrEditRuleViewState::openActionChoice() {
  const AppLocalizations t = AppLocalizations::of(context());
  QList<QString> keywords;
  QHash<QString, QString> descriptions;
  for (const RuleAction action : customRuleActions()) {
    keywords.append(ruleKeyword(action));
    descriptions.insert(ruleKeyword(action), getDesc(action));
  }
  // Captured by value, since the page calls this on its own builds, after this method has
  // returned.
  auto sections = [keywords, descriptions](StateWatches&, tk::BuildContext&) {
    return QList<SelectionSection<QString>>{customChoiceSectionOf(std::nullopt, keywords, descriptions)};
  };
  auto page = tk::make<CustomChoicePage>(t.proxyType(), sections, ruleKeyword(rule().ruleAction));
  page->onChosen = _guard.bind([this](const QString& keyword) {
    // A keyword that maps to no action leaves the draft unchanged.
    if (const std::optional<RuleAction> action = ruleActionOfKeyword(keyword)) selectAction(*action);
  });
  showCustomChoice(context(), page);
}

void _AddOrEditRuleViewState::openRuleSetChoice() {
  const AppLocalizations t = AppLocalizations::of(context());
  // Watches through the page's own StateWatches, so rule sets added or removed while the page is
  // open show up there, not in a list fixed at opening.
  auto sections = [](StateWatches& watches, tk::BuildContext& c) {
    const OrderedSet<QString> names = watches.watch(c, appProviderNamesProvider(ProviderKind::rule)).value;
    return QList<SelectionSection<QString>>{customChoiceSectionOf(std::nullopt, names.items())};
  };
  // The mark is the draft's rule set at opening; it need not follow later changes because a pick
  // closes the page.
  auto page = tk::make<CustomChoicePage>(t.ruleSet(), sections, rule().ruleProvider);
  page->emptyText = t.nullTip(t.ruleProviders());
  page->onChosen = _guard.bind([this](const QString& name) { selectRuleSet(name); });
  showCustomChoice(context(), page);
}

void _AddOrEditRuleViewState::openTargetChoice() {
  const AppLocalizations t = AppLocalizations::of(context());
  const qint64 id = profileId();
  // Captures the profile id and the texts but not `this`, so building the page's sections does not
  // depend on the editor's state.
  auto sections = [id, t](StateWatches& watches, tk::BuildContext& c) {
    const std::optional<CustomProfileData> data = watches.watch(c, customProfileDataProvider(id));
    const std::optional<QList<CustomProxy>> proxies = watches.watch(c, customProxiesProvider);
    // Until the proxies have loaded an empty list stands in. The watch runs this again when they
    // arrive, and sections without names are left out by the choice page meanwhile.
    const CustomRuleTargetChoices choices = customRuleTargetChoicesOf(data, proxies.value_or(QList<CustomProxy>{}));
    return QList<SelectionSection<QString>>{
        customChoiceSectionOf(t.basicStrategy(), choices.basic),
        customChoiceSectionOf(t.ruleTarget(), choices.groups.names, choices.groups.subtitles),
        customChoiceSectionOf(t.localProxies(), choices.proxies.names, choices.proxies.subtitles)};
  };
  auto page = tk::make<CustomChoicePage>(t.splitStrategy(), sections, rule().ruleTarget);
  page->onChosen = _guard.bind([this](const QString& name) { selectTarget(name); });
  showCustomChoice(context(), page);
}

WidgetRef _AddOrEditRuleViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  // Watching the draft is what redraws the rows after each setter, so no handler here has to ask
  // for a rebuild.
  const Rule r = _watches.watch(context, ruleProvider);
  const qint64 id = profileId();

  std::vector<WidgetRef> basic;
  basic.push_back(customRuleChoiceRowOf(context, t.proxyType(), ruleKeyword(r.ruleAction), false, std::nullopt,
                                        [this] { openActionChoice(); }));
  switch (customRuleValueRowOf(r.ruleAction)) {
    case CustomRuleValueRow::none:
      break;
    case CustomRuleValueRow::ruleSet: {
      // A rule with no set chosen counts as valid: the row shows the prompt without the error
      // colour. With "ads" chosen but unknown to the profile, `valid` is false and the message
      // quotes "ads". The first test also ensures that the dereference below has a value.
      const bool valid = !r.ruleProvider ||
                         _watches.watch(context, customProfileRuleProviderIsValidProvider(ProfileName{id, r.ruleProvider}));
      std::optional<QString> info;
      if (!valid) info = t.invalidRuleSet(*r.ruleProvider);
      basic.push_back(customRuleChoiceRowOf(context, t.ruleSet(), r.ruleProvider.value_or(t.selectRuleSet()), !valid, info,
                                            [this] { openRuleSetChoice(); }));
      break;
    }
    case CustomRuleValueRow::content: {
      // Worked out from the draft on each build, so the mark comes and goes while the user types.
      const std::optional<RulePayloadError> error = r.payloadError();
      auto field = tk::make<FormRowTextField>();
      // The controller belongs to the state, not to the field, so the typed text outlives the
      // rebuild that each keystroke causes.
      field->controller = &_content;
      field->hintText = t.inputRuleContent();
      field->inputFormatters = TextInputLimits::limit(_AddOrEditRuleView::kContentMaxLength);
      field->onChanged = [this](const QString& text) { setContent(text); };
      auto row = tk::make<FormRow>(t.content());
      if (error) {
        // The button takes its own width and the expanded field gets what is left.
        auto parts = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<InfoMessageButton>(rulePayloadErrorMessage(*error, t)),
                                                              tk::make<tk::Expanded>(field)});
        parts->spacing = 4;
        row->trailing = parts;
      } else {
        row->trailing = field;
      }
      row->hasError = error.has_value();
      basic.push_back(row);
      break;
    }
  }
  // Unlike the rule set, a missing target is handed to the check too, so this row can be in error
  // with nothing chosen.
  const bool targetValid = _watches.watch(context, customProfileTargetIsValidProvider(ProfileName{id, r.ruleTarget}));
  std::optional<QString> targetInfo;
  // The message quotes the target, so an invalid row without one gets the error colour but no info
  // button.
  if (!targetValid && r.ruleTarget) targetInfo = t.invalidPolicy(*r.ruleTarget);
  basic.push_back(customRuleChoiceRowOf(context, t.splitStrategy(), r.ruleTarget.value_or(t.selectSplitStrategy()),
                                        !targetValid, targetInfo, [this] { openTargetChoice(); }));

  std::vector<WidgetRef> sections{tavik::generateSection(basic, {.atTop = true, .footer = std::nullopt, .last = false, .title = t.basicInfo()})};
  if (hasParams(r.ruleAction)) {
    const CustomRuleNoResolveSwitch noResolve = customRuleNoResolveSwitchOf(r);
    std::function<void(bool)> onNoResolve;
    // A locked switch gets no handler, so it cannot be flipped; the position shown is the computed
    // `noResolve.on`, not the raw flag of the rule.
    if (!noResolve.locked) onNoResolve = [this](bool on) { setNoResolve(on); };
    sections.push_back(tavik::generateSection(
        {ListItem::toggle(tk::make<tk::Text>(t.noResolveHostname()), noResolve.on, onNoResolve),
         ListItem::toggle(tk::make<tk::Text>(t.matchSourceIp()), r.src, [this](bool on) { setSrc(on); })},
        {.atTop = false, .footer = std::nullopt, .last = false, .title = t.additionalParameters()}));
  }
  std::vector<WidgetRef> actions;
  // A draft that was never stored has nothing in the profile to delete.
  if (r.id != -1) {
    auto del = tk::make<FormRow>(t.delete_());
    tk::TextStyle errorStyle;
    errorStyle.color = tavik::BuildContextExtension::colorScheme(context).error;
    del->titleStyle = errorStyle;
    del->onTap = [this] { handleDelete(); };
    actions.push_back(del);
  }
  sections.push_back(tavik::generateSection(actions, {.atTop = false, .footer = std::nullopt, .last = true, .title = t.action()}));

  auto page = tk::make<FormPage>(r.id == -1 ? t.addRule() : t.editRule(), std::move(sections));
  page->onSave = [this] { handleSave(); };
  return page;
}

tk::Future<tk::RouteResult> showCustomRuleEditor(tk::BuildContext& context, qint64 profileId, std::optional<Rule> rule) {
  // The override seeds the sheet's draft with `rule`, or with Rule::init() when there is none, and
  // the reader passed first looks at that same draft.
  return showNestedFormSheet<Rule>(
      context, [](ProviderContainer& c) { return c.read(ruleProvider); },
      [](tk::BuildContext&) -> WidgetRef { return tk::make<_AddOrEditRuleView>(); },
      {ruleProvider.overrideWithValue(rule.value_or(Rule::init()))}, profileId);
}

}  // namespace ov

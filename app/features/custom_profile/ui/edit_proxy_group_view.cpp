/*
 * Edits one proxy group as a working copy in proxyGroupProvider and puts it into the profile's
 * groups when it is saved. Rows select a small part of the copy and write through updateGroup();
 * the listener set up in initState() then checks the group at once and its filters after a delay.
 * Both results meet in visibleIssues(), which feeds the banner and the marks on rows. Saving
 * repeats both checks on the exact value it stores. _shown holds which options have a row, apart
 * from the group itself, so adding, removing and quick edit have to update both. Asynchronous
 * steps test _guard's token before they touch the state again.
 */
#include "app/features/custom_profile/ui/edit_proxy_group_view.h"

#include <QCoro/QCoroTask>

#include "app/common/exception.h"
#include "app/common/future.h"
#include "app/common/snowflake.h"
#include "app/common/yaml_reader.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/target_icon.h"
#include "app/features/custom_profile/group_checks.h"
#include "app/features/custom_profile/ui/icon_picker_view.h"
#include "app/features/custom_profile/ui/member_list.h"
#include "app/features/custom_profile/ui/group_options_sheet.h"
#include "app/common/editor/relaxed_yaml.h"
#include "app/common/form/custom_issue_text.h"
#include "app/common/form/filter.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/nested_form_sheet.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/import.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using namespace Qt::StringLiterals;
using tk::WidgetRef;

namespace {

// A row that watches one part of the working copy and is built from it alone, so that typing
// elsewhere in the group does not rebuild it.
template <class T>
class GroupEditorFieldRow final : public tk::StatefulWidget {
 public:
  GroupEditorFieldRow(std::function<T(const ProxyGroup&)> select,
                      std::function<WidgetRef(tk::BuildContext&, const T&)> builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), select(std::move(select)), builder(std::move(builder)) {}
  // Picks the part of the group this row depends on. Whatever the row shows from the group has to
  // be part of T, or a change to it will not redraw the row.
  std::function<T(const ProxyGroup&)> select;
  // Gets the selected value and the row's own context, so that lookups it makes belong to the row
  // and not to the page.
  std::function<WidgetRef(tk::BuildContext&, const T&)> builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

template <class T>
class GroupEditorFieldRowState final : public tk::State<GroupEditorFieldRow<T>> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const auto& w = this->widget();
    // The selector is copied into the watch, which may call it after this build and after the
    // widget has been replaced by a newer one.
    const T value = _watches.select(context, proxyGroupProvider, [select = w.select](const ProxyGroup& g) { return select(g); });
    return w.builder(context, value);
  }

 private:
  StateWatches _watches{this};
};

template <class T>
std::unique_ptr<tk::StateBase> GroupEditorFieldRow<T>::createState() const {
  return std::make_unique<GroupEditorFieldRowState<T>>();
}

// Lets callers name just T and pass two lambdas; the conversion to std::function happens here.
template <class T>
WidgetRef groupEditorField(std::function<T(const ProxyGroup&)> select,
                           std::function<WidgetRef(tk::BuildContext&, const T&)> builder, tk::KeyRef key = nullptr) {
  return tk::make<GroupEditorFieldRow<T>>(std::move(select), std::move(builder), std::move(key));
}

QString strategyWireName(LoadBalanceStrategy s) { return enumWire(s); }

// The value text of a picker row and its chevron.
WidgetRef groupEditorPickerTrailing(const QString& value, WidgetRef before = nullptr) {
  auto text = tk::make<tk::Text>(value);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  std::vector<WidgetRef> children;
  if (before) children.push_back(before);
  // Flexible lets a long value shrink to an ellipsis, so the chevron and a leading issue button
  // keep their room.
  children.push_back(tk::make<tk::Flexible>(text));
  children.push_back(tk::make<tavik::GlyphIcon>(forwardChevronGlyph()));
  auto row = tk::make<tk::Row>(children);
  row->mainAxisAlignment = tk::MainAxisAlignment::end;
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

// What a quick edit applies once its editor has closed: nothing.
QCoro::Task<void> groupEditorGone() { co_return; }

}  // namespace

std::unique_ptr<tk::StateBase> EditProxyGroupView::createState() const {
  return std::make_unique<EditProxyGroupViewState>();
}

// The value at this moment, without subscribing. Callers that await something must read it again
// afterwards, as saveProxyGroup() does.
ProxyGroup EditProxyGroupViewState::group() const { return _container->read(proxyGroupProvider); }

// All row edits pass through here. The change gets the current group and returns the new one, so
// an edit of one field cannot bring back old values of another.
void EditProxyGroupViewState::updateGroup(const std::function<ProxyGroup(ProxyGroup)>& change) {
  _container->notifier(proxyGroupProvider).update(change);
}

void EditProxyGroupViewState::initState() {
  // Set first, because group() below reads through it. It is kept so that later steps need no
  // lookup through the context.
  _container = &StateScope::containerOf(context());
  const ProxyGroup start = group();
  _isNew = start.id == -1;
  // Options that the group already has get a row at once; the others are offered by the add row.
  _shown = groupOptionsShownIn(start);
  NestedFormSheet::bindSave(context(), [this] { return handleSave(); });
  // The surrounding scope's profile wins, then the group's own, and 0 is used if neither is known.
  // It has to be set before the subscriptions below, which use it as their key.
  _profileId = ProfileIdProvider::of(context()).value_or(start.profileId.value_or(0));

  _subscriptions.push_back(_container->listen(
      proxyGroupProvider, _guard.bind([this](const std::optional<ProxyGroup>& previous, const ProxyGroup& next) {
        // The filter check is costlier to repeat, so it is scheduled just when a filter text
        // changed. The group check runs on every change.
        if (!previous || groupFiltersOf(*previous) != groupFiltersOf(next)) scheduleFilterCheck();
        checkGroup();
      })));
  // The group is checked against the rest of the profile as well, so a change there, such as
  // another group taking this name, needs a new check with no edit here.
  _subscriptions.push_back(_container->listen(customProfileDataProvider(_profileId),
                                           _guard.bind([this](const auto&, const auto&) { checkGroup(); })));
  // Listeners report changes, so the starting value is checked by hand.
  scheduleFilterCheck();
  checkGroup();
}

// Stops the timer, the running check and the subscriptions, which all lead back into this state,
// and then closes the guard.
void EditProxyGroupViewState::dispose() {
  _filterTimer.cancel();
  if (_issueCheck) _issueCheck->cancel();
  for (ProviderSubscription& s : _subscriptions) s.close();
  _subscriptions.clear();
  _guard.close();
}

// --- checks ---------------------------------------------------------------------------------

void EditProxyGroupViewState::checkGroup() {
  const std::optional<CustomProfileData> data = _container->read(customProfileDataProvider(_profileId));
  // Created on first use and kept, so that a later run() or cancel() acts on the same check.
  if (!_issueCheck)
    _issueCheck = std::make_unique<ProxyGroupIssueCheck>(
        _guard.bind([this](QList<CustomIssue> issues) { handleGroupIssues(std::move(issues)); }));
  // Without the profile's data there is nothing to compare with. The running check is cancelled
  // first, so that its late answer cannot bring back the problems cleared here.
  if (!data) {
    _issueCheck->cancel();
    handleGroupIssues({});
    return;
  }
  _issueCheck->run(group(), *data);
}

void EditProxyGroupViewState::handleGroupIssues(QList<CustomIssue> issues) {
  // An unchanged result is dropped. This check runs on every keystroke, and most answers should
  // not cost a rebuild of the page.
  if (!mounted() || issues == _groupIssues) return;
  // Widgets are being built in this phase, so the rebuild is put off until the frame is done. The
  // list itself is stored now, which lets the comparison above drop a repeat that arrives before
  // then.
  if (tk::Scheduler::instance().phase() == tk::SchedulerPhase::persistentCallbacks) {
    _groupIssues = std::move(issues);
    tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { setState(); }));
    return;
  }
  setState([&] { _groupIssues = std::move(issues); });
}

// Called for each filter change: restarts the delay, so a run of keystrokes ends in one check of
// the last text.
void EditProxyGroupViewState::scheduleFilterCheck() {
  _filterTimer.cancel();
  // Raised before the early return below on purpose: emptying the filters also outdates a check
  // already under way, whose errors would otherwise appear for filters that are gone.
  const quint64 seq = ++_filterCheckSeq;
  const QList<QString> filters = groupFiltersOf(group());
  // True for an empty list too. Nothing needs checking then, and errors left from earlier filters
  // are cleared at once.
  if (std::all_of(filters.begin(), filters.end(), [](const QString& f) { return f.isEmpty(); })) {
    if (!_filterErrors.isEmpty()) setState([&] { _filterErrors = {}; });
    return;
  }
  // The texts and their number travel together, so the check can tell on return whether they are
  // still the latest.
  _filterTimer.start(EditProxyGroupView::kFilterCheckDelay,
                     _guard.bind([this, filters, seq] { _guard.run(runFilterCheck(filters, seq)); }));
}

// Takes the filters by value because the coroutine is suspended while they are checked.
QCoro::Task<void> EditProxyGroupViewState::runFilterCheck(QList<QString> filters, quint64 seq) {
  const auto alive = _guard.token();
  auto checking = checkFilters(*_container, std::move(filters));
  const std::optional<OrderedMap<qint64, QString>> answer = co_await std::move(checking);
  // Two ways to be too late: the page is gone, or a newer check was scheduled. If check 4 returns
  // after check 5 was scheduled, 4 differs from _filterCheckSeq and its answer is dropped.
  if (!alive || seq != _filterCheckSeq) co_return;
  // No answer is treated like an answer without errors, so older errors do not stay on screen.
  setState([&] { _filterErrors = answer.value_or(OrderedMap<qint64, QString>{}); });
}

// Joins the problems of the group check with the filter errors. Whether the group is new and
// whether a save was tried decide which of them are shown.
QList<CustomIssue> EditProxyGroupViewState::visibleIssues() const {
  return visibleGroupIssues(_groupIssues, groupFilterIssues(currentAppLocalizations(), _filterErrors), _isNew,
                            _saveAttempted);
}

// --- saving ---------------------------------------------------------------------------------

tk::Future<tk::Unit> EditProxyGroupViewState::handleSave() {
  // The completer tells the caller that the save attempt has ended, not that it succeeded. The
  // sheet's save hook, the save action and the name field's done key all come through here.
  tk::Completer<tk::Unit> done;
  // Captures nothing: the state and the completer are parameters and so live in the coroutine's
  // frame, while the lambda itself ends with this call.
  auto task = [](EditProxyGroupViewState* self, tk::Completer<tk::Unit> done) -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      co_await self->save();
    } catch (...) {
      failure = std::current_exception();
    }
    // Completed before the rethrow, so whoever waits is released after a failure too. The
    // exception then goes on to the guard that runs the task.
    done.complete();
    if (failure) std::rethrow_exception(failure);
  };
  _guard.run(task(this, done));
  return done.future();
}

QCoro::Task<void> EditProxyGroupViewState::save() {
  // A second save while one is running returns at once. Otherwise a double tap could store a new
  // group twice, under two ids.
  if (_saving) co_return;
  // Without the loaded profile data the save does nothing, and it does not count as an attempt.
  if (!_container->read(customProfileDataProvider(_profileId))) co_return;
  _saving = true;
  // From here on problems held back in a new group may show, even if this save is blocked.
  setState([&] { _saveAttempted = true; });
  // Taken before the wait. Once the page is gone, neither _saving nor context() may be touched,
  // which is why both paths below test it.
  const auto alive = _guard.token();
  bool saved = false;
  try {
    auto saving = saveProxyGroup();
    saved = co_await std::move(saving);
  } catch (...) {
    // Cleared after a failure as well, or the first test would turn away every later save.
    if (alive) _saving = false;
    throw;
  }
  if (!alive) co_return;
  _saving = false;
  // A blocked save leaves the page open with the user's edits.
  if (saved) tavik::BuildContextExtension::safeNestedPop(context());
}

// Checks the group and stores it; true means stored. The loop starts again when the group was
// edited in the meantime, and a blocked save shows its message and ends with false.
QCoro::Task<bool> EditProxyGroupViewState::saveProxyGroup() {
  const auto alive = _guard.token();
  while (true) {
    const ProxyGroup g = group();
    const std::optional<CustomProfileData> data = _container->read(customProfileDataProvider(_profileId));
    // Read again in every round, as the profile's data may have gone during the wait.
    if (!data) co_return false;
    // Fresh checks instead of _groupIssues and _filterErrors, which may lag behind: the filter
    // check on the page waits out its delay first.
    auto issuesTask = ProxyGroupIssueCheck::once(g, *data);
    auto filtersTask = checkFilters(*_container, groupFiltersOf(g));
    const std::optional<OrderedMap<qint64, QString>> filterErrors = co_await std::move(filtersTask);
    const QList<CustomIssue> issues = co_await std::move(issuesTask);
    // Tested before group() and context() are used, since the page may have closed during either
    // wait.
    if (!alive) co_return false;
    // Edited while the checks ran: what is stored is always what was checked.
    if (!(group() == g)) continue;
    const AppLocalizations t = AppLocalizations::of(context());
    QList<CustomIssue> blocking = groupSaveBlockers(issues);
    // If the filter check gave no answer, it adds nothing to the blockers and the save goes by the
    // other problems.
    if (filterErrors) blocking.append(groupFilterIssues(t, *filterErrors));
    QString message;
    if (blocking.isEmpty()) {
      ProxyGroup stored = g;
      // A new group gets its real id here and not when the form opens, so a form that is abandoned
      // uses none.
      if (stored.id == -1) stored.id = snowflake().id();
      // A group that names its own profile keeps it; just a missing one is filled in.
      if (!stored.profileId) stored.profileId = _profileId;
      auto& value = _container->notifier(profileProxyGroupsProvider(_profileId));
      // put() has the last word: when it refuses the group, nothing is stored and the message
      // names a duplicate.
      if (value.copy() && value.copy()->put(stored)) {
        // Brings the working copy in line with what was stored, including its new id.
        _container->notifier(proxyGroupProvider).setValue(stored);
        co_return true;
      }
      message = customIssueMessage(DuplicateNameIssue{g.name}, t);
    } else {
      message = customIssuesMessage(blocking, t);
    }
    // Waits until the message is closed, so _saving stays set and no other save starts behind the
    // dialog.
    auto shown = awaitable(showSaveBlocked(context(), message));
    co_await std::move(shown);
    co_return false;
  }
}

// --- delete and quick edit ------------------------------------------------------------------

void EditProxyGroupViewState::handleDelete() { _guard.run(deleteGroup()); }

QCoro::Task<void> EditProxyGroupViewState::deleteGroup() {
  const auto alive = _guard.token();
  // Taken before the waits, so the question and the deletion are about the same group.
  const qint64 id = group().id;
  const qint64 profileId = _profileId;
  auto action = _container->read(profileImportActionProvider);
  auto asking = action->groupsInUse(profileId, {id});
  // What uses this group is looked up first, because it changes the question that is asked.
  const OrderedSet<QString> inUse = co_await std::move(asking);
  if (!alive) co_return;
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.destructive = true;
  options.confirmText = t.delete_();
  // Users of the group are listed by name: with Auto and Video the message gets "Auto, Video".
  // With none it is the plain question.
  const QString message = inUse.isEmpty() ? t.confirmDeleteProxyGroup()
                                           : t.proxyGroupInUse(QStringList(inUse.items()).join(u", "_s));
  auto answering = awaitable(dialogs().showMessage(message, options));
  const std::optional<bool> answer = co_await std::move(answering);
  // An empty answer, from a dialog closed without a choice, counts as no: just an explicit true
  // goes on.
  if (!alive || answer != true) co_return;
  // Removes the group from the profile's groups, not from the working copy, which goes away with
  // the sheet.
  if (auto* copy = _container->notifier(profileProxyGroupsProvider(profileId)).copy()) copy->delAll({id});
  tavik::BuildContextExtension::safeNestedPop(context());
}

void EditProxyGroupViewState::handleQuickEdit() {
  const ProxyGroup g = group();
  const AppLocalizations t = AppLocalizations::of(context());
  // The quick edit calls this when it is left, perhaps after this page has gone. The token then
  // selects the task that does nothing.
  auto apply = [this, alive = _guard.token()](QString text) {
    return alive ? applyQuickEdit(std::move(text)) : groupEditorGone();
  };
  showQuickEdit(context(), apply,
                g.definitionYaml(), g.name.isEmpty() ? t.quickEdit() : g.name, t.definitionNotMap(), Language::yaml,
                EditorSchema::proxyGroup);
}

// Turns the text into a new working copy. Every refusal is an exception thrown before setValue(),
// so a refused text leaves the group as it was.
QCoro::Task<void> EditProxyGroupViewState::applyQuickEdit(QString text) {
  const AppLocalizations t = currentAppLocalizations();
  // Tested first, so that an overlong text is never parsed.
  if (text.size() > kMaxQuickEditLength) throw MessageException(t.maxLengthTip(t.quickEdit(), int(kMaxQuickEditLength)));
  const ProxyGroup current = group();
  // Member lists written as a single value ("proxies: 5") are refused, not repaired into a list.
  try {
    const Json yaml = loadPlainYaml(text);
    for (const char* key : {"proxies", "use"})
      if (yaml.is_object() && yaml.contains(key) && !yaml[key].is_array() && !yaml[key].is_null())
        throw MessageException(t.definitionNotMap());
  } catch (const YamlFormatException&) {  // left to the repairing reader below
  }
  // Reads on top of the current group, so what the text does not carry can be kept.
  const ProxyGroup edited = readRelaxed(text, EditorSchema::proxyGroup,
                                        [&](const QString& s) { return current.withDefinitionYaml(s); });
  // The editor offers no relay groups: their members are a chain, which it cannot show.
  if (edited.type == GroupType::Relay) throw MessageException(t.groupTypeNotEditable(u"relay"_s));
  // Writing the provider also runs the listener, so the new text is checked like any other edit.
  _container->notifier(proxyGroupProvider).setValue(edited);
  if (mounted()) {
    setState([&] {
      _shown = groupOptionsShownIn(edited);
      // The page's scrollable is keyed by this number. A new key builds its content anew, so text
      // fields take their initial value from the edited group and not from what was typed before.
      ++_revision;
    });
  }
  co_return;
}

// --- options --------------------------------------------------------------------------------

void EditProxyGroupViewState::handleAddOption(QList<GroupOption> addable) {
  showAddGroupOptionSheet(context(), addable, _guard.bind([this](GroupOption o) { handleAddedOption(o); }));
}

void EditProxyGroupViewState::handleAddedOption(GroupOption option) {
  // The option sheet is a separate page, and its callback may come after the form has left the
  // tree.
  if (!mounted()) return;
  // The row set first: the row then reads the working copy, not a snapshot of its removal.
  setState([&] {
    QList<GroupOption> shown = _shown;
    // The test keeps an option picked twice from being listed twice.
    if (!shown.contains(option)) shown.append(option);
    _shown = shown;
  });
  updateGroup([option](ProxyGroup g) { return resetGroupOption(option, std::move(g)); });
}

// The reverse of adding: the row is taken out of _shown and the option is cleared from the group.
void EditProxyGroupViewState::handleRemoveOption(GroupOption option) {
  // Taken before the option is cleared below; afterwards the value the closing row should show
  // would be lost.
  _removedSnapshots.insert(option, group());
  setState([&] {
    QList<GroupOption> shown = _shown;
    shown.removeAll(option);
    _shown = shown;
  });
  updateGroup([option](ProxyGroup g) { return clearGroupOption(option, std::move(g)); });
}

void EditProxyGroupViewState::showPicker(GroupOption option) {
  const ProxyGroup g = group();
  // Shared by the two pickers that deliver a name. The strategy is an enum and is written
  // directly.
  auto write = [this, option](QString value) {
    GroupOptionValue v;
    v.text = value;
    updateGroup([option, v](ProxyGroup g) { return withGroupOptionValue(option, std::move(g), v); });
  };
  if (option == GroupOption::strategy) {
    // The same fallback as in the row's text, so the sheet marks what the row shows when no
    // strategy is set.
    showStrategySheet(context(), g.strategy.value_or(LoadBalanceStrategy::consistentHashing),
                      _guard.bind([this](LoadBalanceStrategy s) {
                        updateGroup([s](ProxyGroup g) {
                          g.strategy = s;
                          return g;
                        });
                      }));
  } else if (option == GroupOption::defaultSelected) {
    showDefaultSelectedSheet(context(), _guard.bind(write));
  } else if (option == GroupOption::emptyFallback) {
    showEmptyFallbackSheet(context(), _profileId, emptyFallbackOf(g), _guard.bind(write));
  }
}

WidgetRef EditProxyGroupViewState::buildOption(tk::BuildContext& context, GroupOption option,
                                               const QList<CustomIssue>& fallbackIssues) {
  const AppLocalizations t = AppLocalizations::of(context);
  const GroupOptionForm form = groupOptionForm(option);
  // Everything is captured by value, because the row runs this again for each new value, long
  // after buildOption() has returned.
  auto build = [this, option, form, t, fallbackIssues](tk::BuildContext& c, const GroupOptionValue& v) -> WidgetRef {
    auto row = tk::make<FormRow>(groupOptionLabel(option, t));
    row->leading = tk::make<EntryButton>(_guard.bind([this, option] { handleRemoveOption(option); }), false);
    switch (form.editor) {
      case GroupOptionEditor::number: {
        auto field = tk::make<FormRowTextField>();
        field->initialValue = v.number ? QString::number(*v.number) : QString();
        field->hintText = t.optional();
        field->keyboardType = tk::TextInputType::number;
        field->inputFormatters = TextInputLimits::digitsOnly(form.maxLength);
        field->onChanged = [this, option](const QString& text) {
          bool ok = false;
          // Text that is no number, the empty text included, leaves ok false, so v.number stays
          // empty and the option is unset: "300" writes 300 and "" writes no value, not 0.
          const qint64 n = text.toLongLong(&ok);
          GroupOptionValue v;
          if (ok) v.number = n;
          updateGroup([option, v](ProxyGroup g) { return withGroupOptionValue(option, std::move(g), v); });
        };
        // Tests the first character, so an empty suffix means none. The pointer itself must not be
        // null.
        if (*form.suffix) {
          auto suffix = tk::make<tk::Text>(QString::fromUtf8(form.suffix));
          suffix->style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, c);
          row->trailing = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Expanded>(field), tk::make<tk::SizedBox>(4.0, std::nullopt), suffix});
        } else {
          row->trailing = field;
        }
        break;
      }
      case GroupOptionEditor::text: {
        auto field = tk::make<FormRowTextField>();
        field->initialValue = v.text.value_or(QString());
        field->hintText = t.optional();
        if (option == GroupOption::url) field->keyboardType = tk::TextInputType::url;
        field->inputFormatters = TextInputLimits::limit(form.maxLength);
        field->onChanged = [this, option](const QString& text) {
          GroupOptionValue v;
          // An emptied field writes no value instead of an empty text.
          if (!text.isEmpty()) v.text = text;
          updateGroup([option, v](ProxyGroup g) { return withGroupOptionValue(option, std::move(g), v); });
        };
        row->trailing = field;
        break;
      }
      case GroupOptionEditor::toggle: {
        // What counts as on when nothing is set differs by option: lazy is then on, the other
        // flags are off. The hash key is a text used as a switch and is on for the one value
        // in-user.
        const bool on = option == GroupOption::hashKey ? v.text == u"in-user"_s
                        : option == GroupOption::lazy  ? v.flag.value_or(true)
                                                       : v.flag.value_or(false);
        // Writes the opposite of the state this row was built with. An unset lazy shows as on, so
        // the first tap writes false.
        auto flip = [this, option, on] {
          if (option == GroupOption::hashKey)
            updateGroup([on](ProxyGroup g) {
              g.hashKey = on ? QString() : u"in-user"_s;
              return g;
            });
          else
            updateGroup([option, on](ProxyGroup g) {
              GroupOptionValue v;
              v.flag = !on;
              return withGroupOptionValue(option, std::move(g), v);
            });
        };
        // The switch passes its new value, which flip() ignores, so that tapping the row and
        // tapping the switch do the same.
        row->trailing = tk::make<tavik::Switch>(on, [flip](bool) { flip(); }, groupOptionLabel(option, t));
        row->onTap = flip;
        break;
      }
      case GroupOptionEditor::picker: {
        QString shown;
        WidgetRef before;
        if (option == GroupOption::emptyFallback) {
          // Unset and empty look alike here: both show the name of the fallback used by default.
          shown = v.text && !v.text->isEmpty() ? *v.text : u"COMPATIBLE"_s;
          // Of the option rows this is the one that can carry problems; the button before the
          // value opens them.
          if (!fallbackIssues.isEmpty()) {
            before = tk::make<CustomIssueButton>(fallbackIssues);
            row->hasError = true;
          }
        } else if (option == GroupOption::defaultSelected) {
          shown = v.text && !v.text->isEmpty() ? *v.text : t.defaultText();
        } else {
          shown = strategyWireName(v.strategy.value_or(LoadBalanceStrategy::consistentHashing));
        }
        row->trailing = groupEditorPickerTrailing(shown, before);
        row->onTap = _guard.bind([this, option] { showPicker(option); });
        break;
      }
    }
    return row;
  };
  // A removed row shows the value it had while it closes up.
  auto select = [this, option](const ProxyGroup& g) {
    if (!_shown.contains(option) && _removedSnapshots.contains(option))
      return groupOptionValueOf(option, _removedSnapshots.value(option));
    return groupOptionValueOf(option, g);
  };
  // Keyed by the option, so a row keeps its field and its typed text when rows above it come or
  // go.
  return groupEditorField<GroupOptionValue>(select, build, tk::valueKey(int(option)));
}

WidgetRef EditProxyGroupViewState::buildOptions(tk::BuildContext&, const QList<CustomIssue>& fallbackIssues) {
  using Kind = std::pair<GroupType, std::optional<LoadBalanceStrategy>>;
  // Depends on type and strategy because these decide which options apply. Adding or removing an
  // option changes _shown instead, and those handlers ask for a rebuild through setState().
  return groupEditorField<Kind>(
      [](const ProxyGroup& g) { return Kind{g.type, g.strategy}; },
      [this, fallbackIssues](tk::BuildContext& c, const Kind& kind) -> WidgetRef {
        const AppLocalizations t = AppLocalizations::of(c);
        std::vector<WidgetRef> entries;
        QList<GroupOption> addable;
        for (const GroupOption o : kGroupOptions) {
          // An option that does not apply is skipped but stays in _shown, so its row is back when
          // the user returns to the former type.
          if (!groupOptionAppliesTo(o, kind.first, kind.second)) continue;
          if (_shown.contains(o)) entries.push_back(buildOption(c, o, fallbackIssues));
          else addable.append(o);
        }
        if (!addable.isEmpty()) {
          auto add = tk::make<FormRow>(t.addSettingEntry(), tk::valueKey("add"));
          tk::TextStyle style = tavik::BuildContextExtension::listTitleStyle(c);
          style.color = tavik::BuildContextExtension::colorScheme(c).primary;
          add->titleStyle = style;
          auto open = _guard.bind([this, addable] { handleAddOption(addable); });
          add->leading = tk::make<EntryButton>(open, true);
          add->onTap = open;
          entries.push_back(add);
        }
        return tavik::generateAnimatedSection(std::move(entries), t.options());
      });
}

// --- general rows ---------------------------------------------------------------------------

void EditProxyGroupViewState::showTypeOptions() {
  showGroupTypeSheet(context(), group().type, _guard.bind([this](GroupType type) {
                       // Changes just the type. Options of the old type stay in the group, and
                       // their rows are hidden by buildOptions().
                       updateGroup([type](ProxyGroup g) {
                         g.type = type;
                         return g;
                       });
                     }));
}

void EditProxyGroupViewState::showIconPicker(std::optional<QString> icon) {
  _guard.then(ov::showIconPicker(context(), std::move(icon), group().name), [this](const std::optional<QString>& picked) {
    // Two different answers: no result means the picker was closed and the icon stays, while an
    // empty text means that the icon is to be removed.
    if (!picked) return;
    updateGroup([picked](ProxyGroup g) {
      g.icon = picked->isEmpty() ? std::nullopt : picked;
      return g;
    });
  });
}

WidgetRef EditProxyGroupViewState::buildGeneral(tk::BuildContext& context, bool nameInvalid) {
  const AppLocalizations t = AppLocalizations::of(context);
  std::vector<WidgetRef> rows;
  rows.push_back(groupEditorField<QString>(
      [](const ProxyGroup& g) { return g.name; },
      [this, t, nameInvalid](tk::BuildContext&, const QString& name) -> WidgetRef {
        auto field = tk::make<FormRowTextField>();
        field->initialValue = name;
        field->hintText = t.inputProxyGroupName();
        field->inputFormatters = TextInputLimits::policyName(64);
        field->textInputAction = tk::TextInputAction::done;
        // Writes at each keystroke, so the name check follows the typing.
        field->onChanged = [this](const QString& text) {
          updateGroup([text](ProxyGroup g) {
            g.name = text;
            return g;
          });
        };
        field->onSubmitted = [this](const QString&) { handleSave(); };
        auto row = tk::make<FormRow>(t.name());
        row->trailing = field;
        // Comes from build() and not from the selected name, so the mark changes when the page is
        // rebuilt with new problems.
        row->hasError = nameInvalid;
        return row;
      }));
  rows.push_back(groupEditorField<GroupType>(
      [](const ProxyGroup& g) { return g.type; },
      [this, t](tk::BuildContext&, const GroupType& type) -> WidgetRef {
        auto row = tk::make<FormRow>(t.proxyType());
        row->trailing = groupEditorPickerTrailing(enumName(type));
        row->onTap = _guard.bind([this] { showTypeOptions(); });
        return row;
      }));
  rows.push_back(groupEditorField<std::optional<QString>>(
      [](const ProxyGroup& g) { return g.icon && !g.icon->isEmpty() ? g.icon : std::nullopt; },
      [this, t](tk::BuildContext& c, const std::optional<QString>& icon) -> WidgetRef {
        auto row = tk::make<FormRow>(t.icon());
        WidgetRef shown;
        if (icon) {
          shown = tk::make<tk::SizedBox>(28.0, 28.0, tk::make<CommonTargetIcon>(*icon));
        } else {
          auto text = tk::make<tk::Text>(t.optional());
          tk::TextStyle style = tavik::BuildContextExtension::listTitleStyle(c);
          style.color = tavik::BuildContextExtension::colorScheme(c).onSurfaceVariant;
          text->style = style;
          shown = text;
        }
        auto trailing = tk::make<tk::Row>(std::vector<WidgetRef>{shown, tk::make<tavik::GlyphIcon>(forwardChevronGlyph())});
        trailing->mainAxisAlignment = tk::MainAxisAlignment::end;
        trailing->mainAxisSize = tk::MainAxisSize::min;
        row->trailing = trailing;
        row->onTap = _guard.bind([this, icon] { showIconPicker(icon); });
        return row;
      }));
  return tavik::generateSection(rows, {.atTop = false, .footer = std::nullopt, .last = false, .title = t.general()});
}

WidgetRef EditProxyGroupViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const QList<CustomIssue> visible = visibleIssues();
  bool nameInvalid = false;
  QList<CustomIssue> fallbackIssues;
  // Sorts out the problems that also mark a row of their own; the banner still gets the full list.
  for (const CustomIssue& i : visible) {
    if (isGroupNameIssue(i)) nameInvalid = true;
    if (i.is<InvalidEmptyFallbackIssue>()) fallbackIssues.append(i);
  }
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // Gives a box widget the page's side insets as a sliver. The banner and the member list are
  // slivers already and are added without it.
  auto box = [&](WidgetRef child) { return tk::make<tk::SliverToBoxAdapter>(tk::make<tk::Padding>(insets.page(), child)); };

  std::vector<WidgetRef> slivers;
  slivers.push_back(tk::make<SliverCustomIssuesBanner>(visible));  // with the content's top padding
  slivers.push_back(box(buildGeneral(context, nameInvalid)));
  slivers.push_back(tk::make<ProxyGroupMembersSliver>());
  std::vector<WidgetRef> tail{buildOptions(context, fallbackIssues)};
  // A new group is in no profile yet, so there is nothing to delete.
  if (!_isNew) {
    auto remove = tk::make<FormRow>(t.delete_());
    tk::TextStyle style = tavik::BuildContextExtension::listTitleStyle(context);
    style.color = tavik::BuildContextExtension::colorScheme(context).error;
    remove->titleStyle = style;
    remove->onTap = _guard.bind([this] { handleDelete(); });
    tail.push_back(tavik::generateSection({remove}, {.atTop = false, .footer = std::nullopt, .last = true, .title = t.action()}));
  }
  auto column = tk::make<tk::Column>(tail);
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  slivers.push_back(box(column));
  slivers.push_back(tk::make<tk::SliverToBoxAdapter>(
      tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context) + 20)));

  auto list = tk::make<tk::Scrollable>(
      [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
      nullptr, std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr), tk::AxisDirection::down, false,
      tk::valueKey(_revision));

  auto scaffold = tk::make<Scaffold>(list);
  scaffold->title = _isNew ? t.addProxyGroup() : t.editProxyGroup();
  scaffold->actions = {customQuickEditAction(context, _guard.bind([this] { handleQuickEdit(); }))};
  scaffold->primaryAction = customSaveAction(context, _guard.bind([this] { handleSave(); }));
  return scaffold;
}

tk::Future<tk::RouteResult> showEditProxyGroup(tk::BuildContext& context, qint64 profileId,
                                               std::optional<ProxyGroup> group) {
  ProxyGroup edited;
  if (group) {
    // A copy: edits stay in the sheet until saveProxyGroup() puts them into the profile.
    edited = *group;
  } else {
    // The value by which initState() knows a new group and saveProxyGroup() knows that it needs an
    // id.
    edited.id = -1;
    edited.profileId = profileId;
  }
  return showNestedFormSheet<ProxyGroup>(
      context, [](ProviderContainer& c) { return c.read(proxyGroupProvider); },
      [](tk::BuildContext&) -> WidgetRef { return tk::make<EditProxyGroupView>(); },
      {proxyGroupProvider.overrideWithValue(edited)}, profileId);
}

}  // namespace ov

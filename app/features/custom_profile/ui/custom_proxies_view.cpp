/*
 * Runs the proxies page: `build` derives the visible list and the selection from the watched
 * proxies, and the handlers work on what the last build left in `_proxies` and `_visible`.
 * Deleting, reordering and quick edit store their results through `CustomProxiesAction`. Deleting
 * and quick edit are coroutines, which check a guard token after waiting before they touch the
 * view again. Meanwhile a subscription records the first list, the latest list and the names seen,
 * from which `dispose` decides whether the changes have to be applied.
 */
#include "app/features/custom_profile/ui/custom_proxies_view.h"

#include "app/common/print.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/custom_proxies_list.h"
#include "app/features/custom_profile/share_links.h"
#include "app/features/custom_profile/ui/custom_proxies_item.h"
#include "app/features/custom_profile/ui/edit_custom_proxy_view.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/common/ui/form/rule_item.h"
#include "app/common/ui/form/selectable_list_page.h"
#include "app/l10n/locale.h"
#include "app/models/share_link.h"
#include "app/providers/actions/custom_proxies.h"
#include "app/providers/actions/import.h"
#include "app/providers/actions/providers.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

using tk::WidgetRef;

namespace {

std::shared_ptr<CustomProxiesAction> customProxiesActionOf(const tk::BuildContext& context) {
  return StateScope::containerOf(context).read(customProxiesActionProvider);
}

}  // namespace

std::unique_ptr<tk::StateBase> CustomProxiesView::createState() const {
  return std::make_unique<CustomProxiesViewState>();
}

void CustomProxiesViewState::initState() {
  _scrollController = std::make_shared<tk::ScrollController>();
  _search = std::make_shared<AppBarSearchState>(_guard.bind([this](const QString& text) { handleSearch(text); }));
  ProviderContainer& container = StateScope::containerOf(context());
  // Kept as a member so that `dispose` can use it without going through the context.
  _providersAction = container.read(clashProvidersActionProvider);
  // `fireImmediately` passes the current value to `track` at once, so a list that is already
  // loaded becomes the starting point before the page can change it.
  _proxiesSubscription = container.listen(
      customProxiesProvider, [this](const auto&, const std::optional<QList<CustomProxy>>& next) { track(next); },
      ListenOptions{.fireImmediately = true});
}

// A list not loaded yet is skipped, or it would count as the starting point. `_seenNames` only
// grows: a proxy renamed from A to B leaves both names in it, and a deleted one keeps its name
// there, so `dispose` also hands on names that are no longer in the list.
void CustomProxiesViewState::track(const std::optional<QList<CustomProxy>>& loaded) {
  if (!loaded) return;
  for (const CustomProxy& p : *loaded) _seenNames.insert(p.name());
  if (!_initialProxies) _initialProxies = loaded;
  _latestProxies = loaded;
}

void CustomProxiesViewState::dispose() {
  // Guard and subscription are closed first, so `track` no longer changes the lists compared
  // below.
  _guard.close();
  _proxiesSubscription.close();
  _scrollController.reset();
  // If no list was ever loaded, two empty lists are compared. The task gets its own copies of the
  // action and the names because it may still run when this state is gone.
  if (_providersAction && customProxiesChanged(_initialProxies.value_or(QList<CustomProxy>()),
                                               _latestProxies.value_or(QList<CustomProxy>())))
    appRuns().safeRun([action = _providersAction, names = _seenNames] { return action->applyIfProxiesNamed(names); });
}

// Measured against all proxies, also those the search hides, whereas `handleDelete` measures
// against `_visible`.
QSet<qint64> CustomProxiesViewState::selection() const { return selectedCustomProxies(_selected, _proxies); }

void CustomProxiesViewState::handleSearch(const QString& text) {
  const SearchQuery q(text);
  // A text that gives an equal query causes no rebuild.
  if (!(q == _query)) setState([&] { _query = q; });
}

void CustomProxiesViewState::handleToggleSelected(qint64 id) {
  setState([&] {
    // `remove` returns true if the id was in the set, so one call both tests and unselects: with 3
    // and 7 selected, toggling 7 leaves 3, and toggling it again brings 7 back.
    if (!_selected.remove(id)) _selected.insert(id);
  });
}

void CustomProxiesViewState::handleSelectAll() {
  // Passes the visible list instead of `_proxies`, so an active search limits what is added.
  setState([&] { _selected = selectAllCustomProxies(_selected, _visible); });
}

void CustomProxiesViewState::handleDelete() {
  const QSet<qint64> ids = selectedCustomProxies(_selected, _visible);
  if (ids.isEmpty()) return;
  // Both sets are fixed before the question is asked. With 1, 2 and 5 selected and 5 hidden by the
  // search, `ids` is 1 and 2 and `rest` is 5, which stays selected after the delete.
  _guard.run(deleteProxies(ids, selection() - ids));
}

// The sets are taken by value because the coroutine goes on after `handleDelete` has returned.
QCoro::Task<void> CustomProxiesViewState::deleteProxies(QSet<qint64> ids, QSet<qint64> rest) {
  const tavik::ViewGuard::Token token = _guard.token();
  const AppLocalizations t = AppLocalizations::of(context());
  auto import = StateScope::containerOf(context()).read(profileImportActionProvider);
  ProxyUsersLookup users = [import](QSet<QString> names) { return import->proxyUsers(std::move(names)); };
  // The names and profiles are told in the app's language.
  auto composing = customProxiesDeleteMessage(_proxies, ids, t.deleteMultipTip(t.proxies()), std::move(users),
                                              currentAppLocalizations());
  const QString message = co_await std::move(composing);
  // The page may have been closed during the wait, so the token is checked before the context or
  // `setState` is used again.
  if (!token) co_return;
  MessageOptions options;
  options.title = t.tip();
  options.destructive = true;
  options.confirmText = t.delete_();
  auto asking = awaitable(dialogs().showMessage(message, options));
  const std::optional<bool> ok = co_await asking;
  // A dialog closed without an answer gives no value, which differs from true and so counts as a
  // refusal.
  if (ok != true || !token) co_return;
  customProxiesActionOf(context())->deleteAll(QList<qint64>(ids.begin(), ids.end()));
  setState([&] { _selected = rest; });
}

void CustomProxiesViewState::handleAddOrUpdate(std::optional<CustomProxy> proxy) {
  // Without a proxy the sheet gets the id -1.
  showEditCustomProxySheet(context(), proxy ? proxy->id : -1);
}

void CustomProxiesViewState::handleReorder(int from, int to) {
  if (from == to) return;
  customProxiesActionOf(context())->order(from, to);
}

void CustomProxiesViewState::handleQuickEdit() {
  // The list is read once, and this snapshot is what the edited text is later compared with.
  // Nothing opens while the list is not loaded.
  const std::optional<QList<CustomProxy>> proxies = StateScope::containerOf(context()).read(customProxiesProvider);
  if (!proxies) return;
  _guard.run(openQuickEdit(*proxies));
}

QCoro::Task<void> CustomProxiesViewState::openQuickEdit(QList<CustomProxy> proxies) {
  const tavik::ViewGuard::Token token = _guard.token();
  // `apply` runs later and must not depend on the page's context, so it takes the container by
  // pointer; the container has to outlive the edit.
  ProviderContainer* container = &StateScope::containerOf(context());
  std::shared_ptr<CoreHandlerInterface> core = container->read(coreHandlerProvider);
  QList<QString> links;
  // With no proxies the core is not asked, and the editor opens on an empty list of links.
  if (!proxies.isEmpty()) {
    QList<Json> definitions;
    definitions.reserve(proxies.size());
    for (const CustomProxy& p : proxies) definitions.append(p.definition);
    try {
      auto encoding = core->encodeShareLinks(std::move(definitions));
      links = co_await std::move(encoding);
    } catch (const std::exception& e) {
      // If encoding fails the editor does not open, and the error is shown only while the page
      // still exists.
      if (token) dialogs().showAlert(tk::TextSpan(compactError(e)));
      co_return;
    }
  }
  if (!token) co_return;
  const AppLocalizations t = AppLocalizations::of(context());
  // Captures no `this`, so saving does not rely on the page's state. The captures live in the
  // function object and are used after each `co_await`, so that object must be kept until the task
  // has ended.
  QuickEditApply apply = [container, core, links, proxies](QString text) -> QCoro::Task<void> {
    const AppLocalizations l = currentAppLocalizations();
    QSet<QString> groupNames;
    // The group names are read at the time of saving, so groups changed while the editor was open
    // are taken into account.
    for (const QString& name : container->read(customGroupNamesProvider)) groupNames.insert(name);
    auto saving = shareLinkEditResult(ShareLinkCore::of(core), ShareLinkEdit::read(text, links, proxies),
                                      std::move(groupNames), l);
    QList<CustomProxy> next = co_await std::move(saving);
    if (const std::optional<QString> question = proxiesReplacedQuestion(proxies, next, l)) {
      MessageOptions options;
      options.title = l.tip();
      options.destructive = true;
      auto asking = awaitable(dialogs().showMessage(*question, options));
      const std::optional<bool> ok = co_await asking;
      // A plain return would look like a finished save, so a refusal leaves by exception, before
      // anything is stored.
      if (ok != true) throw QuickEditCancelled();
    }
    container->read(customProxiesActionProvider)->setAll(std::move(next));
  };
  showQuickEdit(context(), std::move(apply), ShareLinkEdit::textOf(links), t.proxies(), t.shareLinksInvalid(),
                Language::text, EditorSchema::shareLinks);
}

WidgetRef CustomProxiesViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const std::optional<QList<CustomProxy>> loaded = _watches.watch(context, customProxiesProvider);
  const OrderedMap<qint64, QList<CustomIssue>> issues = _watches.watch(context, customProxyListIssuesProvider);
  // Has to be set before `selection()` is called below, which reads it. Both lists are members
  // because the handlers use them between builds.
  _proxies = loaded.value_or(QList<CustomProxy>{});
  _visible = visibleCustomProxies(_proxies, _query);
  // The row functions capture this copy, so an index keeps meaning the same proxy even after a
  // later build has replaced `_visible`.
  const QList<CustomProxy> visible = _visible;
  const QSet<qint64> selected = selection();
  // Selected proxies hidden by the search count too, so a tap on a visible row still toggles
  // instead of opening the proxy.
  const bool selecting = !selected.isEmpty();

  SelectableListPage page;
  page.title = t.proxies();
  page.loading = !loaded.has_value();
  page.searching = !_query.isEmpty();
  page.count = int(visible.size());
  page.item = [this, visible, issues, selected, selecting](int i) -> WidgetRef {
    const CustomProxy& proxy = visible[i];
    const qint64 id = proxy.id;
    return tk::make<CustomProxyItem>(proxy, issues.value(id), selecting, selected.contains(id),
                                     _guard.bind([this, id] { handleToggleSelected(id); }),
                                     _guard.bind([this, proxy] { handleAddOrUpdate(proxy); }));
  };
  page.idOf = [visible](int i) { return visible[i].id; };
  page.onReorder = _guard.bind([this](int from, int to) { handleReorder(from, to); });
  // A title line over a subtitle line, as the rule rows.
  page.itemExtent = ruleItemHeight(tavik::MeasureScope::of(context));
  page.controller = _scrollController;
  auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::proxies));
  empty->title = t.nullTip(t.proxies());
  empty->action = tk::make<tavik::TonalButton>(tavik::TonalButtonSize::section, t.add(),
                                               _guard.bind([this] { handleAddOrUpdate(std::nullopt); }));
  page.empty = empty;
  page.search = _search;
  page.selecting = selecting;
  // Uses the same test as `handleDelete`: if all selected proxies are hidden by the search, the
  // page is still selecting but offers no delete.
  if (!selectedCustomProxies(_selected, _visible).isEmpty()) page.onDelete = [this] { handleDelete(); };
  page.onSelectAll = [this] { handleSelectAll(); };
  // Empties the whole set, including ids the search hides; otherwise the page would stay in
  // selection mode because of rows that are not on view.
  page.onClearSelection = [this, token = _guard.token()] {
    if (token) setState([&] { _selected.clear(); });
  };
  page.actions.push_back(
      ListEditorAddAction{[this] { handleAddOrUpdate(std::nullopt); }, [this] { handleQuickEdit(); }, {}}.button(context));
  return page.build(context);
}

}  // namespace ov

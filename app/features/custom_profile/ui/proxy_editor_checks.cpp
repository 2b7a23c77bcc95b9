// The proxy editor's checks and writes: the core's check while typing, the issues shown, the
// quick edit through one share link, saving and deleting.
#include "app/common/print.h"
#include "app/common/snowflake.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/features/custom_profile/custom_proxies_list.h"
#include "app/features/custom_profile/ui/edit_custom_proxy_view.h"
#include "app/features/custom_profile/ui/proxy_editor_link_dialog.h"
#include "app/common/form/custom_issue_text.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/common/ui/form/nested_form_sheet.h"
#include "app/l10n/locale.h"
#include "app/models/custom_profile_checks.h"
#include "app/providers/actions/custom_proxies.h"
#include "app/providers/actions/import.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scheduler/scheduler.h"

namespace ov {

namespace {

// Copies the names into a set, the form customProxyIssues() takes them in.
QSet<QString> proxyEditorGroupNames(ProviderContainer& container) {
  QSet<QString> out;
  for (const QString& name : container.read(customGroupNamesProvider)) out.insert(name);
  return out;
}

// Gives an empty list while the stored proxies are still loading, so a caller that must not miss a
// duplicate name waits for loadedCustomProxies() first, as saveCustomProxy() does.
QList<CustomProxy> proxyEditorStored(ProviderContainer& container) {
  return container.read(customProxiesProvider).value_or(QList<CustomProxy>());
}

// The core's message about one definition; none when it takes it.
QCoro::Task<std::optional<QString>> coreVerdictOf(std::shared_ptr<CoreHandlerInterface> core, Json definition) {
  // The request holds a single definition, so its message can only sit under key 0. A missing key
  // reads as an empty string, which is turned into no message.
  auto validating = core->validateProxies({std::move(definition)});
  const CoreIssueMap issues = co_await std::move(validating);
  const QString message = issues.value(0);
  co_return message.isEmpty() ? std::nullopt : std::optional<QString>(message);
}

}  // namespace

// Reads through _watches instead of scope().read(), so a change of the edited proxy, the group
// names or the stored list brings a new build. _coreError is the last answer kept by validate() or
// by a refused save.
QList<CustomIssue> _EditCustomProxyViewState::shownIssues() {
  const CustomProxy proxy = _watches.watch(context(), customProxyProvider);
  QSet<QString> groups;
  for (const QString& name : _watches.watch(context(), customGroupNamesProvider)) groups.insert(name);
  const QList<CustomProxy> stored = _watches.watch(context(), customProxiesProvider).value_or(QList<CustomProxy>());
  return shownProxyIssues(customProxyIssues(proxy, groups, stored, _coreError), _isNew, _saveAttempted);
}

// Restarts the delay on each call, so a run of quick edits leads to one check, kValidateDelay
// after the last of them.
void _EditCustomProxyViewState::scheduleValidate() {
  _validateTimer.cancel();
  _validateTimer = appClock().startTimer(_EditCustomProxyView::kValidateDelay, _guard.bind([this] { validate(); }));
}

// Numbers each check so that only the newest may report. If check 1 is still waiting when check 2
// starts, the counter stands at 2 and the answer to check 1 is dropped, however late it comes.
QCoro::Task<void> _EditCustomProxyViewState::validate() {
  const int generation = ++_validateGeneration;
  const auto alive = _guard.token();
  std::optional<QString> message;
  try {
    auto checking = coreVerdictOf(scope().read(coreHandlerProvider), edited().definition);
    message = co_await std::move(checking);
  } catch (...) {
    message.reset();  // an unreachable core is no complaint
  }
  // The token is tested first because the members may be gone after the wait. An unchanged message
  // returns early and saves a rebuild.
  if (!alive || generation != _validateGeneration || message == _coreError) co_return;
  setState([&] { _coreError = message; });
}

// Turns the edited definition into a link, lets the dialog trade it for another definition, and
// fills the editor from that. The token is tested after each wait, before the state is touched
// again.
QCoro::Task<void> _EditCustomProxyViewState::handleQuickEdit() {
  const auto alive = _guard.token();
  const auto core = scope().read(coreHandlerProvider);
  QString link;
  try {
    auto encoding = core->encodeShareLinks({edited().definition});
    const QList<QString> links = co_await std::move(encoding);
    // Any other count than one leaves the link empty, which also tells the submit handler below
    // that there is no current link.
    if (links.size() == 1) link = links.first();
  } catch (...) {
    link.clear();  // the dialog opens empty
  }
  if (!alive) co_return;
  const AppLocalizations t = AppLocalizations::of(context());
  // The submit handler captures the container and the core, not this, since the dialog may call it
  // after the editor has gone.
  ProviderContainer* container = &scope();
  ShareLinkSubmit submit = [core, link, t, container, alive](QString text) -> QCoro::Task<Json> {
    const QList<QString> lines = linkSubmitLines(text, link);
    // With a current link, one of the lines stands for it and is taken off the count: 2 lines then
    // mean 1 entered. Without one, all lines count.
    const qsizetype entered = lines.size() - (link.isEmpty() ? 0 : 1);
    auto decoding = core->decodeShareLinks(lines);
    const QList<QList<CoreJsonMap>> decoded = co_await std::move(decoding);
    // Read after decoding, so edits made during the wait are included. Once the editor is gone an
    // empty object takes its place.
    const Json current = alive ? container->read(customProxyProvider).definition : Json::object();
    co_return linkSubmitDefinition(decoded, entered, !link.isEmpty(), current, t);
  };
  auto asking = awaitable(dialogs().showCommonDialog<Json>(tk::make<_ShareLinkDialog>(link, std::move(submit))));
  const std::optional<Json> map = co_await asking;
  if (map && alive) fillFromLink(*map);
}

void _EditCustomProxyViewState::fillFromLink(const Json& map) {
  const CustomProxy state =
      proxyFilledFromLink(map, edited(), proxyEditorStored(scope()), proxyEditorGroupNames(scope()), _rows);
  setEdited(state);
  setState([&] {
    _rows.shown = shownOptionsIn(state);
    // Text rows keep what was typed as long as their identity stays the same. A new generation
    // changes it, so they start again from the filled-in values.
    ++_fieldGeneration;
  });
}

// Gives true once the proxy is stored, and false when issues block it or the editor goes away. A
// failure to load the stored proxies or the names is passed on to the caller.
QCoro::Task<bool> _EditCustomProxyViewState::saveCustomProxy(std::function<void(QString)> onRejected) {
  const auto alive = _guard.token();
  for (;;) {
    // Each pass checks its own copy, which is compared with the editor's state after the waits so
    // that nothing unchecked gets stored.
    CustomProxy proxy = edited();
    // A name is checked against every stored proxy and group, never against a list still loading.
    const SharedFuture<void> namesLoaded = scope().notifier(customGroupNamesProvider).loaded();
    auto loading = loadedCustomProxies(scope());
    const QList<CustomProxy> stored = co_await std::move(loading);
    co_await namesLoaded;
    if (!alive) co_return false;
    QList<CustomIssue> issues = customProxyIssues(proxy, proxyEditorGroupNames(scope()), stored);
    // The core is asked only when the local checks find nothing, so its rejection is always the
    // sole issue in the list.
    if (issues.isEmpty()) {
      std::optional<QString> rejected;
      try {
        auto checking = coreVerdictOf(scope().read(coreHandlerProvider), proxy.definition);
        rejected = co_await std::move(checking);
      } catch (...) {
        // Unlike in validate(), a failed call counts as a rejection here, so a proxy the core
        // could not check is not stored.
        rejected = compactError(std::current_exception());
      }
      if (rejected) issues.append(CoreRejectedIssue{*rejected});
    }
    if (!alive) co_return false;
    if (!(edited() == proxy)) continue;  // changed during the waits: check what is there now
    if (issues.isEmpty()) {
      // An id of -1 marks a proxy that was never stored. It gets its id just before the write, and
      // setEdited() below brings that id back into the editor, so a later save or delete means the
      // same record.
      if (proxy.id == -1) proxy.id = snowflake().id();
      scope().read(customProxiesActionProvider)->put(proxy);
      setEdited(proxy);
      co_return true;
    }
    if (issues.size() == 1 && issues.first().is<CoreRejectedIssue>()) onRejected(issues.first().as<CoreRejectedIssue>()->message);
    showSaveBlocked(context(), customIssuesMessage(issues, AppLocalizations::of(context())));
    co_return false;
  }
}

// A second call during a running save returns at once. _saving has to be lowered on each way out
// that leaves the editor open, or saving would stay blocked.
QCoro::Task<void> _EditCustomProxyViewState::handleSave() {
  if (_saving) co_return;
  _saving = true;
  const auto alive = _guard.token();
  // Done before the checks, so that what is checked is also what would be stored.
  setEdited(_rows.apply(edited(), _rows.shown));
  std::optional<QString> rejected;
  bool ok = false;
  try {
    auto saving = saveCustomProxy([&rejected](QString message) { rejected = std::move(message); });
    ok = co_await std::move(saving);
  } catch (...) {
    if (alive) _saving = false;
    throw;
  }
  if (!alive) co_return;
  _saving = false;
  if (ok) {
    tavik::BuildContextExtension::safeNestedPop(context());
    co_return;
  }
  // A refused save keeps the editor open. The core's message replaces the earlier one only if
  // there is a new one, and then shows without waiting for validate().
  setState([&] {
    _saveAttempted = true;
    if (rejected) _coreError = rejected;
  });
}

QCoro::Task<void> _EditCustomProxyViewState::handleDelete() {
  const auto alive = _guard.token();
  // The stored proxy goes, under its stored name: an unsaved rename names nothing in a profile.
  const qint64 id = edited().id;
  const AppLocalizations t = AppLocalizations::of(context());
  // Starts as the plain question and is replaced only when both loading and composing succeed, so
  // a failure in either still leaves something to ask.
  QString text = t.deleteTip(t.proxies());
  auto import = scope().read(profileImportActionProvider);
  ProxyUsersLookup users = [import](QSet<QString> names) { return import->proxyUsers(std::move(names)); };
  try {
    auto loading = loadedCustomProxies(scope());
    const QList<CustomProxy> stored = co_await std::move(loading);
    // The names and profiles are told in the app's language.
    auto composing = customProxiesDeleteMessage(stored, {id}, text, std::move(users), currentAppLocalizations());
    text = co_await std::move(composing);
  } catch (...) {
    // Unknown users: the plain question.
  }
  if (!alive) co_return;
  MessageOptions options;
  options.destructive = true;
  options.confirmText = t.delete_();
  auto asking = awaitable(dialogs().showMessage(text, options));
  const std::optional<bool> answer = co_await asking;
  // A dismissed dialog gives no value, which differs from true and so counts as a refusal.
  if (answer != true || !alive) co_return;
  scope().read(customProxiesActionProvider)->deleteAll({id});
  closeWhenOnTop();
}

void _EditCustomProxyViewState::closeWhenOnTop() {
  // The sheet closes only while its route is the top one: a dialog still leaving waits for it.
  auto* sheet = context().findAncestorStateOfType<NestedFormSheetState>();
  tk::ModalRoute* route = sheet ? tk::ModalRoute::of(sheet->context()) : nullptr;
  if (!route || tk::Navigator::of(sheet->context()).currentRoute() == route) {
    tavik::BuildContextExtension::safeNestedPop(context());
    return;
  }
  // Tries again after the next frame until the sheet's route is on top. The guard ends the retries
  // when the editor goes away, and scheduleFrame() makes sure a frame comes even on an idle
  // screen.
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { closeWhenOnTop(); }));
  tk::Scheduler::instance().scheduleFrame();
}

}  // namespace ov

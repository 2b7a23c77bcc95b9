/*
 * Runs the editor of one profile from loading to leaving. The build waits for the data and the
 * rules, keeps them as a snapshot, shows the overview and adds the groups section afterwards. An
 * import reads bytes, turns them into a plan, asks before replacing content and stores the plan,
 * testing a guard token after its waits because the page may have closed meanwhile. On leaving,
 * deactivate takes the current inputs and settles the discard, and dispose then deletes the
 * profile or has a worker compare the inputs with the snapshot.
 */
#include "app/features/custom_profile/ui/custom_profile_view.h"

#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>

#include <QCoro/QCoroFuture>

#include "app/common/exception.h"
#include "app/common/http_body.h"
#include "app/common/request.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/custom_profile_page.h"
#include "app/features/custom_profile/ui/custom_profile_overview.h"
#include "app/features/custom_profile/ui/proxy_groups_section.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/custom_profile_import.h"
#include "app/providers/actions/import.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// The bytes of a picked file; one above the reader's limit is refused before it is read.
QByteArray customImportFileBytes(const PickedFile& file) {
  // A picked file may carry its bytes or just a path, so the size comes from memory when the bytes
  // are there and from the disk otherwise.
  const qint64 size = file.bytes ? file.bytes->size() : QFileInfo(file.path).size();
  // A size exactly at the limit still passes. The shift by 20 turns bytes into whole mebibytes for
  // the message: a limit of 8388608 would read as 8.
  if (size > kCustomImportMaxBytes)
    throw MessageException(currentAppLocalizations().mitmFileTooLarge(int(kCustomImportMaxBytes >> 20)));
  return readBytes(file)();
}

// Coroutines of their own with parameters by value: a lambda coroutine's captures die with it.
QCoro::Task<QByteArray> customImportPickedBytes(PickedFile file) { co_return customImportFileBytes(file); }

// The same limit goes to the download and to the decompression, because a small compressed body
// can unpack to a far larger one. The request is a plain pointer and must stay alive until the
// download ends.
QCoro::Task<QByteArray> customImportDownload(Request* request, QString url) {
  auto fetching = request->getFileResponseForUrl(std::move(url), {}, kCustomImportMaxBytes);
  const HttpFileResponse response = co_await std::move(fetching);
  co_return decompressUnlabeled(response.body, kCustomImportMaxBytes);
}

// Touches the profile and re-applies when the inputs at leaving differ from those at loading;
// compared in a worker, the rest back on the UI loop.
QCoro::Task<void> customTouchIfChanged(std::shared_ptr<ProfilesAction> profiles, std::function<void()> apply, qint64 id,
                                       CustomProfileInputs atLoad, CustomProfileInputs now) {
  // Both snapshots move into the worker as its own arguments, so it reads nothing of the page,
  // which is being disposed. The flags are all false because the discard is already settled by now
  // and just the changed answer is wanted.
  QFuture<bool> comparing = QtConcurrent::run([](CustomProfileInputs before, CustomProfileInputs after) {
    return customLeaveDecision(false, false, false, before, after).changed;
  }, std::move(atLoad), std::move(now));
  const bool changed = co_await comparing;
  // The actions live in their container; one set anew meanwhile (tests do) has other actions.
  if (!changed || !StateScope::hasRootContainer() || StateScope::rootContainer().read(profilesActionProvider) != profiles)
    co_return;
  profiles->touchProfile(id);
  // The function can be empty, and calling an empty std::function would throw.
  if (apply) apply();
}

using CustomImportBytes = std::function<QCoro::Task<QByteArray>()>;

// Both the action and the reader come by value, so the coroutine's frame keeps them alive across
// its waits. The plan is handed back to importWith, which may still ask the user before it stores
// it.
QCoro::Task<CustomProfileImport> customImportPlan(std::shared_ptr<ProfileImportAction> imports, CustomImportBytes read,
                                                  qint64 id) {
  auto reading = read();
  QByteArray bytes = co_await std::move(reading);
  auto planning = imports->readCustomImport(id, std::move(bytes), readCustomProfileImport);
  co_return co_await std::move(planning);
}

// _loaded, _groupsShown and _discarded go from false to true once and never back. Data that goes
// missing later therefore does not bring the spinner back or replace the snapshot.
class CustomProfileViewState final : public tk::State<CustomProfileView> {
 public:
  // The actions and the apply function are fetched once and held here, so that dispose can use
  // them without looking up the container through the context.
  void initState() override {
    ProviderContainer& container = StateScope::containerOf(context());
    _profiles = container.read(profilesActionProvider);
    _imports = container.read(profileImportActionProvider);
    _autoApply = profilesPorts().autoApplyProfile;
    // The profile as it was on opening; its label is the baseline for telling whether the user has
    // renamed it.
    _initialProfile = container.read(profileProvider(widget().profileId));
  }

  void deactivate() override {
    // The inputs are only taken here (shared, not copied); whether they differ from the snapshot
    // is asked in a worker after disposal, so that a long rule list costs the frame nothing.
    _leaveInputs = currentInputs();
    // The snapshot from loading is left out, so this call settles the discard alone. Whether the
    // inputs changed is worked out later in customTouchIfChanged.
    _discardOnDispose = customLeaveDecision(_discarded, widget().isNew, isUntouched(), std::nullopt, *_leaveInputs).discardOnDispose;
  }

  void dispose() override {
    const qint64 id = widget().profileId;
    // Deletion goes first, so a profile on its way out is not touched and applied again. The
    // timer's lambda captures the action and the id but not this, since the state may be gone when
    // it fires.
    if (_discardOnDispose) {
      // A task of its own: after the current one and every pending microtask.
      QTimer::singleShot(0, [profiles = _profiles, id] { profiles->deleteProfile(id); });
    } else if (!_discarded && _inputsAtLoad && _leaveInputs) {
      // Without a snapshot the page never finished loading and there is nothing to compare. The
      // task is not awaited; it owns copies of all it uses and so may outlive this state.
      customTouchIfChanged(_profiles, _autoApply, id, *_inputsAtLoad, *_leaveInputs);
    }
  }

  WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const AppLocalizations t = AppLocalizations::of(context);
    const auto profile = _watches.watch(context, profileProvider(id));
    const auto data = _watches.watch(context, customProfileDataProvider(id));
    const auto rules = _watches.watch(context, profileRulesProvider(id));
    // The value is not used here. The watch subscribes the page to the groups, which currentState
    // reads.
    _watches.watch(context, profileProxyGroupsProvider(id));
    if (!_loaded && data && rules) _loaded = true;
    // Taken on the first loaded build and not replaced afterwards, so that edits made on the page
    // count as a change on leaving.
    if (_loaded && !_inputsAtLoad) _inputsAtLoad = CustomProfileInputs{profile, data, rules};
    // The first loaded frame lays out just the overview, and the groups section comes in with the
    // next rebuild. _groupsScheduled keeps builds in between from queuing a second callback.
    if (_loaded && !_groupsShown && !_groupsScheduled) {
      _groupsScheduled = true;
      tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { setState([&] { _groupsShown = true; }); }));
    }

    WidgetRef body;
    if (!_loaded) {
      body = tk::make<tk::Center>(tk::make<tavik::ActivityIndicator>());
    } else {
      auto leading = tk::make<tk::Column>(std::vector<WidgetRef>{
          tk::make<tk::SizedBox>(std::nullopt, contentTopPadding(context)), tk::make<CustomProfileOverview>()});
      leading->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      auto trailing = tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context) + 16);
      if (_groupsShown) {
        // The section owns the page's scroll view, the overview above its rows.
        auto section = tk::make<CustomProxyGroupsSection>(id);
        section->leading = leading;
        section->trailing = trailing;
        body = section;
      } else {
        auto column = tk::make<tk::Column>(std::vector<WidgetRef>{leading, trailing});
        column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
        // This interim body adds the page insets itself and can be dragged even when its content
        // is shorter than the page.
        body = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tavik::ListInsets::of(context).page(), column), nullptr,
                                                   std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr));
      }
    }

    auto scaffold = tk::make<Scaffold>(tk::make<ProfileIdProvider>(id, body));
    // The current name comes first, so a rename shows at once. If the profile is absent, the name
    // from opening stays, and failing that the title is empty.
    scaffold->title = profile ? profile->realLabel() : _initialProfile ? _initialProfile->realLabel() : QString();
    scaffold->loading = _importing;
    scaffold->menuItems = menuItems(t);
    scaffold->actionViews.push_back(importButton(t));
    // Just a new profile needs the guard: it may ask for a name before the page closes and
    // discards the profile if nothing was done with it. An existing one leaves without either.
    if (!widget().isNew) return scaffold;
    return tk::make<tavik::PopGuard>(
        scaffold, [this](tk::BuildContext&) { return nameBeforeLeaving(); },
        [this, alive = _guard.token()]() {
          if (alive) discardIfUntouched();
          tk::Completer<tk::Unit> done;
          done.complete(tk::Unit{});
          return done.future();
        });
  }

 private:
  // Reads without subscribing, so callbacks and coroutines can call it at any time the page is
  // mounted and get the state of that moment.
  CustomProfileState currentState() const {
    ProviderContainer& c = StateScope::containerOf(context());
    const qint64 id = widget().profileId;
    return {c.read(profileProvider(id)), c.read(profileProxyGroupsProvider(id)), c.read(profileRulesProvider(id)),
            c.read(profileDialersProvider(id))};
  }
  // Holds the combined custom data where currentState has separate groups and dialers. It must
  // match the fields of the load snapshot, as the two are compared on leaving.
  CustomProfileInputs currentInputs() const {
    ProviderContainer& c = StateScope::containerOf(context());
    const qint64 id = widget().profileId;
    return {c.read(profileProvider(id)), c.read(customProfileDataProvider(id)), c.read(profileRulesProvider(id))};
  }
  std::optional<QString> initialLabel() const {
    return _initialProfile ? std::optional<QString>(_initialProfile->label) : std::nullopt;
  }
  // deactivate, nameBeforeLeaving and discardIfUntouched all ask this, so they judge by the same
  // test.
  bool isUntouched() const { return customProfileUntouched(_loaded, currentState(), initialLabel()); }

  std::vector<tavik::PopupMenuItem> menuItems(const AppLocalizations& t) {
    std::vector<tavik::PopupMenuItem> items(2);
    items[0].label = t.rename();
    // The profile is read again at the tap, because the one seen at build time may be out of date.
    // If it is gone, the tap does nothing.
    items[0].onTap = _guard.bind([this] {
      if (const auto p = currentState().profile) screenOpeners().renameProfile(*p, false);
    });
    items[1].label = t.runtimeConfig();
    items[1].onTap = _guard.bind([this] {
      if (const auto p = currentState().profile) pushNestedPage<bool>(context(), screenOpeners().previewProfilePage(*p));
    });
    return items;
  }

  WidgetRef importButton(const AppLocalizations& t) {
    // Off until the page has loaded and again while an import runs; the button then gets an empty
    // function in place of the one that opens the menu.
    const bool enabled = _loaded && !_importing;
    auto anchor = tk::make<tavik::PopupAnchor>(
        [enabled, label = t.import()](std::function<void()> open) -> WidgetRef {
          return tk::make<tavik::FilledButton>(enabled ? std::move(open) : std::function<void()>(), tk::make<tk::Text>(label));
        },
        [this](tk::BuildContext&) -> WidgetRef {
          const AppLocalizations words = currentAppLocalizations();
          std::vector<tavik::PopupMenuItem> items(2);
          items[0].label = words.importUrl();
          // The task is not awaited; it goes on by itself after the menu's callback returns.
          items[0].onTap = _guard.bind([this] { importFromUrl(); });
          items[1].label = words.importFile();
          items[1].onTap = _guard.bind([this] { importFromFile(); });
          return tk::make<tavik::PopupMenu>(items);
        },
        tavik::PopupPlacement::overAnchorEnd);
    return anchor;
  }

  tk::Future<bool> nameBeforeLeaving() {
    tk::Completer<bool> done;
    const CustomProfileState state = currentState();
    // With nothing to ask, the future is already complete with true when it is returned, and the
    // page can close at once.
    if (!customProfileAsksName(isUntouched(), state, initialLabel())) {
      done.complete(true);
      return done.future();
    }
    // Completes with true whatever comes of the rename, so cancelling it does not keep the user on
    // the page. The lambda captures nothing and takes its values as parameters, which the
    // coroutine's frame owns. Getting here requires a profile, since the optional is dereferenced
    // for the call.
    [](Profile profile, tk::Completer<bool> leave) -> QCoro::Task<void> {
      auto renaming = screenOpeners().renameProfile(std::move(profile), true);
      co_await std::move(renaming);
      leave.complete(true);
    }(*state.profile, done);
    return done.future();
  }

  void discardIfUntouched() {
    // The flag is set before the deletion, so the leave decision is told of it and dispose does
    // not go on to touch the deleted profile.
    if (_discarded || !widget().isNew || !isUntouched()) return;
    _discarded = true;
    _profiles->deleteProfile(widget().profileId);
  }

  QCoro::Task<void> importFromFile() {
    const auto alive = _guard.token();
    auto pick = []() { return profilesPorts().pickFile(); };
    auto picking = appRuns().safeRun(std::move(pick));
    const auto picked = co_await std::move(picking);
    // There are two levels of optional: the outer one is the result of safeRun, the inner one that
    // of the picker. The token is tested before importWith uses this again.
    if (!picked || !*picked || !alive) co_return;
    CustomImportBytes read = [file = **picked]() { return customImportPickedBytes(file); };
    auto importing = importWith(std::move(read));
    co_await std::move(importing);
  }

  QCoro::Task<void> importFromUrl() {
    const auto alive = _guard.token();
    auto asking = awaitable(dialogs().showUrlInput(currentAppLocalizations().importUrl()));
    const auto url = co_await asking;
    // The page may have closed while the dialog was open, and the next line needs its context, so
    // the token is tested first.
    if (!url || !alive) co_return;
    Request* request = StateScope::containerOf(context()).read(profilesEnvironmentProvider)->request;
    CustomImportBytes read = [request, url = *url]() { return customImportDownload(request, url); };
    auto importing = importWith(std::move(read));
    co_await std::move(importing);
  }

  QCoro::Task<void> importWith(CustomImportBytes read) {
    const auto alive = _guard.token();
    const qint64 id = widget().profileId;
    const AppLocalizations t = currentAppLocalizations();
    setState([&] { _importing = true; });
    // The destructor resets _importing on every way out of the coroutine, early returns and
    // exceptions included. It holds the token so that a closed page gets no setState.
    struct Clear {
      CustomProfileViewState* self;
      tavik::ViewGuard::Token alive;
      ~Clear() {
        if (alive) self->setState([s = self] { s->_importing = false; });
      }
    } clear{this, alive};
    RunOptions options;
    options.silence = false;
    options.title = t.import();
    // The closure copies the action, the reader and the id and leaves out this, so reading does
    // not depend on the page staying open.
    auto readPlan = [imports = _imports, read, id]() { return customImportPlan(imports, read, id); };
    auto reading = appRuns().safeRun(std::move(readPlan), options);
    auto plan = co_await std::move(reading);
    if (!plan || !alive) co_return;
    // Asked after the read, not before it, so that content added during a slow download still
    // leads to the question.
    if (!customProfileEmpty(currentState())) {
      MessageOptions ask;
      ask.destructive = true;
      ask.confirmText = t.replace();
      auto asking = awaitable(dialogs().showMessage(t.importConfigReplaceTip(), ask));
      const auto answer = co_await asking;
      // The answer is optional: a dialog closed without a choice has no value, compares unequal to
      // true and counts as a no.
      if (answer != true || !alive) co_return;
    }
    // The plan is copied into the closure because its droppedSubRules are still needed for the
    // notes below. Once started, storing does not use the page.
    auto store = [imports = _imports, id, stored = *plan]() { return imports->importCustomProfile(id, stored); };
    auto storing = appRuns().safeRun(std::move(store), options);
    const auto done = co_await std::move(storing);
    if (!done) co_return;
    const QString notes = customImportNotes(plan->droppedSubRules, t);
    // The profile is stored by now; a closed page just means that the notes are not shown.
    if (!notes.isEmpty() && alive) dialogs().showAlert(tk::TextSpan(notes), t.import());
  }

  std::shared_ptr<ProfilesAction> _profiles;
  std::shared_ptr<ProfileImportAction> _imports;
  std::function<void()> _autoApply;
  std::optional<Profile> _initialProfile;
  bool _loaded = false;
  // Empty until the first loaded build, which is also how dispose tells that loading never
  // finished.
  std::optional<CustomProfileInputs> _inputsAtLoad;
  bool _importing = false;
  bool _discarded = false;
  // Filled in deactivate for dispose, together with _discardOnDispose.
  std::optional<CustomProfileInputs> _leaveInputs;
  bool _discardOnDispose = false;
  bool _groupsShown = false;
  bool _groupsScheduled = false;
  // Declared after the fields above, so these two are destroyed before the values their callbacks
  // use.
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomProfileView::createState() const { return std::make_unique<CustomProfileViewState>(); }

void showCustomProfileSheet(tk::BuildContext& context, qint64 profileId) {
  // The page is asked from the openers when the sheet builds its content; the false marks the
  // profile as an existing one.
  showNestedSheet<bool>(context, [profileId](tk::BuildContext&) -> tk::WidgetRef {
    return screenOpeners().customProfilePage(profileId, false);
  });
}

}  // namespace ov

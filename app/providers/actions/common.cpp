/*
 * Switches the proxy on and off, cycles the outbound mode, samples traffic and carries an update
 * from offer to installation. In the update flow a release feed goes to checkUpdateResultHandle,
 * an accepted offer to _downloadUpdate, and the verified file to installUpdate, which ends by
 * exiting the app. These steps share updateDownloadStateProvider, which is empty, downloading or
 * ready and decides what may run next. The digest kept by the download must be in place before an
 * installation. Questions and messages of the update go through the installed UpdatePrompts.
 */
#include "app/providers/actions/common.h"

#include <QDir>

#include <array>

#include "app/common/app_localizations.h"
#include "app/common/app_update.h"
#include "app/l10n/locale.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/setup.h"
#include "app/providers/actions/system.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/global_state.h"

namespace ov {

const ActionProvider<CommonAction> commonActionProvider = actionProvider<CommonAction>("commonActionProvider");

namespace {

// Tries the update-specific wording for network errors first and falls back to the app's general
// error text, so there is a message for other kinds of failure too.
QString updateFailureText(const std::exception_ptr& failure) {
  if (auto text = networkErrorMessage(failure, UpdateNetworkMessages(currentAppLocalizations()))) return *text;
  return globalState().feedback().userFacingErrorMessage(failure);
}

}  // namespace

// The wanted state is the opposite of isStartProvider. A stop skips both early branches and goes
// straight to setRunning; a start first depends on the core's status, because it may have to wait
// for a core that is not ready.
void CommonAction::toggleRunning() {
  const bool start = !container().read(isStartProvider);
  const CoreStatus status = container().read(coreStatusProvider);
  const std::shared_ptr<CoreAction> core = container().read(coreActionProvider);
  // A restart reports the core connected before it is initialised, and a configuration sent
  // before "core.init" is refused, which would switch the proxy off again: a start asked for
  // then joins the restart (one more pass of its setup, no second process restart).
  if (start && (status == CoreStatus::disconnected || core->isRestarting())) {
    container().read(setupActionProvider)->resumeOnRestart();
    globalState().safeRun([core]() { return core->restartCore(); });
    return;
  }
  // The first start of the core is still under way: it switches on once the core is initialised.
  if (start && status == CoreStatus::connecting) {
    container().read(setupActionProvider)->resumeOnRestart();
    return;
  }
  // Initialisation is requested just for a start made before initProvider is true; a stop passes
  // false whatever that provider holds.
  const bool initialize = start && !container().read(initProvider);
  globalState().safeRun([setup = container().read(setupActionProvider), start, initialize]() {
    return setup->setRunning(start, initialize);
  });
}

// Steps through the modes in array order and wraps round: rule gives global, global gives direct,
// direct gives rule. A mode that is not in the array is left as it is.
void CommonAction::updateMode() {
  static constexpr std::array<Mode, 3> kCycle{Mode::rule, Mode::global, Mode::direct};
  auto& patch = container().notifier(patchClashConfigProvider);
  const auto* found = std::find(kCycle.begin(), kCycle.end(), patch.value().mode);
  if (found == kCycle.end()) return;
  const Mode next = (found + 1 == kCycle.end()) ? kCycle.front() : *(found + 1);
  patch.update([next](PatchClashConfig p) {
    p.mode = next;
    return p;
  });
}

// Turns a failed read into an empty result after logging it, so awaiting this task does not throw
// for a failed read. updateTraffic relies on that to use one figure when the other is missing.
QCoro::Task<std::optional<Traffic>> CommonAction::_readTraffic(QCoro::Task<Traffic> read) {
  std::optional<Traffic> traffic;
  std::exception_ptr failure;
  try {
    traffic = co_await std::move(read);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    commonPrint().log(QStringLiteral("updateTraffic error: ") + compactError(failure), coreFailureLogLevel(failure));
    co_return std::nullopt;
  }
  co_return traffic;
}

// A call that arrives while an earlier one still waits for the core returns at once without a
// sample, so slow answers do not pile up.
QCoro::Task<void> CommonAction::updateTraffic() {
  if (_sampling) co_return;
  _sampling = true;
  std::exception_ptr failure;
  try {
    const bool onlyProxy = container().read(appSettingProvider).onlyStatisticsProxy;
    const std::shared_ptr<CoreHandlerInterface> handler = container().read(coreHandlerProvider);
    // Both reads are in flight together; one failing never hides the other.
    const auto current = share(_readTraffic(handler->getTraffic(onlyProxy)));
    const auto total = share(_readTraffic(handler->getTotalTraffic(onlyProxy)));
    const std::optional<Traffic> now = co_await current;
    const std::optional<Traffic> totals = co_await total;
    // The current speed is recorded if the history provider already exists, while the totals below
    // are stored without that condition. An empty value leaves the previous one in place.
    if (now && container().exists(trafficsProvider)) container().notifier(trafficsProvider).addTraffic(*now);
    if (totals) container().notifier(totalTrafficProvider).setValue(*totals);
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared on success and failure alike before anything is rethrown; otherwise one exception
  // would block all later samples.
  _sampling = false;
  if (failure) std::rethrow_exception(failure);
}

// ---- The self-update ------------------------------------------------------------------------

namespace {

class LoggedUpdatePrompts final : public UpdatePrompts {
 public:
  QCoro::Task<std::optional<bool>> announce(QString tag, std::optional<QString>, bool, bool) override {
    commonPrint().log(QStringLiteral("update offer ") + tag);
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<bool>> showFailure(QString text) override {
    commonPrint().log(QStringLiteral("update failure ") + text, LogLevel::warning);
    co_return std::nullopt;
  }
  // The banner's action is dropped here, so a finished download is logged but installation is not
  // offered through it.
  void showBanner(QString text, Banner, std::function<void()>) override { commonPrint().log(text); }
  void showAlert(QString text, QString) override { commonPrint().log(text); }
};

// A static inside the function is built on first use, so the slot is usable whatever the
// initialisation order of the source files.
std::shared_ptr<UpdatePrompts>& updatePromptsSlot() {
  static std::shared_ptr<UpdatePrompts> slot;
  return slot;
}

// A missing key or a value that is not a string gives a null QString instead of an exception.
QString feedText(const Json& feed, const char* key) {
  const auto it = feed.find(key);
  return it != feed.end() && it->is_string() ? fromUtf8(it->get_ref<const std::string&>()) : QString();
}

}  // namespace

// Fills an empty slot with the logging prompts, so the result is not null. Installing a null
// pointer therefore brings the logging back on the next call.
std::shared_ptr<UpdatePrompts> installedUpdatePrompts() {
  if (!updatePromptsSlot()) updatePromptsSlot() = std::make_shared<LoggedUpdatePrompts>();
  return updatePromptsSlot();
}

void installUpdatePrompts(std::shared_ptr<UpdatePrompts> prompts) { updatePromptsSlot() = std::move(prompts); }

const Provider<std::shared_ptr<UpdatePrompts>> updatePromptsProvider(
    "updatePromptsProvider", [](Ref&) { return installedUpdatePrompts(); });

// Lets a progress report through when it is at least one step past the last accepted one. With a
// total of 50,000,000 bytes the step is 500,000: after 1,000,000, a report of 1,400,000 is dropped
// and 1,500,000 passes. Without a known total the step is 1,048,576 bytes. A total under 100 gives
// step 0, and a report equal to the total passes regardless, so the end is not lost.
bool UpdateProgressThinning::accept(qint64 received, qint64 total) {
  constexpr qint64 kUnknownTotalStep = 1048576;
  const qint64 step = total >= 1 ? total / 100 : kUnknownTotalStep;
  if (received - _published < step && received != total) return false;
  _published = received;
  return true;
}

std::shared_ptr<UpdatePrompts> CommonAction::_prompts() { return container().read(updatePromptsProvider); }

// A missing feed is reported when the user asked for the check and passed over silently otherwise.
QCoro::Task<void> CommonAction::checkUpdateResultHandle(std::optional<Json> feed, bool isUser) {
  const AppLocalizations t = currentAppLocalizations();
  const std::shared_ptr<UpdatePrompts> prompts = _prompts();
  if (!feed) {
    if (isUser) prompts->showAlert(t.checkUpdateError(), t.checkUpdate());
    co_return;
  }
  const QString tag = feedText(*feed, "tag_name");
  const auto body = feed->find("body");
  // Notes that are missing or not text stay empty as an optional, which the prompts can tell apart
  // from notes that are an empty string.
  const std::optional<QString> notes =
      body != feed->end() && body->is_string() ? std::optional(fromUtf8(body->get_ref<const std::string&>())) : std::nullopt;
  const std::optional<ReleaseAsset> asset = selfUpdateAsset();
  auto asking = prompts->announce(tag, notes, asset.has_value(), isUser);
  const std::optional<bool> answer = co_await std::move(asking);
  // The answer has three values: true accepts, false declines, and empty does neither. Without an
  // asset for this system, accepting leads to the release page instead of a download.
  if (answer == true) {
    if (!asset)
      openReleasePage();
    else
      _downloadUpdate(tag, updateAssetName(tag, *asset));  // runs on; progress shows on the dashboard
  } else if (answer == false && !isUser) {
    // Declining an unrequested offer switches automatic checks off; declining after a manual check
    // leaves the setting alone.
    declineUpdateOffers();
  }
}

// True means a release was found, not that the user has answered the offer. A failed check is
// logged and counts as nothing found.
QCoro::Task<bool> CommonAction::autoCheckUpdate() {
  const AppSettingProps settings = container().read(appSettingProvider);
  if (!settings.autoCheckUpdate) co_return false;
  std::optional<Json> feed;
  try {
    auto checking = checkForUpdate(settings.updateChannel, globalState().packageInfo().version);
    feed = co_await std::move(checking);
  } catch (const std::exception& error) {
    commonPrint().log(QStringLiteral("checkForUpdate failed: ") + compactError(error), LogLevel::warning);
    co_return false;
  }
  // The offer waits for the user; the start-up does not.
  checkUpdateResultHandle(feed, false);
  co_return feed.has_value();
}

void CommonAction::settleUpdateDownloads() { clearUpdateDownloads(); }

// Runs the real download path on the latest release without asking first. It does nothing when
// this system has no asset or when an update is already downloading or ready.
QCoro::Task<void> CommonAction::testUpdateDownload() {
  const std::optional<ReleaseAsset> asset = selfUpdateAsset();
  if (!asset || container().read(updateDownloadStateProvider)) co_return;
  auto fetching = globalState().loadingRun([] { return latestOstrelRelease(); }, LoadingTag::checkUpdate, false,
                                           currentAppLocalizations().updateDownloadTest());
  const std::optional<Json> feed = co_await std::move(fetching);
  if (!feed) co_return;
  const QString tag = feedText(*feed, "tag_name");
  auto downloading = _downloadUpdate(tag, updateAssetName(tag, *asset));
  co_await std::move(downloading);
}

// Moves the shared state from empty to downloading and then to ready, or back to empty on failure
// or cancellation.
QCoro::Task<void> CommonAction::_downloadUpdate(QString tag, QString fileName) {
  auto& state = container().notifier(updateDownloadStateProvider);
  // Callers may have waited on the network or the user since they last looked, so the state is
  // tested again here; a second download would otherwise share the folder with the first.
  if (state.value()) co_return;
  const AppLocalizations t = currentAppLocalizations();
  const std::shared_ptr<UpdatePrompts> prompts = _prompts();
  auto token = std::make_shared<UpdateCancelToken>();
  // The member lets cancelUpdateDownload reach this run, while the local copy keeps the token
  // valid for the run itself.
  _updateToken = token;
  state.setValue(UpdateDownload(UpdateDownloading{tag, 0, 0}));
  prompts->showBanner(t.updateDownloadStarted(), UpdatePrompts::Banner::info);
  std::exception_ptr failure;
  try {
    clearUpdateDownloads();
    const QString folder = appPath().updateDirPath();
    if (!QDir().mkpath(folder)) throw FileSystemException(QStringLiteral("Cannot create"), folder, 0);
    auto thinning = std::make_shared<UpdateProgressThinning>();
    ReleaseProgress progress = [&state, token, thinning, tag](qint64 received, qint64 total) {
      // Reports that still arrive after a cancellation are ignored, so they do not show progress
      // for an abandoned download.
      if (!token->isCancelled() && thinning->accept(received, total))
        state.setValue(UpdateDownload(UpdateDownloading{tag, received, total}));
    };
    auto downloading = downloadVerifiedRelease(token, folder, fileName, std::move(progress), tag);
    const VerifiedRelease verified = co_await std::move(downloading);
    // A cancellation can come in just as verification ends; throwing here sends it through the
    // same clean-up instead of announcing a ready update.
    if (token->isCancelled()) throw UpdateCancelledException();
    // Stored before the ready state is published, because installUpdate passes this digest along
    // as soon as it sees that state.
    _readyDigest = verified.digest;
    state.setValue(UpdateDownload(UpdateReady{tag, verified.path}));
    prompts->showBanner(t.updateReadyTip(), UpdatePrompts::Banner::success, [this] { installUpdate(); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Emptied before any message is awaited, so a new download can start while the failure is
    // still on screen.
    state.setValue(std::nullopt);
    clearUpdateDownloads();
    // An await is not allowed inside a catch handler, so the handlers just note whether a message
    // is still due and it is shown afterwards. A cancellation needs none.
    bool explained = true;
    try {
      std::rethrow_exception(failure);
    } catch (const UpdateCancelledException&) {
    } catch (const ReleaseFileMissingException&) {
      openReleasePage();
      prompts->showBanner(t.updateFileMissing(), UpdatePrompts::Banner::warning);
    } catch (...) {
      commonPrint().log(QStringLiteral("Update download failed: ") + compactError(failure), LogLevel::warning);
      explained = false;
    }
    if (!explained) {
      auto showing = _showUpdateFailure(updateFailureText(failure));
      co_await std::move(showing);
    }
  }
  // A newer download may have begun while the failure message was open; comparing tokens keeps
  // this run from removing the newer one's and making it impossible to cancel.
  if (_updateToken == token) _updateToken.reset();
}

// Opens the release page when the answer is true; false and no answer both leave it closed.
QCoro::Task<void> CommonAction::_showUpdateFailure(QString text) {
  auto showing = _prompts()->showFailure(std::move(text));
  const std::optional<bool> answer = co_await std::move(showing);
  if (answer == true) openReleasePage();
}

// Needs a ready file, a means of elevation and no installation in progress; otherwise it returns
// silently.
QCoro::Task<void> CommonAction::installUpdate() {
  const std::optional<UpdateDownload> state = container().read(updateDownloadStateProvider);
  const UpdateReady* ready = state ? std::get_if<UpdateReady>(&*state) : nullptr;
  const UpdateElevation elevation = updateElevation();
  if (!ready || !elevation || _installing) co_return;
  const UpdateReady file = *ready;
  _installing = true;
  bool installed = false;
  std::exception_ptr failure;
  try {
    auto installing = installVerifiedRelease(elevation, file.path, _readyDigest, file.tag);
    installed = co_await std::move(installing);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reset before the outcome is shown, so an open message does not block another attempt.
  _installing = false;
  if (failure) {
    // The file changed since it was verified: it is gone, and so is the update.
    commonPrint().log(QStringLiteral("Update install failed: ") + compactError(failure), LogLevel::warning);
    container().notifier(updateDownloadStateProvider).setValue(std::nullopt);
    clearUpdateDownloads();
    auto showing = _showUpdateFailure(updateFailureText(failure));
    co_await std::move(showing);
    co_return;
  }
  if (installed) {
    // apt-get may have run and failed (a dependency it could not meet): only the package's
    // version tells.
    auto asking = installedPackageVersionNow();
    const std::optional<QString> now = co_await std::move(asking);
    installed = now == releaseVersionOfTag(file.tag);
    if (!installed)
      commonPrint().log(QStringLiteral("Update install left version ") + now.value_or(QStringLiteral("none")),
                        LogLevel::warning);
  }
  // Here the ready state and the file are kept, unlike after an exception, so the user can try the
  // installation again.
  if (!installed) {
    auto showing = _showUpdateFailure(currentAppLocalizations().updateInstallFailed());
    co_await std::move(showing);
    co_return;
  }
  // The app exits after the installed version has been compared with the tag, so a failed
  // installation leaves it running.
  const std::shared_ptr<SystemAction> system = container().read(systemActionProvider);
  auto exiting = system->handleExit();
  co_await std::move(exiting);
}

// Sets the flag and nothing more: the running download notices it, empties the state and clears
// its files. Without a download it has no effect.
void CommonAction::cancelUpdateDownload() {
  if (_updateToken) _updateToken->cancel();
}

// Applies to a finished download; one still in progress is left to cancelUpdateDownload.
void CommonAction::discardUpdate() {
  auto& state = container().notifier(updateDownloadStateProvider);
  if (!state.value() || !std::holds_alternative<UpdateReady>(*state.value())) return;
  state.setValue(std::nullopt);
  clearUpdateDownloads();
}

// Turns off the setting that autoCheckUpdate reads first, so its later calls end before contacting
// the network.
void CommonAction::declineUpdateOffers() {
  container().notifier(appSettingProvider).update([](AppSettingProps s) {
    s.autoCheckUpdate = false;
    return s;
  });
}

}  // namespace ov

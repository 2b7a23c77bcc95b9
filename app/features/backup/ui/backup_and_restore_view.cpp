/*
 * Builds the backup page and runs its four operations. Tapping a row wraps a coroutine in a `work`
 * function; runBackupWork runs it under the loading tag and turns its result into an alert or
 * silence. Local and WebDAV variants differ just in the delivery or source handed to the shared
 * BackupAction. Both restores pass through restoreFrom, which asks for the scope first and then
 * fixes where the archive comes from. The reachability dot mirrors _connection, which build keeps
 * supplied with the current WebDAV settings.
 */
#include "app/features/backup/ui/backup_and_restore_view.h"

#include "app/common/datetime.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/backup/ui/webdav_form.h"
#include "app/features/backup/webdav_form_logic.h"
#include "app/common/ui/glyphs/tools_glyphs.h"
#include "app/manager/platform_choosers.h"
#include "app/providers/actions/backup.h"
#include "app/providers/config.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Shared by the spinner and the dot, so that the row keeps its layout when one replaces the other.
constexpr double kBackupDotSize = 12;

// Free coroutines, not capturing lambdas: their arguments live in the coroutine's frame.
QCoro::Task<bool> uploadBackupTo(std::shared_ptr<DAVClient> client, QString archivePath) {
  // The upload yields no value: a failure leaves as an exception through the co_await, so reaching
  // the `true` below means the archive was delivered.
  QCoro::Task<void> sending = client->upload(std::move(archivePath));
  co_await std::move(sending);
  co_return true;
}

// Saves the remote archive at `path` and hands the same path back as the file to restore from. The
// path is passed on without a move because it is still needed for the result.
QCoro::Task<std::optional<QString>> downloadBackupFrom(std::shared_ptr<DAVClient> client, QString path) {
  QCoro::Task<void> receiving = client->download(path);
  co_await std::move(receiving);
  co_return std::optional(path);
}

// The picked file is already on disk, so there is nothing to wait for; the coroutine exists to
// give a local path the same shape as a download.
QCoro::Task<std::optional<QString>> chosenBackupFile(QString path) { co_return std::optional(path); }

// Holding the action by value keeps it alive until the backup has ended, even if the page that
// started it is gone by then.
QCoro::Task<bool> backupThrough(std::shared_ptr<BackupAction> action, BackupAction::Delivery deliver) {
  QCoro::Task<bool> running = action->backup(std::move(deliver));
  co_return co_await std::move(running);
}

// `fetchedWith` carries the WebDAV settings in use when the restore was started, and is empty for
// a local file.
QCoro::Task<bool> restoreThrough(std::shared_ptr<BackupAction> action, RestoreOption option, BackupAction::Source source,
                                 std::optional<DAVProps> fetchedWith) {
  QCoro::Task<bool> running = action->restore(option, std::move(source), std::move(fetchedWith));
  co_return co_await std::move(running);
}

// Under the page's loading tag; a failure is an alert with `title`, a completed work (true) an
// alert with `success`, a cancelled one (false) nothing.
QCoro::Task<void> runBackupWork(std::function<QCoro::Task<bool>()> work, QString success, QString title) {
  // The outcome has three states: empty when the work failed, false when it was cancelled, true
  // when it completed. Testing `done` before `*done` keeps the first two apart from success, so a
  // cancelled file dialog shows no alert.
  auto running = appRuns().loadingRun(std::move(work), LoadingTag::backup_restore, false, title);
  const std::optional<bool> done = co_await std::move(running);
  if (done && *done) appRuns().feedback().showAlert(success, title);
}

WidgetRef backupTextRow(const QString& title, std::function<void()> onTap) {
  auto row = tk::make<ListItem>(tk::make<tk::Text>(title));
  row->onTap = std::move(onTap);
  return row;
}

// A spinner while the test runs, then a dot in the success or error colour; the change fades.
WidgetRef connectionIndicator(tk::BuildContext& context, std::optional<bool> reachable) {
  // The three keys tell the states apart. "up" and "down" are both a SizedBox of the same size, so
  // without different keys a change from one to the other would look like the same child and there
  // would be nothing to fade between.
  WidgetRef shown;
  if (!reachable) {
    shown = tk::make<tavik::ActivityIndicator>(kBackupDotSize, std::nullopt, false, tk::valueKey("checking"));
  } else {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    tk::BoxDecoration dot;
    dot.shape = tk::BoxShape::circle;
    dot.color = *reachable ? tavik::ColorSchemeExtension::success(scheme) : scheme.error;
    shown = tk::make<tk::SizedBox>(kBackupDotSize, kBackupDotSize, tk::make<tk::DecoratedBox>(dot), tk::valueKey(*reachable ? "up" : "down"));
  }
  return tk::make<tk::AnimatedSwitcher>(shown, std::chrono::milliseconds(200));
}

}  // namespace

std::unique_ptr<tk::StateBase> BackupAndRestore::createState() const { return std::make_unique<BackupAndRestoreState>(); }

void BackupAndRestoreState::initState() {
  // A test runs as the page opens; the listener comes after, so none fires during start-up.
  _connection.update(StateScope::containerOf(context()).read(davSettingProvider));
  // The value passed in is ignored because remoteSection reads _connection.value() again during
  // the rebuild.
  _connection.addListener(_guard.bind([this](std::optional<bool>) { setState(); }));
}

// Drops the listener and marks the controller as disposed, so a ping still under way ends without
// reaching this state.
void BackupAndRestoreState::dispose() { _connection.dispose(); }

// The texts and the action are read from the context here, before the work starts; the work itself
// holds its own reference to the action and does not touch the context.
void BackupAndRestoreState::backupOnLocal() {
  const AppLocalizations t = AppLocalizations::of(context());
  auto action = StateScope::containerOf(context()).read(backupActionProvider);
  // The file name and the picker are looked up when the work runs, under the loading tag, not when
  // the row is built.
  std::function<QCoro::Task<bool>()> work = [action] {
    return backupThrough(action, deliverToChosenFile(platformChoosers().picker, getBackupFileName()));
  };
  _guard.run(runBackupWork(std::move(work), t.backupSuccess(), t.backup()));
}

// Does nothing without a bound account. The client is captured by shared pointer, so if the
// settings change during the upload, the running backup finishes with the account it began with
// while the controller already holds a new client.
void BackupAndRestoreState::backupOnWebDAV() {
  const std::shared_ptr<DAVClient> client = _connection.client();
  if (!client) return;
  const AppLocalizations t = AppLocalizations::of(context());
  auto action = StateScope::containerOf(context()).read(backupActionProvider);
  std::function<QCoro::Task<bool>()> work = [action, client] {
    return backupThrough(action, [client](QString archive) { return uploadBackupTo(client, std::move(archive)); });
  };
  _guard.run(runBackupWork(std::move(work), t.backupSuccess(), t.backup()));
}

void BackupAndRestoreState::restoreOnLocal() { _guard.run(restoreFrom(false)); }

// Checked before the question is asked: with no account, the options dialog does not open.
void BackupAndRestoreState::restoreOnWebDAV() {
  if (_connection.client()) _guard.run(restoreFrom(true));
}

// Asks for the scope, then settles the source, then runs the restore. The two kinds of source
// share one signature: given a suggested path, return the path of the archive, or empty.
QCoro::Task<void> BackupAndRestoreState::restoreFrom(bool webdav) {
  // Taken before the first wait and tested after each one in this function that lets the user act.
  // The page may close while a dialog is open, and the context and _connection must not be used
  // after that.
  const auto token = _guard.token();
  auto asking = awaitable(dialogs().showCommonDialog<RestoreOption>(tk::make<RestoreOptionsDialog>(), &context()));
  const std::optional<RestoreOption> option = co_await asking;
  if (!option || !token) co_return;
  ProviderContainer& container = StateScope::containerOf(context());
  const AppLocalizations t = AppLocalizations::of(context());
  BackupAction::Source source;
  std::optional<DAVProps> fetchedWith;
  if (webdav) {
    // Read again although restoreOnWebDAV has checked it: the account may have been removed while
    // the dialog was open.
    const std::shared_ptr<DAVClient> client = _connection.client();
    if (!client) co_return;
    // Read with no wait between this and the client above, and kept so that the restore knows
    // which settings the archive was fetched with.
    fetchedWith = container.read(davSettingProvider);
    source = [client](QString suggested) { return downloadBackupFrom(client, std::move(suggested)); };
  } else {
    QCoro::Task<std::optional<PickedFile>> picking = platformChoosers().picker.pickerFile();
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!picked || !token) co_return;
    // Ignores the suggested path, since the file stays where the user picked it.
    source = [path = picked->path](QString) { return chosenBackupFile(path); };
  }
  auto action = container.read(backupActionProvider);
  const RestoreOption chosen = *option;
  std::function<QCoro::Task<bool>()> work = [action, chosen, source, fetchedWith] {
    return restoreThrough(action, chosen, source, fetchedWith);
  };
  QCoro::Task<void> running = runBackupWork(std::move(work), t.restoreSuccess(), t.restore());
  co_await std::move(running);
}

// Without settings this is a single row with a button to bind an account; with them, the account,
// file, backup and restore rows.
WidgetRef BackupAndRestoreState::remoteSection(tk::BuildContext& context, const std::optional<DAVProps>& dav) {
  const AppLocalizations t = AppLocalizations::of(context);
  const tavik::SectionOptions options{.atTop = true, .footer = std::nullopt, .last = false, .title = t.remote()};
  // The tap handlers run after this call has returned and hold the context by address, so it must
  // live as long as the rows do.
  tk::BuildContext* at = &context;
  if (!dav) {
    auto bind = tk::make<tavik::FilledButton>([at] { showWebDAVForm(*at, std::nullopt); }, tk::make<tk::Text>(t.bind()));
    auto row = tk::make<ListItem>(tk::make<tk::Text>(t.noInfo()));
    row->leading = tk::make<tavik::GlyphIcon>(ToolsGlyphs::backup());
    row->subtitle = tk::make<tk::Text>(t.pleaseBindWebDAV());
    row->trailing = bind;
    return tavik::generateSection(std::vector<WidgetRef>{row}, options);
  }
  auto name = tk::make<tk::Text>(dav->user);
  name->maxLines = 1;
  name->overflow = tk::TextOverflow::ellipsis;
  auto connectivity = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Text>(t.connectivity()),
                                                                connectionIndicator(context, _connection.value())});
  // Copied because `dav` refers to a local of build, which is gone by the time the edit button is
  // pressed.
  const DAVProps current = *dav;
  // The name is cut to one line with an ellipsis; the tooltip still gives it in full.
  auto account = tk::make<ListItem>(tk::make<tavik::Tooltip>(dav->user, name));
  account->subtitle = connectivity;
  account->trailing = tk::make<tavik::TextButton>([at, current] { showWebDAVForm(*at, current); }, tk::make<tk::Text>(t.edit()));
  _InputAction file;
  file.title = t.file();
  file.value = dav->fileName;
  file.maxLength = kWebDavFileNameMaxLength;
  file.resetValue = QString::fromLatin1(kDefaultWebDavFileName);
  file.keyboardType = tk::TextInputType::text;
  // Starts from the settings as they are when the answer arrives, not from those of this build, so
  // that an account edited in between is not overwritten. Storing a new name replaces the client
  // but starts no new ping, as DAVConnectionController::update leaves the name out of its
  // comparison.
  file.onChanged = [at](const std::optional<QString>& answer) {
    auto& settings = StateScope::containerOf(*at).notifier(davSettingProvider);
    settings.setValue(withRemoteFileName(StateScope::containerOf(*at).read(davSettingProvider), answer));
  };
  auto fileRow = ListItem::input(tk::make<tk::Text>(t.file()), tk::make<tk::Text>(dav->fileName), std::move(file));
  return tavik::generateSection(std::vector<WidgetRef>{account, fileRow, backupTextRow(t.backup(), [this] { backupOnWebDAV(); }),
                                 backupTextRow(t.restore(), [this] { restoreOnWebDAV(); })},
                                options);
}

WidgetRef BackupAndRestoreState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  // The settings are followed twice: this listener passes changes to the connection, which pings
  // again if the account differs, while the watch below supplies the value the page is drawn from.
  _watches.listen(context, davSettingProvider, [this](const auto&, const std::optional<DAVProps>& next) { _connection.update(next); });
  const std::optional<DAVProps> dav = _watches.watch(context, davSettingProvider);
  const bool loading = _watches.watch(context, loadingProvider(LoadingTag::backup_restore));
  // Selects the one field the page shows instead of watching the whole of the app settings.
  const RestoreStrategy strategy =
      _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.restoreStrategy; });

  auto strategyRow = ListItem::options<RestoreStrategy>(
      [at = &context](const RestoreStrategy& chosen) {
        // Changes one field on the current settings, so the others keep their latest values.
        StateScope::containerOf(*at).notifier(appSettingProvider).update([chosen](AppSettingProps p) {
          p.restoreStrategy = chosen;
          return p;
        });
      },
      {RestoreStrategy::compatible, RestoreStrategy::override},
      [t](const RestoreStrategy& s) {
        return s == RestoreStrategy::compatible ? t.restoreStrategyCompatible() : t.restoreStrategyOverride();
      },
      tk::make<tk::Text>(t.restoreStrategy()), strategy);
  std::vector<WidgetRef> sections{
      remoteSection(context, dav),
      tavik::generateSection(std::vector<WidgetRef>{backupTextRow(t.backup(), [this] { backupOnLocal(); }),
                              backupTextRow(t.restore(), [this] { restoreOnLocal(); })},
                             {.atTop = false, .footer = std::nullopt, .last = false, .title = t.local()}),
      tavik::generateSection(std::vector<WidgetRef>{strategyRow}, {.atTop = false, .footer = std::nullopt, .last = true, .title = t.options()}),
  };
  auto column = tk::make<tk::Column>(std::move(sections));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  auto body = tk::make<tk::SingleChildScrollView>(
      tk::make<tk::Padding>(insets.page(contentTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), column));
  auto scaffold = tk::make<Scaffold>(body);
  scaffold->title = t.backupAndRestore();
  scaffold->loading = loading;
  return scaffold;
}

WidgetRef RestoreOptionsDialog::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  tk::BuildContext* at = &context;
  // Popping with the option is what resumes restoreFrom; a dialog closed in another way gives it
  // an empty result and the restore ends there.
  const auto choice = [at](const QString& text, RestoreOption option) {
    return backupTextRow(text, [at, option] { tk::Navigator::of(*at).pop(tk::RouteResult(option)); });
  };
  auto title = tk::make<tk::Text>(t.restore(), tavik::AppTextStyleExt::of(tavik::AppTextStyle::headline, context));
  std::vector<WidgetRef> rows{tk::make<tk::Padding>(tk::EdgeInsets{24, 20, 24, 8}, title),
                              choice(t.restoreOnlyConfig(), RestoreOption::onlyProfiles),
                              choice(t.restoreAllData(), RestoreOption::all), tk::make<tk::SizedBox>(std::nullopt, 12.0)};
  auto column = tk::make<tk::Column>(std::move(rows));
  // Keeps the dialog as tall as its rows instead of filling the height it is offered.
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

}  // namespace ov

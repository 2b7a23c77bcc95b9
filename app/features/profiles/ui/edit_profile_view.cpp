/*
 * Turns the typed fields of one profile, and new file content if there is some, into a single
 * saved edit. The text controllers hold the draft, input() takes a snapshot of it, and issue()
 * checks that snapshot for both confirm() and build(). Content from the text editor or an upload
 * waits in _pending and is handed to saveProfileFile() only in confirm(). While it waits, build()
 * wraps the page in a guard that sends a back press to handleBack(). The sheet can close while a
 * coroutine is suspended, so guard tokens taken beforehand tell whether the state still exists.
 */
#include "app/features/profiles/ui/edit_profile_view.h"

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/details/subscription_info_view.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/error_banner.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/state_scope.h"
#include "app/features/profiles/profile_menu.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

constexpr int kNameLimit = 64;     // characters
constexpr int kUrlLimit = 2048;    // characters
constexpr int kIntervalDigits = 10;

// The stored profile with this id, else `fallback`.
Profile storedOr(ProviderContainer& container, const Profile& fallback) {
  // Searches what the provider holds at this moment, so confirm() bases its edit on the current
  // profile and not on the copy the sheet was opened with. A profile no longer listed yields that
  // copy.
  for (const Profile& p : container.read(profilesProvider))
    if (p.id == fallback.id) return p;
  return fallback;
}

}  // namespace

QCoro::Task<void> renameProfile(Profile profile, bool selectAll) {
  const AppLocalizations t = currentAppLocalizations();
  auto input = std::make_shared<tavik::InputDialog>(t.rename(), profile.label);
  input->labelText = t.name();
  input->maxLength = kNameLimit;
  input->selectAll = selectAll;
  input->validator = [t](const QString& value) { return validateProfileName(t, value); };
  auto asking = awaitable(dialogs().showCommonDialog<QString>(input));
  const auto name = co_await asking;
  // No value means the dialog was dismissed. The same name also ends here: "Home" answered with
  // "Home" stores nothing, while "home" would be stored.
  if (!name || *name == profile.label) co_return;
  Profile renamed = profile;
  renamed.label = *name;
  // Read once the dialog has answered; the view that asked may be gone.
  StateScope::rootContainer().read(profilesActionProvider)->putProfile(renamed);
}

std::unique_ptr<tk::StateBase> EditProfileView::createState() const { return std::make_unique<EditProfileViewState>(); }

// Fills the draft once. Later changes to the stored profile do not reach the fields; confirm()
// brings the two together through storedOr().
void EditProfileViewState::initState() {
  const Profile& p = widget().profile;
  _label = std::make_unique<tk::TextEditingController>(p.label);
  _url = std::make_unique<tk::TextEditingController>(p.url);
  _ageSecretKey = std::make_unique<tk::TextEditingController>(p.ageSecretKey);
  _interval = std::make_unique<tk::TextEditingController>(intervalText(p.autoUpdateDuration));
  _autoUpdate = p.autoUpdate;
  _fileInfo = getFileInfo(p.filePath());
  // The banner and the error marks follow the typing once problems show.
  for (auto* c : {_label.get(), _url.get(), _interval.get()})
    c->addListener([this] {
      // Until confirm() has refused once there is no mark to refresh, so typing does not rebuild
      // the page. After that a change here rebuilds it, and build() checks the new text.
      if (_showProblems) setState();
    });
}

// Runs however the sheet ends, saved or dismissed. The port may be unset, hence the test.
void EditProfileViewState::dispose() {
  if (const auto& apply = profilesPorts().autoApplyProfile) apply();
}

void EditProfileViewState::setAutoUpdate(bool on) { setState([&] { _autoUpdate = on; }); }

ProfileEditInput EditProfileViewState::input() const {
  return {_label->text(), _url->text(), _ageSecretKey->text(), _interval->text(), _autoUpdate};
}

std::optional<ProfileIssue> EditProfileViewState::issue() const {
  return profileEditIssue(widget().profile.type, input(), currentAppLocalizations());
}

void EditProfileViewState::setPendingBytes(QByteArray bytes) {
  setState([&] {
    // The size must be read before the next line moves the bytes away. The row then describes the
    // waiting content: 2048 new bytes show as that size, changed now, though nothing has been
    // written yet. Absent file info stays absent, which keeps the row hidden.
    if (_fileInfo) _fileInfo = FileInfo{bytes.size(), DateTime::now()};
    _pending = std::move(bytes);
  });
}

void EditProfileViewState::close() {
  // Can be reached after a wait, when the state may be gone and its context must not be used.
  if (_guard.alive()) tavik::BuildContextExtension::safeNestedPop(context());
}

// An issue keeps the sheet open with its marks. Without pending bytes the profile is stored, or
// its download scheduled, and the sheet closes at once. With pending bytes the file is saved
// first, and the profile that the save returns is the one stored.
QCoro::Task<void> EditProfileViewState::confirm() {
  // The flag is raised only on the path with pending bytes, the one that suspends. A second press
  // of save during its dialog or its write ends here.
  if (_confirming) co_return;
  if (issue()) {
    setState([&] { _showProblems = true; });
    co_return;
  }
  const AppLocalizations t = currentAppLocalizations();
  ProviderContainer& container = StateScope::containerOf(context());
  const std::shared_ptr<ProfilesAction> profiles = container.read(profilesActionProvider);
  const Profile base = storedOr(container, widget().profile);
  Profile edited = editedProfile(base, input());
  const auto alive = _guard.token();
  if (!_pending) {
    // A changed source sends the edited profile to updateProfile() instead of putProfile(). The
    // timer's closure owns copies of all it uses, so it needs nothing of this state when it fires.
    if (profileSourceChanged(base, edited)) {
      // Not tied to the editor: it has closed by the time the download starts.
      appClock().startTimer(EditProfileView::kUpdateDelay, [profiles, edited] {
        appRuns().safeRun([profiles, edited]() { return profiles->updateProfile(edited); });
      });
    } else {
      profiles->putProfile(edited);
    }
    close();
    co_return;
  }
  _confirming = true;
  // Only a subscription that updates itself raises the question. Yes switches automatic update off
  // in the edited profile; no or a dismissed dialog leaves it on. The save goes ahead either way.
  if (edited.type == ProfileType::url && edited.autoUpdate) {
    MessageOptions options;
    options.title = t.tip();
    auto asking = awaitable(dialogs().showMessage(t.profileHasUpdate(), options));
    const auto answer = co_await asking;
    if (answer == true) edited.autoUpdate = false;
  }
  const QByteArray bytes = *_pending;
  // Named operations and tasks: GCC 12 mishandles lambda temporaries inside co_await.
  auto save = [profiles, edited, bytes]() { return profiles->saveProfileFile(edited, bytes); };
  auto saving = appRuns().safeRun(std::move(save));
  const auto saved = co_await std::move(saving);
  // The state may have ended during the save, so this test must come before _confirming is
  // touched.
  if (!alive) co_return;
  _confirming = false;
  // A failed save keeps both the pending bytes and the sheet. As the flag is already lowered, save
  // can be pressed again.
  if (!saved) co_return;
  profiles->putProfile(*saved);
  _pending.reset();
  close();
}

// The future tells whether the page may go. The callback completes it on each of its paths, even
// when the state is gone, so the back press does not stay unanswered.
tk::Future<bool> EditProfileViewState::handleBack() {
  tk::Completer<bool> done;
  const AppLocalizations t = currentAppLocalizations();
  MessageOptions options;
  options.title = t.tip();
  dialogs().showMessage(t.fileIsUpdate(), options).then([this, alive = _guard.token(), done](const std::optional<bool>& answer) mutable {
    if (!alive) return done.complete(false);
    if (answer == true) {
      // The state goes in as a parameter because a coroutine lambda's captures live in the lambda
      // object, which dies at the end of this statement while the task may still be suspended.
      // confirm() closes the sheet itself on success, so this back press is answered with false.
      [](EditProfileViewState* self) -> QCoro::Task<void> { co_await self->confirm(); }(this);
      return done.complete(false);
    }
    _pending.reset();
    done.complete(true);
  });
  return done.future();
}

void EditProfileViewState::editFile(tk::BuildContext& context) {
  const Profile& p = widget().profile;
  auto page = tk::make<EditorPage>(p.label.isEmpty() ? QString::number(p.id) : p.label);
  page->language = Language::yaml;
  // Content already taken from the editor in this sheet is reopened from memory, since the file
  // does not hold it before confirm(). Otherwise the file is read. Both captures are copies made
  // when the page is set up.
  page->open = [path = p.filePath(), edited = _lastEdited]() -> QCoro::Task<std::shared_ptr<tavik::CodeDocument>> {
    if (edited) co_return ov::editorDocument(QString::fromUtf8(*edited));
    co_return co_await openEditorFile(path);
  };
  const auto alive = _guard.token();
  // Hands the bytes back when the core takes them (or could not be asked); true: the editor closes.
  auto take = [this, alive, profiles = StateScope::containerOf(context).read(profilesActionProvider)](QByteArray bytes) -> QCoro::Task<bool> {
    RunOptions options;
    options.silence = false;
    auto check = [profiles, bytes]() { return profiles->validateConfigWithData(bytes); };
    auto checking = appRuns().safeRun(std::move(check), options);
    const auto message = co_await std::move(checking);
    // The outer optional is empty when the check itself did not complete, the inner one when it
    // had nothing to report. Only a message present in both keeps the editor open.
    if (message && *message) {
      dialogs().showAlert(tk::TextSpan(**message), currentAppLocalizations().tip());
      co_return false;
    }
    if (alive) {
      _lastEdited = bytes;
      setPendingBytes(bytes);
    }
    co_return true;
  };
  page->onSave = [take](tk::BuildContext& c, QString, EditorContentRef content) -> QCoro::Task<void> {
    const QByteArray bytes = co_await content->readBytes();
    // Only the editor closes: the edit stays pending in this sheet until its own confirm.
    if (co_await take(bytes)) closeEditorPage(c);
  };
  page->onPop = [take](tk::BuildContext&, QString title, EditorContentRef content) -> QCoro::Task<bool> {
    MessageOptions options;
    options.title = title;
    auto asking = awaitable(dialogs().showMessage(currentAppLocalizations().hasCacheChange(), options));
    const auto answer = co_await asking;
    // Only a clear yes keeps the text; no or a dismissed dialog closes the editor without it.
    if (answer != true) co_return true;
    // Goes through the same check as a save, so text that is rejected keeps the editor open
    // instead of being lost.
    co_return co_await take(co_await content->readBytes());
  };
  pushNestedPage<bool>(context, page);
}

QCoro::Task<void> EditProfileViewState::uploadFile() {
  const auto alive = _guard.token();
  auto pick = []() { return profilesPorts().pickFile(); };
  auto picking = appRuns().safeRun(std::move(pick));
  const auto picked = co_await std::move(picking);
  // Stops when picking failed, when no file was chosen, or when the sheet has gone meanwhile.
  if (!picked || !*picked || !alive) co_return;
  auto read = [file = **picked]() { return readBytes(file)(); };
  auto reading = appRuns().safeRun(std::move(read));
  const auto bytes = co_await std::move(reading);
  if (bytes && alive) setPendingBytes(*bytes);
}

WidgetRef EditProfileViewState::buildFileRow(tk::BuildContext& context) {
  if (!_fileInfo) return tk::make<tk::SizedBox>(0.0, 0.0);
  const AppLocalizations t = AppLocalizations::of(context);
  WidgetRef subtitle;
  if (_fileInfo->lastModified)
    subtitle = tk::make<LastUpdateTimeText>(_fileInfo->lastModified, tavik::BuildContextExtension::listCaptionStyle(context));
  else
    subtitle = tk::make<tk::Text>(t.unknown(), tavik::BuildContextExtension::listCaptionStyle(context));
  auto trailing = tk::make<tk::Row>(std::vector<WidgetRef>{
      tk::make<tk::Text>(trafficText(_fileInfo->size), tavik::BuildContextExtension::listValueStyle(context)),
      tk::make<tavik::GlyphIcon>(forwardChevronGlyph(), std::nullopt, 16.0)});
  trailing->mainAxisSize = tk::MainAxisSize::min;
  trailing->spacing = 4;
  auto row = tk::make<ListItem>(tk::make<tk::Text>(t.profile()));
  row->subtitle = subtitle;
  row->trailing = trailing;
  tk::BuildContext* at = &context;
  row->onTap = [this, at] { editFile(*at); };
  std::vector<tavik::PopupMenuItem> menu(2);
  menu[0].label = t.edit();
  menu[0].glyph = profileMenuGlyph(ProfileMenuAction::edit);
  menu[0].onTap = [this, at] { editFile(*at); };
  menu[1].label = t.upload();
  menu[1].glyph = profileMenuGlyph(ProfileMenuAction::exportFile);
  menu[1].onTap = [this] { uploadFile(); };
  return tk::make<tavik::ContextMenuRegion>(menu, row);
}

WidgetRef EditProfileViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const bool isUrl = widget().profile.type == ProfileType::url;
  const auto problem = _showProblems ? issue() : std::nullopt;
  auto field = [&](const QString& title, tk::TextEditingController& controller, const QString& hint, int limit,
                   std::optional<ProfileField> which) {
    auto input = tk::make<FormRowTextField>();
    input->controller = &controller;
    input->hintText = hint;
    input->inputFormatters = {tk::lengthLimitingFormatter(limit)};
    auto row = tk::make<FormRow>(title);
    row->trailing = input;
    // issue() reports one problem at a time, so at most one row is marked. With both name and
    // address wrong, the second mark appears only once the first is put right.
    row->hasError = problem && which && problem->field == *which;
    return row;
  };

  std::vector<WidgetRef> first{field(t.name(), *_label, t.required(), kNameLimit, ProfileField::label)};
  if (isUrl) first.push_back(field(QStringLiteral("URL"), *_url, t.required(), kUrlLimit, ProfileField::url));
  auto key = tk::make<FormRowSecretTextField>();
  key->controller = _ageSecretKey.get();
  key->hintText = t.optional();
  auto keyRow = tk::make<FormRow>(t.ageSecretKey());
  keyRow->trailing = key;
  first.push_back(keyRow);

  std::vector<WidgetRef> content;
  content.push_back(tk::make<ErrorBanner>(problem ? std::optional<QString>(problem->message) : std::nullopt));
  content.push_back(tavik::generateSection(first, {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt}));
  if (isUrl) {
    auto autoRow = tk::make<FormRow>(t.autoUpdate());
    autoRow->trailing = tk::make<tavik::Switch>(_autoUpdate, [this](bool on) { setAutoUpdate(on); }, t.autoUpdate());
    autoRow->onTap = [this] { setAutoUpdate(!_autoUpdate); };
    std::vector<WidgetRef> second{autoRow};
    // Switching off hides the row but leaves its controller alone: an interval of 60 is there
    // again when the switch goes back on, and input() carries it in both positions.
    if (_autoUpdate) {
      auto minutes = tk::make<FormRowTextField>();
      minutes->controller = _interval.get();
      minutes->hintText = t.required();
      minutes->inputFormatters = TextInputLimits::digitsOnly(kIntervalDigits);
      auto value = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Expanded>(minutes), tk::make<tk::Text>(t.minutes())});
      value->spacing = 8;
      auto intervalRow = tk::make<FormRow>(t.autoUpdateInterval());
      intervalRow->trailing = value;
      intervalRow->hasError = problem && problem->field == ProfileField::autoUpdateInterval;
      second.push_back(intervalRow);
    }
    content.push_back(tavik::generateSection(second));
  }
  content.push_back(tavik::generateSection({buildFileRow(context)}, {.atTop = false, .footer = std::nullopt, .last = true, .title = std::nullopt}));
  auto column = tk::make<tk::Column>(std::move(content));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  WidgetRef body = tk::make<tk::SingleChildScrollView>(
      tk::make<tk::Padding>(insets.page(sectionsTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), column));

  auto scaffold = tk::make<Scaffold>(body);
  scaffold->title = t.edit();
  tavik::IconButtonData save;
  save.glyph = checkGlyph();
  save.tooltip = t.save();
  save.onPressed = tavik::ActionRef([this] { confirm(); });
  scaffold->confirmAction = save;
  // Only replaced file content is guarded. With nothing but changed fields the page is returned
  // bare, and back leaves without the question.
  if (!_pending) return scaffold;
  return tk::make<tavik::PopGuard>(scaffold, [this](tk::BuildContext&) { return handleBack(); });
}

}  // namespace ov

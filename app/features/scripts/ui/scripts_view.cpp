/*
 * Shows the stored scripts as a reorderable list and runs what the user does with them. Rows
 * report taps and menu choices through callbacks the page supplies; the page opens an editor or a
 * dialog, or starts a task, and changes go through the scripts action, except the order, which
 * goes to the scripts notifier. The list is then redrawn from the watched provider, not from the
 * result of a task. Tasks suspend while dialogs, downloads and writes are pending, so the page's
 * guard accompanies the work that continues in this state.
 */
#include "app/features/scripts/ui/scripts_view.h"

#include <QFile>

#include "app/common/exception.h"
#include "app/common/request.h"
#include "app/common/string.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/state_scope.h"
#include "app/l10n/locale.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/resource_list_page.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/features/scripts/script_edits.h"
#include "app/models/path_glyph.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/scripts.h"
#include "app/providers/profile_state.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace ov {

using tk::WidgetRef;

namespace {

const Glyph& scriptsScratchGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M6 3h8l5 5v13H6zM14 3v5h5M10.5 12l-2 2 2 2M14 12l2 2-2 2"}});
  return g;
}

// The provider's value is optional, and none counts as an empty list, so callers need no case of
// their own for it.
QList<Script> storedScriptsOf(ProviderContainer& container) {
  return container.read(scriptsProvider).value_or(QList<Script>{});
}

// The name dialog of a save without a title: the trimmed name, none when cancelled or blank.
QCoro::Task<std::optional<QString>> askScriptName(ProviderContainer* container, std::optional<Script> except) {
  const AppLocalizations t = currentAppLocalizations();
  auto input = std::make_shared<tavik::InputDialog>(t.save(), QString());
  input->labelText = t.pleaseEnterScriptName();
  input->maxLength = 64;  // characters
  // The stored list is read again at each validation, so a script added while the dialog is open
  // counts too. The container is held by pointer and has to outlive the dialog.
  input->validator = [container, except](const QString& text) {
    return scriptNameIssue(text, storedScriptsOf(*container), except, currentAppLocalizations());
  };
  auto asking = awaitable(dialogs().showCommonDialog<QString>(input));
  const std::optional<QString> answer = co_await std::move(asking);
  if (!answer || answer->trimmed().isEmpty()) co_return std::nullopt;
  co_return answer->trimmed();
}

// What a row can ask of the page. The row passes its script along, so one set of callbacks serves
// the whole list.
struct ScriptRowActions {
  std::function<void(const Script&)> open, editUrl, update, remove;
};

// One row: its menu exists only while the script is not downloading.
class ScriptsRow final : public tk::StatefulWidget {
 public:
  ScriptsRow(Script script, ScriptRowActions actions) : script(std::move(script)), actions(std::move(actions)) {}
  Script script;
  ScriptRowActions actions;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Builds the tile and its context menu. The trailing part watches the same updating key in a state
// of its own, so the menu and the indicator follow the same download.
class ScriptsRowState final : public tk::State<ScriptsRow> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const Script& s = widget().script;
    const bool updating = _watches.watch(context, isUpdatingProvider(s.updatingKey()));
    const AppLocalizations t = AppLocalizations::of(context);
    auto title = tk::make<tk::Text>(s.label);
    title->maxLines = 1;
    title->overflow = tk::TextOverflow::ellipsis;
    auto item = tk::make<ListItem>(title);
    item->subtitle = tk::make<tk::Text>(s.url ? t.remote() : t.local(), tavik::BuildContextExtension::listCaptionStyle(context));
    item->trailing = tk::make<_ScriptTrailing>(s);
    // Copied out of the widget, because the closures below run after build has returned and the
    // widget may have been replaced by then.
    const ScriptRowActions actions = widget().actions;
    item->onTap = [actions, s] { actions.open(s); };

    // Left unset when there are no entries, so the region is given no menu at all rather than an
    // empty one.
    std::optional<std::vector<tavik::PopupMenuItem>> menu;
    const std::vector<ScriptMenuEntry> entries = scriptMenuEntries(s, updating);
    if (!entries.empty()) {
      menu.emplace();
      for (const ScriptMenuEntry entry : entries) {
        tavik::PopupMenuItem m;
        switch (entry) {
          case ScriptMenuEntry::edit:
            m = {.label = t.edit(), .glyph = pencilGlyph(), .onTap = [actions, s] { actions.open(s); }};
            break;
          case ScriptMenuEntry::url:
            m = {.label = t.url(), .glyph = resourceLinkGlyph(), .onTap = [actions, s] { actions.editUrl(s); }};
            break;
          case ScriptMenuEntry::sync:
            m = {.label = t.sync(), .glyph = resourceSyncGlyph(), .onTap = [actions, s] { actions.update(s); }};
            break;
          case ScriptMenuEntry::remove:
            m = {.label = t.delete_(), .glyph = trashGlyph(), .onTap = [actions, s] { actions.remove(s); }, .destructive = true};
            break;
        }
        menu->push_back(std::move(m));
      }
    }
    return tk::make<tavik::ContextMenuRegion>(std::move(menu), item);
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> ScriptsRow::createState() const { return std::make_unique<ScriptsRowState>(); }

// Picks the indicator or the time from the updating key and passes it through a switcher, so a
// download that starts or ends changes the row's end with a transition.
class ScriptTrailingState final : public tk::State<_ScriptTrailing> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const Script& s = widget().script;
    const bool updating = _watches.watch(context, isUpdatingProvider(s.updatingKey()));
    WidgetRef shown;
    if (updating) {
      shown = tk::make<tavik::ActivityIndicator>(24.0, std::nullopt, false, tk::valueKey(QStringLiteral("updating")));
    } else {
      auto time = tk::make<LastUpdateTimeText>(s.lastUpdateTime, tavik::BuildContextExtension::listCaptionStyle(context), true);
      // This key differs from the indicator's, which lets the switcher tell the two apart, and it
      // stays the same from one update time to the next.
      shown = tk::make<tk::KeyedSubtree>(time, tk::valueKey(QStringLiteral("time")));
    }
    auto fade = tk::make<tk::AnimatedSwitcher>(
        shown, tavik::BuildContextExtension::motionDuration(context, std::chrono::milliseconds(300)));
    const double inset = tavik::ListInsets::of(context).inner;
    return tk::make<tk::Padding>(tk::EdgeInsets{0, 0, inset, 0}, fade);
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> _ScriptTrailing::createState() const { return std::make_unique<ScriptTrailingState>(); }

// Everything that can refuse the save comes before the write: first the name, then the duplicate
// check. The container and the action are used again after suspensions, so both have to outlive
// the whole save.
QCoro::Task<bool> saveEditedScript(ProviderContainer* container, ScriptsAction& action, std::optional<Script> script,
                                   QString title, EditorContentRef content) {
  std::optional<QString> name = title.trimmed();
  if (name->isEmpty()) {
    auto asking = askScriptName(container, script);
    name = co_await std::move(asking);
    if (!name) co_return false;
  }
  const AppLocalizations t = currentAppLocalizations();
  // A title typed in the editor has not been through the name dialog's validator, so duplicates
  // are checked here as well. The script being edited is the exception, which lets it keep its own
  // label.
  if (hasLabel(storedScriptsOf(*container), *name, script)) {
    dialogs().showAlert(tk::TextSpan(t.existsTip(t.name())));
    co_return false;
  }
  // An existing script is copied so that its other fields, such as the address, carry over. The
  // label is set afterwards because that copy still has the old one.
  Script named = script ? *script : Script::create(*name);
  named.label = *name;
  auto reading = content->readText();
  const QString text = co_await std::move(reading);
  // A failed write is shown as an alert and the editor stays open with the text.
  auto write = [&action, named, text]() -> QCoro::Task<void> {
    auto putting = action.putScript(named.save(text));
    co_await std::move(putting);
  };
  RunOptions options;
  options.silence = false;
  auto running = appRuns().safeRun(std::move(write), options);
  co_return bool(co_await std::move(running));
}

std::unique_ptr<tk::StateBase> ScriptsView::createState() const { return std::make_unique<ScriptsViewState>(); }

// The pointer is not owned: it is valid only as long as the container keeps the action.
void ScriptsViewState::initState() { _scriptsAction = StateScope::containerOf(context()).read(scriptsActionProvider).get(); }

void ScriptsViewState::handleToEditor(std::optional<Script> script) {
  auto page = tk::make<EditorPage>(script ? script->label : QString());
  page->titleEditable = true;
  page->language = Language::javaScript;
  page->schema = EditorSchema::config;
  if (script) {
    // An existing script is read from its file through this callback, while a new one has no file
    // yet and gets its text directly.
    page->open = [path = script->path()] { return openEditorFile(path, scriptStarterText()); };
  } else {
    page->text = scriptStarterText();
  }
  // The editor page calls the callbacks below, so they capture the action and the script rather
  // than this state.
  ScriptsAction* action = _scriptsAction;
  page->onSave = [action, script](tk::BuildContext& c, QString title, EditorContentRef content) -> QCoro::Task<void> {
    auto saving = saveEditedScript(&StateScope::containerOf(c), *action, script, std::move(title), std::move(content));
    if (co_await std::move(saving)) closeEditorPage(c);
  };
  // Confirm starts the save, which closes the editor when it succeeds; the editor stays for now.
  page->onPop = [action, script](tk::BuildContext& c, QString title, EditorContentRef content) -> QCoro::Task<bool> {
    auto asking = awaitable(dialogs().showSaveChanges());
    const std::optional<bool> answer = co_await std::move(asking);
    // No answer keeps the editor open, a "no" lets it close without saving, and a "yes" goes on to
    // the save below.
    if (!answer) co_return false;
    if (!*answer) co_return true;
    tk::BuildContext* editor = &c;
    // The lambda captures nothing on purpose: parameters are moved into the coroutine's frame,
    // while captures would live in the closure, which is destroyed when onPop returns with the
    // save still suspended.
    auto saveThenClose = [](ScriptsAction* action, std::optional<Script> script, QString title, EditorContentRef content,
                            tk::BuildContext* editor) -> QCoro::Task<void> {
      auto saving = saveEditedScript(&StateScope::containerOf(*editor), *action, std::move(script), std::move(title), std::move(content));
      if (co_await std::move(saving)) closeEditorPage(*editor);
    };
    // A QCoro task starts at once and keeps running when its returned object is dropped, so the
    // save goes on after onPop has answered.
    saveThenClose(action, script, std::move(title), std::move(content), editor);
    co_return false;
  };
  tavik::BaseNavigator::push<bool>(context(), page);
}

void ScriptsViewState::handleImportFromFile() { _guard.run(importFromFile()); }

QCoro::Task<void> ScriptsViewState::importFromFile() {
  // Taken before the first suspension and checked after the picker and after the read, since the
  // page may be gone when either comes back.
  const auto alive = _guard.token();
  auto picking = pickResourceFile();
  const std::optional<PickedFile> picked = co_await std::move(picking);
  if (!picked || !alive) co_return;
  const PickedFile file = *picked;
  auto read = [file]() -> QString {
    const std::optional<QString> text = strictUtf8Text(readBytes(file)());
    // Throwing inside the run makes text that is not UTF-8 a failure of the run. It then yields no
    // text, and the import ends before anything is stored.
    if (!text) throw MessageException(currentAppLocalizations().notUtf8TextTip());
    return *text;
  };
  auto reading = appRuns().safeRun(std::move(read));
  const std::optional<QString> text = co_await std::move(reading);
  if (!text || !alive) co_return;
  // Without an address the script is a local one, so its menu will offer neither URL nor Sync.
  auto importing = handleImport(*text, file.name, std::nullopt);
  co_await std::move(importing);
}

void ScriptsViewState::handleImportFromUrl() {
  const AppLocalizations t = AppLocalizations::of(context());
  _guard.then(dialogs().showUrlInput(t.importUrl()), [this](const std::optional<QString>& url) {
    if (url) _guard.run(importFromUrl(*url));
  });
}

QCoro::Task<void> ScriptsViewState::importFromUrl(QString url) {
  const auto alive = _guard.token();
  Request* request = StateScope::containerOf(context()).read(profilesEnvironmentProvider)->request;
  auto fetch = [request, url] { return request->getTextResponseForUrl(url); };
  // The tag is the one build watches for the page's busy flag, so the page shows as busy while the
  // address downloads.
  auto fetching = appRuns().loadingRun(std::move(fetch), LoadingTag::scripts, false, currentAppLocalizations().importUrl());
  const std::optional<HttpTextResponse> response = co_await std::move(fetching);
  if (!response || !alive) co_return;
  // The address serves twice: its file name suggests the label, and the address itself is stored,
  // which makes the script a remote one that can be downloaded again.
  auto importing = handleImport(response->body, urlFileName(url), url);
  co_await std::move(importing);
}

// The common end of both imports. The label is made unique against the stored list, so importing
// the same file twice gives the second script a counter instead of an alert. The parameters are
// taken by value because they have to last across the suspension.
QCoro::Task<void> ScriptsViewState::handleImport(QString content, QString fileName, std::optional<QString> url) {
  const QString name = importedScriptName(storedScriptsOf(StateScope::containerOf(context())), fileName, currentAppLocalizations());
  const Script saved = Script::create(name, url).save(content);
  auto putting = _scriptsAction->putScript(saved);
  co_await std::move(putting);
}

// Downloads from the script as passed in, not as stored. handleEditUrl relies on this to try an
// address that is not stored yet.
void ScriptsViewState::handleUpdate(Script script) {
  ScriptsAction* action = _scriptsAction;
  RunOptions options;
  options.title = script.label;
  auto update = [action, script] { return action->updateScript(script); };
  // The run shows a failure as a banner itself.
  _guard.run(appRuns().safeRun(std::move(update), options), [](const auto&) {});
}

void ScriptsViewState::handleEditUrl(Script script) {
  _guard.then(dialogs().showUrlInput(QStringLiteral("URL"), script.url.value_or(QString())),
              [this, script](const std::optional<QString>& answer) {
                const std::optional<QString> url = changedScriptUrl(script, answer);
                if (!url) return;
                // Only this copy carries the new address, so a failed download leaves the stored
                // script with its old one.
                Script moved = script;
                moved.url = *url;
                handleUpdate(moved);
              });
}

void ScriptsViewState::handleDelete(Script script) {
  const AppLocalizations t = AppLocalizations::of(context());
  const MessageOptions options = resourceDeleteOptions(t);
  // A dismissed dialog answers none, which does not equal true, so only an explicit confirmation
  // deletes. The id is all the deletion needs.
  _guard.then(dialogs().showMessage(t.deleteTip(t.script()), options), [this, id = script.id](const std::optional<bool>& ok) {
    if (ok == true) _guard.run(deleteScript(id));
  });
}

QCoro::Task<void> ScriptsViewState::deleteScript(qint64 id) {
  auto deleting = _scriptsAction->deleteScript(id);
  co_await std::move(deleting);
  // No profile runs it any more: its file goes at once.
  Script gone;
  // The id is enough for path(), so a blank script stands in for the deleted one.
  gone.id = id;
  // This runs after the awaited deletion, so an exception from there leaves the file in place. The
  // result is ignored: a file that is already missing changes nothing.
  QFile::remove(gone.path());
}

WidgetRef ScriptsViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const std::optional<QList<Script>> scripts = _watches.watch(context, scriptsProvider);
  const QList<Script> list = scripts.value_or(QList<Script>{});

  ScriptRowActions actions;
  // The callbacks go through the guard because rows and their menus call them long after this
  // build.
  actions.open = _guard.bind([this](const Script& s) { handleToEditor(s); });
  actions.editUrl = _guard.bind([this](const Script& s) { handleEditUrl(s); });
  actions.update = _guard.bind([this](const Script& s) { handleUpdate(s); });
  actions.remove = _guard.bind([this](const Script& s) { handleDelete(s); });

  auto page = tk::make<ResourceListPage>(t.script());
  page->busy = _watches.watch(context, loadingProvider(LoadingTag::scripts));
  // The count stays unset until the scripts have loaded, which keeps "not known yet" apart from an
  // empty list.
  if (scripts) page->count = int(list.size());
  // Keys come from the id, so a row keeps its identity when scripts are reordered or renamed.
  page->keyAt = [list](int i) { return list[i].id; };
  // The list is captured by value, so rows and keys come from the same snapshot as the count;
  // copying a QList only shares its data.
  page->rowAt = [list, actions](tk::BuildContext&, int i) -> WidgetRef { return tk::make<ScriptsRow>(list[i], actions); };
  page->onReorder = [container = &StateScope::containerOf(context)](int from, int to) {
    // Without a copy to work on, the move is dropped.
    if (Scripts* copy = container->notifier(scriptsProvider).copy()) copy->order(from, to);
  };
  page->addMenu = {
      {.label = t.startFromScratch(), .glyph = scriptsScratchGlyph(), .onTap = _guard.bind([this] { handleToEditor(std::nullopt); })},
      {.label = t.importUrl(), .glyph = resourceLinkGlyph(), .onTap = _guard.bind([this] { handleImportFromUrl(); })},
      {.label = t.importFile(), .glyph = resourceImportFileGlyph(), .onTap = _guard.bind([this] { handleImportFromFile(); })},
  };
  page->illustration = NullStatusIllustration::scripts;
  page->emptyText = t.nullTip(t.script());
  return page;
}

}  // namespace ov

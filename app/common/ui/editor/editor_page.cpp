/*
 * Takes a document from a loader to the screen and the edited content back to the page's
 * callbacks. open() runs a loader, keeps the result in _pending until the route has settled, then
 * show() puts it in _shown, from which build() makes the EditorView. Once the view has its
 * controller it calls handleReady(), which lets syncBarState() follow the controller. Save and
 * leave go through save() and handlePop(), which settle a pending composition before they test for
 * changes. Tasks that outlive the page are told so by tokens from _guard.
 */
#include "app/common/ui/editor/editor_page.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/editor/editor_view.h"
#include "app/common/ui/state_scope.h"
#include "app/models/path_glyph.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/routes/pop_scope.h"

#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "app/common/ui/editor/editor_documents.h"

#include <QFile>

namespace ov {

namespace {

// Shares ownership of the controller, so a callback may still read after the page is gone. Reads
// go to the live document: what is typed between the call of `onSave` and the read is in the
// result.
class EditedContent final : public EditorContent {
 public:
  explicit EditedContent(std::shared_ptr<tavik::CodeAreaController> controller) : _controller(std::move(controller)) {}
  QCoro::Task<QString> readText() override { return _controller->document().readText(); }
  QCoro::Task<QByteArray> readBytes() override { return _controller->document().readUtf8(); }

 private:
  std::shared_ptr<tavik::CodeAreaController> _controller;
};

const Glyph& saveGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M5 12.5l4.5 4.5L19 7.5"}});
  return glyph;
}

// An empty callback leaves onPressed unset; build() passes one while the button has nothing to act
// on.
tavik::IconButtonData action(const Glyph& glyph, const QString& label, std::function<void()> onPressed) {
  tavik::IconButtonData data;
  data.glyph = glyph;
  data.tooltip = label;
  if (onPressed) data.onPressed = tavik::ActionRef(std::move(onPressed));
  return data;
}

// `checked` stays empty for plain commands; true or false is for items that show a state, such as
// the font sizes and the line wrap.
tavik::PopupMenuItem menuItem(const QString& label, std::function<void()> onTap, std::optional<bool> checked = std::nullopt) {
  tavik::PopupMenuItem item;
  item.label = label;
  item.onTap = std::move(onTap);
  item.checked = checked;
  return item;
}

// `change` works on a copy of the current settings, which is then handed back whole, so fields it
// doesn't touch keep their values.
void updateSettings(ProviderContainer& container, const std::function<void(AppSettingProps&)>& change) {
  container.notifier(appSettingProvider).update([&](AppSettingProps p) {
    change(p);
    return p;
  });
}

}  // namespace

// The strings are taken by value because the coroutine's frame must own them while it is
// suspended; a reference could dangle by then.
QCoro::Task<std::shared_ptr<tavik::CodeDocument>> openEditorFile(QString path, QString ifMissing) {
  // Absence alone leads to `ifMissing`. A file that exists but can't be read goes on to
  // openEditorDocument(), so an unreadable file isn't mistaken for an empty one.
  if (!QFile::exists(path)) co_return ov::editorDocument(ifMissing);
  co_return co_await ov::openEditorDocument(std::move(path));
}

void closeEditorPage(tk::BuildContext& pageContext) {
  tk::NavigatorState* navigator = tk::Navigator::maybeOf(pageContext);
  tk::ModalRoute* own = tavik::routeOf(pageContext);
  if (!navigator || !own) return;
  // The page's own route, without asking its pop guard: what it guards was just taken.
  if (navigator->currentRoute() == own) navigator->pop();
  else navigator->removeRoute(*own);
}

std::unique_ptr<tk::StateBase> EditorPage::createState() const { return std::make_unique<EditorPageState>(); }

void EditorPageState::initState() {
  // Decided once for the life of the state: with `readOnly` unset and `onSave` given this is
  // false, with both unset it is true. A given `readOnly` wins over either.
  _readOnly = widget().readOnly.value_or(!widget().onSave);
  _title.setText(widget().title);
  // Added after the title is set, so that filling the field doesn't count as an edit to report.
  _titleListener = _title.addListener([this] { syncBarState(); });
  if (!editorNativeReady()) return;  // the view says why
  if (widget().open) open(widget().open);
  else if (widget().text) openText(*widget().text);
}

void EditorPageState::didUpdateWidget(const tk::Widget& old) {
  const auto& was = static_cast<const EditorPage&>(old);
  // The comparison keeps a plain rebuild with the same text from loading again over the user's
  // edits. Going from no text to some text counts as a change; a page with `open` isn't reloaded
  // here.
  if (widget().open || !widget().text || widget().text == was.text || !editorNativeReady()) return;
  openText(*widget().text);
}

void EditorPageState::dispose() {
  // The guard closes first: a load, save or leave question still under way then finds its token
  // dead and leaves this state alone.
  _guard.close();
  _title.removeListener(_titleListener);
  if (auto c = _listened.lock()) c->removeListener(_controllerListener);
  _shown.reset();
  _pending.reset();
}

EditorViewState* EditorPageState::view() const { return _viewKey->currentState<EditorViewState>(); }

std::shared_ptr<tavik::CodeAreaController> EditorPageState::controller() const {
  EditorViewState* v = view();
  return v ? v->controller() : nullptr;
}

void EditorPageState::openText(QString text) {
  auto progress = std::make_shared<ov::EditorLoadProgress>();
  // The progress object owns this callback, so the callback holds it weakly; a strong reference
  // would be a cycle that keeps both alive.
  progress->onProgress = _guard.bind([this, weak = std::weak_ptr(progress)](double share) {
    // A late report from a load that open() has replaced no longer matches _loading and is
    // dropped.
    if (weak.lock() == _loading) setState([&] { _loadedShare = share; });
  });
  // Loader and open() share one progress object, so setting `cancelled` in open() reaches the
  // running load.
  open([text = std::move(text), progress] { return ov::loadEditorDocument(text, progress); }, progress);
}

QCoro::Task<void> EditorPageState::open(EditorLoader loader, std::shared_ptr<ov::EditorLoadProgress> progress) {
  const auto alive = _guard.token();
  // The older load stops at its next chunk; the shown document stays until the newer is ready.
  if (_loading) _loading->cancelled = true;
  _loading = progress ? std::move(progress) : std::make_shared<ov::EditorLoadProgress>();
  // Identifies this load after the wait. If A runs and B starts, _loading is B's object; when A
  // returns, its `mine` differs and its result is dropped.
  const std::shared_ptr<ov::EditorLoadProgress> mine = _loading;
  _loadedShare = 0;
  if (mounted()) setState();
  RunOptions options;
  options.silence = false;
  auto document = co_await appRuns().safeRun(std::move(loader), options);
  // The token is tested first, since after dispose() the members, _loading among them, may be
  // gone.
  if (!alive || mine != _loading) co_return;  // a newer open took over; the document, if any, goes with it
  _loading.reset();
  if (mounted()) setState();
  // No result and a null document both count as a failed load. The page then closes, even if an
  // earlier document is on show.
  if (!document || !*document) {
    close();
    co_return;
  }
  // A second load that ends before the route settles overwrites _pending, so just the newer
  // document is shown.
  if (routeSettled()) show(std::move(*document));
  else _pending = std::move(*document);
}

void EditorPageState::didSettleRoute() {
  // The move empties _pending, so a further call doesn't show the same document again.
  if (auto pending = std::move(_pending)) show(std::move(pending));
}

void EditorPageState::show(std::shared_ptr<tavik::CodeDocument> document) {
  setState([&] { _shown = std::move(document); });
  // With the first document there is no controller yet and the bar stays at its defaults;
  // handleReady() syncs it again.
  syncBarState();
}

void EditorPageState::handleReady() {
  auto c = controller();
  if (!c) return;
  // _listened is weak, so listening doesn't keep a controller alive; the listener is taken off the
  // old one before its id is overwritten.
  if (auto old = _listened.lock()) old->removeListener(_controllerListener);
  _listened = c;
  _controllerListener = c->addListener([this] { syncBarState(); });
  syncBarState();
  // Done here because the edit needs the controller. The view reports ready when it makes one, not
  // when it loads a later document into it.
  if (widget().edit) applyEdit();
}

void EditorPageState::applyEdit() {
  auto c = controller();
  if (!c) return;
  const QString edited = widget().edit(c->document().text());
  // Shown as a change: the loaded text stays the saved state, one undo step away.
  tavik::CodeDocument& shown = c->document();
  shown.replace(0, shown.length(), edited);
  // Ends the undo step here, so that the user's first typing doesn't merge with the edit.
  shown.breakUndoGroup();
  c->editing().setSelection({0, 0});
  c->changed();
}

void EditorPageState::syncBarState() {
  if (!mounted()) return;
  BarState next;
  if (auto c = controller()) {
    // Pending input-method text counts as undoable although the document's history may be empty,
    // because undo() commits it first.
    next.canUndo = c->document().canUndo() || !c->editing().composition().isEmpty();
    next.canRedo = c->document().canRedo();
  }
  next.dirty = isDirty();
  // Runs on every controller and title change; stopping here when nothing differs spares the page
  // a rebuild for each keystroke.
  if (next == _bar) return;
  setState([&] { _bar = next; });
}

bool EditorPageState::isDirty() const {
  auto c = controller();
  if (!c) return false;
  // Changing the title from "a" to "b" is enough to be dirty with the text untouched; typing it
  // back to "a" makes the page unmodified again.
  return c->document().isModified() || _title.text() != widget().title;
}

void EditorPageState::commitComposing() {
  if (auto c = controller()) {
    tavik::CodeEditing& editing = c->editing();
    if (!editing.composition().isEmpty()) editing.commitComposition(editing.composition());
  }
}

void EditorPageState::save() {
  if (!widget().onSave || _readOnly || _saving) return;
  // Before the test for changes, since the composed text may be the sole change, and it must be in
  // the document when the callback reads it.
  commitComposing();
  if (!isDirty()) return;
  // Menus and popups above the page close first.
  if (tk::NavigatorState* navigator = tk::Navigator::maybeOf(context())) {
    tk::ModalRoute* own = tavik::routeOf(context());
    // popUntil() stops at the page's own route. Were that route no longer active, the test would
    // match nothing and go on popping, hence the isActive() check.
    if (own && own->isActive()) navigator->popUntil([own](tk::Route& r) { return &r == own; });
  }
  auto task = widget().onSave(context(), _title.text(), std::make_shared<EditedContent>(controller()));
  setState([&] { _saving = true; });
  // The caller's save reports its own failures; the saving state ends all the same.
  [](QCoro::Task<void> t, EditorPageState* self, tavik::ViewGuard::Token alive) -> QCoro::Task<void> {
    // The lambda captures nothing and gets all as parameters: those live in the coroutine's frame,
    // while captures would die with the temporary lambda.
    try {
      co_await t;
    } catch (...) {
    }
    // `alive` is asked before `self` is touched, as the save callback may well have closed the
    // page.
    if (alive) self->setState([&] { self->_saving = false; });
  }(std::move(task), this, _guard.token());
}

void EditorPageState::search(bool replace) {
  // On a read-only page a request to replace opens plain find.
  if (EditorViewState* v = view()) v->search(replace && !_readOnly);
}

void EditorPageState::undo() {
  if (auto c = controller()) {
    commitComposing();
    c->editing().undo();
    c->changed();
  }
}

void EditorPageState::redo() {
  if (auto c = controller()) {
    c->editing().redo();
    c->changed();
  }
}

QCoro::Task<bool> EditorPageState::handlePop() {
  commitComposing();
  if (widget().onPop && isDirty()) {
    const auto alive = _guard.token();
    const bool leave = co_await widget().onPop(context(), _title.text(), std::make_shared<EditedContent>(controller()));
    // If the page went away while the question was open, the answer is no, whatever the callback
    // said: there is nothing left to pop.
    co_return leave && bool(alive);
  }
  co_return true;
}

void EditorPageState::close() {
  tk::NavigatorState* navigator = tk::Navigator::maybeOf(context());
  tk::ModalRoute* own = tavik::routeOf(context());
  // Takes out the page's own route wherever it lies in the stack; the plain pop is for a page
  // whose route can't be found.
  if (navigator && own) navigator->removeRoute(*own);
  else if (navigator) navigator->pop();
}

tk::KeyEventResult EditorPageState::onKey(const tk::KeyEvent& e) {
  if (e.type == tk::KeyEvent::Type::up || !(e.modifiers & Qt::ControlModifier)) return tk::KeyEventResult::ignored;
  switch (e.key) {
    case Qt::Key_S:
      // A held key repeats; the repeats are consumed without asking for another save.
      if (e.type == tk::KeyEvent::Type::down) save();
      return tk::KeyEventResult::handled;
    case Qt::Key_F: search(false); return tk::KeyEventResult::handled;
    case Qt::Key_H: search(true); return tk::KeyEventResult::handled;
    default: return tk::KeyEventResult::ignored;
  }
}

tk::WidgetRef EditorPageState::build(tk::BuildContext& context) {
  const AppLocalizations words = AppLocalizations::of(context);
  const EditorFontSize fontSize = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.editorFontSize; });
  const bool lineWrap = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.editorLineWrap; });

  auto titleField = tk::make<tavik::TextField>(&_title);
  titleField->maxLength = 64;
  titleField->enabled = widget().titleEditable;
  tavik::InputDecoration decoration;
  decoration.hintText = words.unnamed();
  decoration.counterText = QString();
  decoration.border = std::make_shared<tavik::NoInputBorder>();
  decoration.enabledBorder = decoration.focusedBorder = decoration.disabledBorder = decoration.border;
  titleField->decoration = decoration;

  // The key keeps the view's state through rebuilds and is what view() looks it up by. _shown may
  // still be null here.
  auto view = tk::make<EditorView>(_shown, widget().language, widget().schema, _readOnly, [this] { handleReady(); }, _viewKey);
  view->fontFamily = widget().style.fontFamily;

  // A load over a shown document runs under a bar at the top; the first shows the view's own.
  auto loadingBar = tk::make<tk::Positioned>(tk::make<tavik::LoadingBar>(_loading && _shown));
  loadingBar->left = loadingBar->right = 0.0;
  loadingBar->top = tavik::BuildContextExtension::appBarInset(context);
  auto body = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(view), loadingBar});
  auto scaffold = tk::make<Scaffold>(tk::make<tk::IgnorePointer>(_saving, body));
  scaffold->titleView = titleField;
  scaffold->actions.push_back(action(searchGlyph(), words.search(), _shown ? std::function<void()>([this] { search(); }) : nullptr));
  ProviderContainer* container = &StateScope::containerOf(context);
  auto sizeItem = [&](EditorFontSize size, const QString& label) {
    return menuItem(label, [container, size] { updateSettings(*container, [size](AppSettingProps& p) { p.editorFontSize = size; }); }, fontSize == size);
  };
  tavik::PopupMenuItem sizes = menuItem(words.fontSize(), nullptr);
  sizes.children = {sizeItem(EditorFontSize::standard, words.standard()), sizeItem(EditorFontSize::large, words.large()),
                    sizeItem(EditorFontSize::extraLarge, words.extraLarge())};
  scaffold->menuItems = {
      menuItem(words.undo(), _bar.canUndo ? std::function<void()>([this] { undo(); }) : nullptr),
      menuItem(words.redo(), _bar.canRedo ? std::function<void()>([this] { redo(); }) : nullptr),
      sizes,
      menuItem(words.lineWrap(), [container] { updateSettings(*container, [](AppSettingProps& p) { p.editorLineWrap = !p.editorLineWrap; }); },
               lineWrap),
  };
  // Without `onSave` there is no button at all; with it, the button is disabled until something is
  // dirty and again while a save runs.
  if (widget().onSave)
    scaffold->primaryAction = action(saveGlyph(), words.save(), _bar.dirty && !_saving && !_readOnly ? std::function<void()>([this] { save(); }) : nullptr);

  // The code area takes the focus when it comes (autofocus); the keys it leaves bubble up here.
  auto focus = tk::make<tk::Focus>(scaffold, &_pageFocus);
  focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return onKey(e); };
  // Leaving asks handlePop; the answer crosses from the task to the guard's future.
  return tk::make<tavik::PopGuard>(focus, [this](tk::BuildContext&) {
    // The task gets a copy of the completer, and completing that copy fulfils the future returned
    // below.
    tk::Completer<bool> answer;
    [](QCoro::Task<bool> asked, tk::Completer<bool> done) -> QCoro::Task<void> {
      bool leave = true;
      try {
        leave = co_await asked;
      } catch (...) {
        // A callback that throws counts as a refusal, so the page stays and the edits aren't lost.
        leave = false;
      }
      done.complete(leave);
    }(handlePop(), answer);
    return answer.future();
  });
}

}  // namespace ov

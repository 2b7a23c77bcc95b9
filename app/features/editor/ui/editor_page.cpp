/*
 * Loads a document into a code area controller, shows it under a bar of actions, and routes saving
 * and leaving to the widget's callbacks. initState picks a loader, load awaits it, and show
 * creates the controller; until then the page has an empty body and the editing actions do
 * nothing. Controller changes rebuild the page, which is how the buttons, find panel and
 * completion popup follow the document. Work that resumes after an await checks the shared _alive
 * flag before it touches the state.
 */
#include "app/features/editor/ui/editor_page.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/features/editor/editor_completion_source.h"
#include "app/features/editor/ui/completion_popup.h"
#include "app/features/editor/ui/find_panel.h"
#include "app/models/path_glyph.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/pop_scope.h"

#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

#include <QFile>

namespace ov {

namespace {

// Shares the controller instead of copying the text, so a read returns the document as it is at
// that moment and still works after the page has gone.
class EditedContent final : public EditorContent {
 public:
  explicit EditedContent(std::shared_ptr<tavik::CodeAreaController> controller) : _controller(std::move(controller)) {}
  QCoro::Task<QString> readText() override { co_return _controller->document().text(); }
  QCoro::Task<QByteArray> readBytes() override { co_return co_await _controller->document().utf8(); }

 private:
  std::shared_ptr<tavik::CodeAreaController> _controller;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// the other glyph functions here work the same way.
const Glyph& saveGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M5 12.5l4.5 4.5L19 7.5"}});
  return glyph;
}
const Glyph& undoGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M9 7L5 11l4 4M5 11h9a5 5 0 0 1 0 10h-2"}});
  return glyph;
}
const Glyph& redoGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M15 7l4 4-4 4M19 11h-9a5 5 0 0 0 0 10h2"}});
  return glyph;
}

tk::WidgetRef action(const Glyph& glyph, const QString& label, std::function<void()> onPressed) {
  auto b = tk::make<tavik::IconButton>(std::move(onPressed), tk::make<tavik::GlyphIcon>(glyph));
  b->tooltip = label;
  return b;
}

}  // namespace

// The parameters are taken by value because the coroutine's frame must own them across its
// suspension.
QCoro::Task<std::shared_ptr<tavik::CodeDocument>> openEditorFile(QString path, QString ifMissing) {
  if (!QFile::exists(path)) co_return tavik::CodeDocument::fromText(ifMissing);
  co_return co_await tavik::CodeDocument::openFile(std::move(path));
}

// A language without a case of its own is shown as plain text.
tavik::CodeLanguage codeLanguageOf(Language language) {
  switch (language) {
    case Language::yaml: return tavik::CodeLanguage::yaml;
    case Language::javaScript: return tavik::CodeLanguage::javaScript;
    case Language::json: return tavik::CodeLanguage::json;
    default: return tavik::CodeLanguage::plain;
  }
}

std::unique_ptr<tk::StateBase> EditorPage::createState() const { return std::make_unique<EditorPageState>(); }

// Read-only mode is settled here once, and later code reads _readOnly instead of the widget's
// option. With neither a loader nor text, nothing is loaded and the page stays empty.
void EditorPageState::initState() {
  _readOnly = widget().readOnly.value_or(!widget().onSave);
  if (!OrvaneLib::instance().isInitialized()) return;  // the native buffer is not there
  EditorLoader loader = widget().open;
  if (!loader && widget().text) loader = [text = *widget().text]() { return tavik::CodeDocument::load(text); };
  if (loader) load(std::move(loader));
}

// Coroutines hold their own copy of this pointer, so they can still read the flag when the state
// is gone.
void EditorPageState::dispose() { *_alive = false; }

QCoro::Task<void> EditorPageState::load(EditorLoader loader) {
  // Each load takes a new number; one that resumes after a later load has begun finds a different
  // number and drops its document.
  const int generation = ++_generation;
  auto alive = _alive;
  RunOptions options;
  options.silence = false;
  auto document = co_await globalState().safeRun(std::move(loader), options);
  // The flag is tested first, because _generation is a member and may be read only while the state
  // exists.
  if (!*alive || generation != _generation) co_return;
  // Either no result came back or the loader gave a null document; in both cases there is nothing
  // to edit and the page closes.
  if (!document || !*document) {
    close();
    co_return;
  }
  show(std::move(*document));
}

// The controller gets its read-only mode and completion source before the listener is attached, so
// this setup does not trigger the listener.
void EditorPageState::show(std::shared_ptr<tavik::CodeDocument> document) {
  setState([&] {
    _controller = std::make_shared<tavik::CodeAreaController>(document, codeLanguageOf(widget().language),
                                                              tavik::measureCodeFont(widget().style));
    _controller->setReadOnly(_readOnly);
    _controller->completionSource = editorCompletionSource(widget().language, widget().schema);
    _controller->addListener([this, alive = std::weak_ptr<bool>(_alive)] {
      if (!alive.expired() && mounted()) setState();
    });
  });
}

void EditorPageState::close() {
  if (tk::NavigatorState* navigator = tk::Navigator::maybeOf(context())) navigator->pop();
}

// False until a document has been loaded.
bool EditorPageState::isDirty() const { return _controller && _controller->document().isModified(); }

void EditorPageState::save() {
  if (!widget().onSave || _readOnly || _saving || !_controller) return;
  tavik::CodeEditing& editing = _controller->editing();
  // Text still being composed by an input method is committed first, so that it counts in isDirty
  // and is part of what gets saved.
  if (!editing.composition().isEmpty()) editing.commitComposition(editing.composition());
  if (!isDirty()) return;
  auto task = widget().onSave(context(), widget().title, std::make_shared<EditedContent>(_controller));
  setState([&] { _saving = true; });
  // The lambda captures nothing and takes parameters instead: parameters live in the coroutine's
  // frame, while captures would vanish with the temporary lambda at the first suspension. An
  // exception from the save ends here, and _saving is cleared as after a success.
  [](QCoro::Task<void> t, EditorPageState* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
    try {
      co_await t;
    } catch (...) {
    }
    if (*alive) self->setState([&] { self->_saving = false; });
  }(std::move(task), this, _alive);
}

// Read-only pages open the panel without its replace part, even if replacing was asked for.
void EditorPageState::search(bool replace) {
  if (!_controller) return;
  _controller->find().visible = true;
  _controller->find().replaceMode = replace && !_readOnly;
  _controller->changed();
}

// Commits pending composition as save does, so the last typed characters count as a change.
// Without a document, without changes or without onPop the answer is yes.
QCoro::Task<bool> EditorPageState::handlePop() {
  if (_controller) {
    tavik::CodeEditing& editing = _controller->editing();
    if (!editing.composition().isEmpty()) editing.commitComposition(editing.composition());
  }
  if (widget().onPop && isDirty()) co_return co_await widget().onPop(context(), widget().title, std::make_shared<EditedContent>(_controller));
  co_return true;
}

tk::WidgetRef EditorPageState::build(tk::BuildContext& context) {
  const AppLocalizations words = AppLocalizations::of(context);
  std::vector<tk::WidgetRef> bar;
  bar.push_back(tk::make<tk::Expanded>(tk::make<tk::Text>(widget().title.isEmpty() ? words.unnamed() : widget().title)));
  bar.push_back(action(searchGlyph(), words.search(), _controller ? std::function<void()>([this] { search(); }) : nullptr));
  if (_controller && !_readOnly) {
    tavik::CodeDocument& doc = _controller->document();
    // An empty callback is passed when there is nothing to undo. The explicit changed() notifies
    // the listeners, which rebuilds this bar with fresh canUndo and canRedo answers.
    bar.push_back(action(undoGlyph(), words.undo(), doc.canUndo() ? std::function<void()>([this] { _controller->editing().undo(); _controller->changed(); }) : nullptr));
    bar.push_back(action(redoGlyph(), words.redo(), doc.canRedo() ? std::function<void()>([this] { _controller->editing().redo(); _controller->changed(); }) : nullptr));
  }
  if (widget().onSave && !_readOnly)
    bar.push_back(action(saveGlyph(), words.save(), !_saving && isDirty() ? std::function<void()>([this] { save(); }) : nullptr));
  auto barRow = tk::make<tk::Row>(bar);
  barRow->spacing = 4;

  std::vector<tk::WidgetRef> column{tk::make<tk::Padding>(tk::EdgeInsets::symmetric(12, 4), barRow)};
  if (_controller) {
    if (_controller->find().visible) {
      auto panel = tk::make<FindPanel>(_controller, _readOnly);
      // Hiding the panel removes the focused search field, so the keyboard goes back to the code
      // area.
      panel->onHide = [this] { _areaFocus.requestFocus(); };
      column.push_back(panel);
    }
    auto area = tk::make<tavik::CodeArea>(_controller, widget().style);
    area->focusNode = &_areaFocus;
    area->autofocus = true;
    area->onFind = [this](bool replace) { search(replace); };
    if (widget().onSave && !_readOnly) area->onSave = [this] { save(); };
    std::vector<tk::WidgetRef> layers{tk::Positioned::fill(area)};
    if (const auto& completion = _controller->completion()) {
      // Below the caret's row, inside the area.
      tavik::CodeLayout& layout = _controller->layout();
      const QRectF caret = layout.caretRect(_controller->editing().primary().caret);
      auto popup = tk::make<tk::Positioned>(tk::make<CompletionPopup>(*completion, _controller->completionIndex, [this](qsizetype i) {
        _controller->acceptCompletion(i);
        _areaFocus.requestFocus();
      }));
      // The caret's x is counted from the start of the text, so the gutter and one character width
      // are added: gutter 40, character 8 and caret 24 give 72. Vertically the scroll offset is
      // taken off: a caret bottom of 200 scrolled by 150 gives 50.
      popup->left = layout.gutterWidth() + layout.metrics().charWidth + caret.left();
      popup->top = caret.bottom() - _controller->scrollTop;
      layers.push_back(popup);
    }
    auto stack = tk::make<tk::Stack>(layers);
    stack->fit = tk::StackFit::expand;
    // Pointer input does not reach the area while a save is running.
    column.push_back(tk::make<tk::Expanded>(tk::make<tk::IgnorePointer>(_saving, stack)));
  } else {
    column.push_back(tk::make<tk::Expanded>(tk::SizedBox::shrink()));
  }
  auto body = tk::make<tk::Column>(column);
  body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // Leaving asks handlePop; the answer crosses from the task to the guard's future.
  return tk::make<tavik::PopGuard>(body, [this](tk::BuildContext&) {
    // The coroutine gets its own copy of the completer and may complete it before this function
    // returns the future.
    tk::Completer<bool> answer;
    [](QCoro::Task<bool> asked, tk::Completer<bool> done) -> QCoro::Task<void> {
      bool leave = true;
      try {
        leave = co_await asked;
      } catch (...) {
        // If asking fails, the page stays open, which keeps the unsaved text on screen.
        leave = false;
      }
      done.complete(leave);
    }(handlePop(), answer);
    return answer.future();
  });
}

}  // namespace ov

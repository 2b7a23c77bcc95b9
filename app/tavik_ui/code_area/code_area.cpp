/*
 * Runs a code editor widget: it turns keys, input method events, mouse and touch gestures into
 * operations on a shared controller, then redraws when the controller notifies. The controller
 * holds the document, selection, folds, completion and scroll offset, while the state keeps view
 * matters such as focus, the row cache, the last laid-out size, the touch handles and the text
 * told to screen readers. Handlers usually edit, scroll the caret into view and call changed() on
 * the controller, which comes back through the listener to rebuild. The scroll view and the
 * controller each hold an offset, and two listeners keep them equal.
 */
#include "app/tavik_ui/code_area/code_area.h"

#include "app/tavik_ui/code_area/code_scroll.h"
#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/selection/text_selection_controls.h"
#include "app/tavik_ui/theme/theme_data.h"

#include "toolkit/gestures/drag.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/scrolling/scroll_view.h"

#include <QInputMethodEvent>

namespace tavik {

std::unique_ptr<tk::StateBase> CodeArea::createState() const { return std::make_unique<CodeAreaState>(); }

void CodeAreaState::initState() {
  _ownNode = std::make_unique<tk::FocusNode>(QStringLiteral("CodeArea"));
  listen();
  // The scroll view moved (wheel, touch, the bar): the text follows.
  _verticalListener = _vertical->addListener([this] {
    if (!_vertical->hasClients()) return;
    CodeAreaController& c = *widget().controller;
    // This comparison ends the loop between the two offsets. A jump made by syncScroll arrives
    // here with the controller's own value and stops; a wheel turn stores its value first, so the
    // syncScroll that follows finds nothing to move.
    const double offset = _vertical->offset();
    if (offset == c.scrollTop) return;
    c.scrollTop = offset;
    c.changed();
  });
  if (widget().autofocus) {
    // Once attached, even where the page chose another node first.
    tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { focusNode().requestFocus(); }));
  }
}

void CodeAreaState::didUpdateWidget(const tk::Widget& old) {
  const CodeAreaStyle& was = static_cast<const CodeArea&>(old).style;
  // Laid-out rows carry the font and colours they were made with.
  if (!(was == widget().style)) _cache->clear();
  // The new widget may bring another controller, in which case the subscription moves over to it.
  listen();
}

// The controller is shared and can outlive this state, and its listener captures this state, so
// the listener has to be removed here. Closing the guard ends the callbacks bound through it, such
// as those handed to a context menu.
void CodeAreaState::dispose() {
  _guard.close();
  _vertical->removeListener(_verticalListener);
  tk::TextInput::instance().detach(this);
  if (_listened) _listened->removeListener(_listener);
  _listened = nullptr;
}

// Subscribes to the widget's current controller and does nothing if that is already the one
// listened to. _listened is a bare pointer; on a widget update the old widget still holds the old
// controller while its listener is removed. Cached rows belong to the old document, so they go
// too.
void CodeAreaState::listen() {
  CodeAreaController* c = widget().controller.get();
  if (c == _listened) return;
  if (_listened) _listened->removeListener(_listener);
  _listened = c;
  _listener = c->addListener([this] { changed(); });
  _cache->clear();
  _shownDocument = &c->document();
}

void CodeAreaState::changed() {
  CodeAreaController& c = *widget().controller;
  // Documents are told apart by address: a replaced document empties the row cache, while an edit
  // within the same one leaves it alone here.
  if (&c.document() != _shownDocument) {
    _shownDocument = &c.document();
    _cache->clear();
  }
  // Keeps the index inside the current list. If the list shrinks from 6 to 3 while item 4 is
  // chosen, the choice returns to 0; with no list it is 0 as well.
  if (c.completionIndex >= (c.completion() ? c.completion()->suggestions.size() : 0)) c.completionIndex = 0;
  syncScroll();
  if (mounted()) setState();
}

void CodeAreaState::syncScroll() {
  // The controller scrolled (a caret revealed, a document loaded): the scroll view follows.
  if (!_vertical->hasClients()) return;
  const double top = widget().controller->scrollTop;
  tk::ScrollPosition& position = _vertical->position();
  // Before the first layout the position has no extents to scroll within, so the jump is left out
  // until a later change.
  if (position.pixels() != top && position.hasContentDimensions()) position.jumpTo(top);
}

// A clipboard given by the widget wins; otherwise the system one is created on first use and kept.
tk::Clipboard& CodeAreaState::clipboard() {
  if (widget().clipboard) return *widget().clipboard;
  if (!_systemClipboard) _systemClipboard = std::make_unique<tk::SystemClipboard>();
  return *_systemClipboard;
}

// The size comes from the layout builder in build, so before the first layout there is no height
// to reveal the caret in and the call does nothing.
void CodeAreaState::reveal() {
  if (_size.height() > 0) widget().controller->revealCaret(_size.height());
}

// Converts a point in the area to a text offset; localCaretRect does the reverse. Text starts one
// character width right of the gutter. With a gutter of 40, a character width of 8 and scrollTop
// 100, the point (64, 20) becomes (16, 120) in the layout.
qsizetype CodeAreaState::positionAt(QPointF local) const {
  CodeAreaController& c = *widget().controller;
  const CodeMetrics& m = c.layout().metrics();
  const double textLeft = c.layout().gutterWidth() + m.charWidth;
  return c.layout().positionAt(QPointF(local.x() - textLeft, local.y() + c.scrollTop));
}

// Returns true when the press was used up by a fold marker, and callers must then leave the
// selection alone. With a gutter of 48 and padding of 16, the markers take x from 32 up to but not
// including 48.
bool CodeAreaState::toggleFoldAt(QPointF local) {
  CodeAreaController& c = *widget().controller;
  const double gutter = c.layout().gutterWidth();
  // The markers stand in the padding right of the line numbers.
  if (local.x() < gutter - c.layout().metrics().gutterPadding || local.x() >= gutter) return false;
  const qsizetype line = c.layout().lineAt(local.y() + c.scrollTop);
  if (!c.folds().toggle(line)) return false;
  // A caret the fold hides goes to the end of the line left showing.
  if (c.folds().isHidden(c.document().lineOf(c.editing().primary().caret))) {
    const qsizetype end = c.document().lineStart(line) + c.document().line(line).size();
    c.editing().setSelection({end, end});
  }
  c.dismissCompletion();
  c.changed();
  return true;
}

QRectF CodeAreaState::cursorRect() const { return localCaretRect(widget().controller->editing().primary().caret); }

void CodeAreaState::inputMethodEvent(const QInputMethodEvent& e) {
  CodeAreaController& c = *widget().controller;
  if (c.readOnly()) return;
  // Input from the input method takes the touch handles away.
  selectionBy(false, false);
  // One event can carry both finished text and the start of the next composition. The commit has
  // to come first, so that the new preedit starts after the committed text.
  if (!e.commitString().isEmpty()) {
    c.editing().commitComposition(e.commitString());
    c.editing().setComposition(e.preeditString());
    c.typed(QString());  // tells the listeners; the committed text is in
    c.requestCompletion();
  } else {
    // An empty preedit without a commit means the composition was abandoned, so it is ended with
    // no text in its place.
    if (e.preeditString().isEmpty()) c.editing().commitComposition(QString());
    else c.editing().setComposition(e.preeditString());
    c.changed();
  }
  reveal();
}

// Keys are tried in order: an open completion list, then Ctrl or Meta shortcuts, then plain
// editing keys, then printable text. The order matters because Tab, Enter, Escape and the vertical
// arrows mean something else while the list is open. Returning ignored leaves the key to other
// handlers.
tk::KeyEventResult CodeAreaState::onKey(const tk::KeyEvent& e) {
  using tk::KeyEventResult;
  if (e.type == tk::KeyEvent::Type::up) return KeyEventResult::ignored;
  CodeAreaController& c = *widget().controller;
  CodeEditing& editing = c.editing();
  const bool ctrl = e.modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = e.modifiers & Qt::ShiftModifier;
  const auto& completion = c.completion();
  auto done = [&] {
    reveal();
    c.changed();
    return KeyEventResult::handled;
  };
  // Moving the caret closes the completion list, since its suggestions were made for the old
  // place. Shift is passed on so that the move extends the selection.
  auto moveBy = [&](CodeMove how) {
    c.dismissCompletion();
    editing.move(how, shift);
    return done();
  };

  if (completion) {
    const qsizetype n = completion->suggestions.size();
    switch (e.key) {
      // The choice wraps round. With 3 suggestions, Down from 2 gives 0 and Up from 0 gives (0 + 3
      // - 1) % 3 = 2; adding n first keeps the value from going negative. The remainder needs a
      // non-empty list.
      case Qt::Key_Down: c.completionIndex = (c.completionIndex + 1) % n; return done();
      case Qt::Key_Up: c.completionIndex = (c.completionIndex + n - 1) % n; return done();
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab: c.acceptCompletion(c.completionIndex); return done();
      case Qt::Key_Escape: c.dismissCompletion(); return done();
      default: break;
    }
  }
  if (ctrl) {
    switch (e.key) {
      case Qt::Key_A: editing.selectAll(); return done();
      case Qt::Key_Z:
        if (shift) editing.redo();
        else editing.undo();
        return done();
      case Qt::Key_Y: editing.redo(); return done();
      // The clipboard operations skip done() because cut and paste reveal the caret and notify by
      // themselves, and copy changes nothing.
      case Qt::Key_C: copy(); return KeyEventResult::handled;
      case Qt::Key_X: cut(); return KeyEventResult::handled;
      case Qt::Key_V: paste(); return KeyEventResult::handled;
      case Qt::Key_F:
        if (widget().onFind) widget().onFind(false);
        return KeyEventResult::handled;
      case Qt::Key_H:
        if (!widget().onFind) return KeyEventResult::ignored;
        // The argument is true where the text can be edited and false in a read-only area; Ctrl+F
        // passes false in both.
        widget().onFind(!c.readOnly());
        return KeyEventResult::handled;
      case Qt::Key_S:
        if (!widget().onSave) return KeyEventResult::ignored;
        widget().onSave();
        return KeyEventResult::handled;
      case Qt::Key_Space: c.requestCompletion(); return done();
      case Qt::Key_Left: return moveBy(CodeMove::wordLeft);
      case Qt::Key_Right: return moveBy(CodeMove::wordRight);
      case Qt::Key_Home: return moveBy(CodeMove::documentStart);
      case Qt::Key_End: return moveBy(CodeMove::documentEnd);
      default: return KeyEventResult::ignored;
    }
  }
  switch (e.key) {
    case Qt::Key_Left: return moveBy(CodeMove::left);
    case Qt::Key_Right: return moveBy(CodeMove::right);
    case Qt::Key_Up: return moveBy(CodeMove::up);
    case Qt::Key_Down: return moveBy(CodeMove::down);
    case Qt::Key_Home: return moveBy(CodeMove::lineStart);
    case Qt::Key_End: return moveBy(CodeMove::lineEnd);
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // A page is one row less than fits, so a row of context stays in view. A height of 400 with
      // rows of 20 moves 19 rows; a very low area still moves one. Stepping row by row gives
      // paging the same rules as the arrow keys.
      const double rows = std::max(1.0, _size.height() / c.layout().metrics().lineHeight - 1);
      for (int i = 0; i < int(rows); ++i) editing.move(e.key == Qt::Key_PageUp ? CodeMove::up : CodeMove::down, shift);
      return done();
    }
    case Qt::Key_Backspace:
      editing.backspace();
      c.requestCompletion();
      return done();
    case Qt::Key_Delete:
      editing.deleteForward();
      c.dismissCompletion();
      return done();
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (c.readOnly()) return KeyEventResult::ignored;
      editing.newline();
      c.dismissCompletion();
      return done();
    case Qt::Key_Tab:
      // A read-only area leaves Tab unhandled, so other handlers can still use it. With a
      // completion list open, Tab has already been taken above.
      if (c.readOnly()) return KeyEventResult::ignored;
      editing.insertText(QStringLiteral("  "));
      return done();
    case Qt::Key_Escape:
      if (!widget().onEscape) return KeyEventResult::ignored;
      widget().onEscape();
      return KeyEventResult::handled;
    case Qt::Key_Menu:
      if (!widget().onContextMenu) return KeyEventResult::ignored;
      // A key press has no pointer position, so the menu is asked for at the area's top left
      // corner in global coordinates.
      if (auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject()))
        widget().onContextMenu(contextMenuRequest(box->localToGlobal(QPointF())));
      return KeyEventResult::handled;
    default: break;
  }
  // Ctrl combinations have returned by now; Alt combinations and control characters are kept out
  // here. In a read-only area printable keys count as handled, so they do not go on to other
  // handlers.
  if (!e.text.isEmpty() && e.text.front().isPrint() && !(e.modifiers & Qt::AltModifier)) {
    if (c.readOnly()) return KeyEventResult::handled;
    c.typed(e.text);
    return done();
  }
  return KeyEventResult::ignored;
}

bool CodeAreaState::writeClipboard(const QString& text) {
  if (clipboard().setText(text)) return true;
  if (widget().onClipboardWriteFailed) widget().onClipboardWriteFailed();
  return false;
}

void CodeAreaState::copy() {
  const QString selected = widget().controller->editing().selectedText();
  if (!selected.isEmpty()) writeClipboard(selected);
}

void CodeAreaState::cut() {
  CodeAreaController& c = *widget().controller;
  const QString selected = c.editing().selectedText();
  if (c.readOnly() || selected.isEmpty()) return;
  // The selection is deleted only once the clipboard has taken the text, so a failed write loses
  // nothing. Inserting an empty string is what removes the selection.
  if (!writeClipboard(selected)) return;
  c.editing().insertText(QString());
  reveal();
  c.changed();
}

void CodeAreaState::paste() {
  CodeAreaController& c = *widget().controller;
  if (c.readOnly()) return;
  c.dismissCompletion();
  c.editing().insertText(clipboard().text());
  reveal();
  c.changed();
}

CodeContextMenuRequest CodeAreaState::contextMenuRequest(QPointF globalPosition) {
  CodeAreaController& c = *widget().controller;
  const CodeSelection& s = c.editing().primary();
  CodeContextMenuRequest request;
  request.globalPosition = globalPosition;
  request.readOnly = c.readOnly();
  request.hasSelection = s.anchor != s.caret;
  // The anchor may lie after the caret, so both are put in order first. In an empty document this
  // is true while hasSelection is false.
  request.allSelected = std::min(s.anchor, s.caret) == 0 && std::max(s.anchor, s.caret) == c.document().length();
  // The menu may outlive the area: the operations check that it is still there.
  std::weak_ptr<CodeAreaController> weak = widget().controller;
  request.cut = _guard.bind([this] { cut(); });
  request.copy = _guard.bind([this] { copy(); });
  request.paste = _guard.bind([this] { paste(); });
  // Select all needs just the controller, so it goes on working after the area has gone as long as
  // something else keeps the controller alive.
  request.selectAll = [weak] {
    if (auto c = weak.lock()) {
      c->editing().selectAll();
      c->changed();
    }
  };
  return request;
}

void CodeAreaState::readForReaders() {
  const qint64 version = widget().controller->version();
  _readerPending = version;
  // The coroutine takes what it needs as parameters, which are copied into its frame; captures
  // would die with the temporary lambda at the first suspension. The version is the one read at
  // the start, so text that arrives after another edit is not recorded as current.
  [](CodeAreaState* self, ViewGuard::Token alive, QCoro::Task<QString> reading, qint64 version) -> QCoro::Task<void> {
    QString text;
    try {
      text = co_await std::move(reading);
    } catch (const std::exception&) {
      co_return;  // readers keep the text they had; the next edit asks again
    }
    // The token has to be tested first: the state may have been destroyed during the wait, and
    // then self must not be touched.
    if (!alive || !self->mounted()) co_return;
    self->_readerVersion = version;
    self->_readerText = std::move(text);
    self->setState();
  }(this, _guard.token(), widget().controller->document().readText(), version);
}

tk::WidgetRef CodeAreaState::build(tk::BuildContext& context) {
  using namespace tk;
  const TargetPlatform platform = Theme::of(context)->platform;
  _touch = isTouchPlatform(platform);
  const bool focused = focusNode().hasFocus();
  auto paint = make<LayoutBuilder>([this, focused](BuildContext&, const BoxConstraints& constraints) -> WidgetRef {
    // Recorded during layout for reveal and for the page keys, which run later and have no
    // constraints of their own.
    _size = QSizeF(constraints.maxWidth, constraints.maxHeight);
    // Each layout makes a new painter, but the row cache is shared between them, so rows already
    // laid out are not lost.
    _painter = std::make_shared<CodeAreaPainter>(widget().controller, widget().style, focused, true, _cache);
    auto canvas = make<CustomPaint>(_painter, nullptr, _size);
    canvas->isComplex = true;
    return make<RepaintBoundary>(canvas);
  });
  // The scroll view owns the offset for the wheel, touch drags and the bar; a mouse drag selects.
  WidgetRef scrollView = make<Scrollable>(
      [this, paint](BuildContext&, ScrollPosition& position) -> WidgetRef {
        return make<CodeViewport>(&position, widget().controller, paint);
      },
      _vertical);
  if (widget().scrollbarBuilder) scrollView = widget().scrollbarBuilder(context, _vertical, scrollView);
  auto wheel = noMouseDragScroll(context, scrollView);
  const std::set<PointerDeviceKind> touchKinds{PointerDeviceKind::touch, PointerDeviceKind::stylus, PointerDeviceKind::invertedStylus};
  std::vector<GestureRecognizerFactory> gestures{
      recognizerFactory<PanGestureRecognizer>([this](PanGestureRecognizer& r) {
        // On touch platforms a finger's drag scrolls; it selects through the handles.
        r.supportedDevices = _touch ? std::set<PointerDeviceKind>{PointerDeviceKind::mouse, PointerDeviceKind::trackpad, PointerDeviceKind::unknown}
                                    : std::set<PointerDeviceKind>{};
        r.onDown = [this](const DragDownDetails& d) {
          if (!focusNode().hasFocus()) focusNode().requestFocus();
          selectionBy(false, false);
          // A press on a fold marker is remembered so that the drag updates after it do not select
          // text.
          _gutterPress = toggleFoldAt(d.localPosition);
          if (_gutterPress) return;
          CodeEditing& editing = widget().controller->editing();
          const qsizetype at = positionAt(d.localPosition);
          widget().controller->dismissCompletion();
          // Shift keeps the old anchor. With the anchor at 5, a press at 12 selects {5, 12} with
          // Shift and sets the caret {12, 12} without it. Later updates move just the caret end.
          editing.setSelection({d.modifiers.testFlag(Qt::ShiftModifier) ? editing.primary().anchor : at, at});
          widget().controller->changed();
        };
        r.onUpdate = [this](const DragUpdateDetails& u) {
          if (_gutterPress) return;
          CodeEditing& editing = widget().controller->editing();
          editing.setSelection({editing.primary().anchor, positionAt(u.localPosition)});
          widget().controller->changed();
        };
      }),
      recognizerFactory<DoubleTapGestureRecognizer>([this, touchKinds](DoubleTapGestureRecognizer& r) {
        r.onDoubleTapDown = [this, touchKinds](const TapDetails& t) {
          CodeEditing& editing = widget().controller->editing();
          const qsizetype at = positionAt(t.localPosition);
          // The word under the pointer, also from its first letter; between words, the word
          // moves around the point.
          CodeSelection word = wordAt(at);
          // The editing object's own word moves find the word here, with its selection used as
          // scratch space. Listeners are told after the final selection is set, so they do not see
          // the steps between.
          if (word.anchor == word.caret) {
            editing.setSelection({at, at});
            editing.move(CodeMove::wordLeft, false);
            const qsizetype start = editing.primary().caret;
            editing.move(CodeMove::wordRight, false);
            word = {start, editing.primary().caret};
          }
          editing.setSelection(word);
          selectionBy(touchKinds.count(t.kind) > 0, false);
          widget().controller->changed();
        };
      }),
  };
  // One tap recognizer: a finger's tap on touch platforms, the secondary button's for the menu.
  if (_touch || widget().onContextMenu)
    gestures.push_back(recognizerFactory<TapGestureRecognizer>([this, touchKinds](TapGestureRecognizer& r) {
      if (_touch)
        r.onTapUp = [this, touchKinds](const TapDetails& t) {
          if (touchKinds.count(t.kind)) touchTapAt(t.globalPosition);
        };
      if (widget().onContextMenu)
        r.onSecondaryTapUp = [this](const TapDetails& t) {
          // Looked up again at the time of the tap, because the widget may have been replaced by
          // one without a menu since the recognizer was set up.
          if (widget().onContextMenu) widget().onContextMenu(contextMenuRequest(t.globalPosition));
        };
    }));
  if (_touch)
    gestures.push_back(recognizerFactory<LongPressGestureRecognizer>([this, touchKinds](LongPressGestureRecognizer& r) {
      // Limited to touch and stylus, so holding a mouse button still starts a drag selection.
      r.supportedDevices = touchKinds;
      r.onLongPressStart = [this](const LongPressDetails& d) { longPressAt(d.globalPosition); };
      r.onLongPressMoveUpdate = [this](const LongPressDetails& d) { longPressMove(d.globalPosition); };
    }));
  auto raw = make<RawGestureDetector>(std::move(gestures), wheel);
  raw->behavior = HitTestBehavior::opaque;
  auto region = make<MouseRegion>(raw, MouseCursor::text);
  auto focus = make<Focus>(region, &focusNode());
  // Any key the area handled hides the touch handles, including ones that leave the selection as
  // it was, such as copy.
  focus->onKeyEvent = [this](FocusNode&, const KeyEvent& e) {
    const KeyEventResult r = onKey(e);
    if (r == KeyEventResult::handled) selectionBy(false, false);
    return r;
  };
  focus->onFocusChange = [this](bool has) {
    _focused = has;
    if (has) {
      TextInput::instance().attach(this);
    } else {
      TextInput::instance().detach(this);
      // A composition left when the focus goes is kept as typed.
      CodeEditing& editing = widget().controller->editing();
      if (!editing.composition().isEmpty()) editing.commitComposition(editing.composition());
      // Handles come back only with a new touch selection.
      _showHandles = false;
    }
    if (mounted()) setState();
  };
  // Readers meet the area as one multi-line text field; its text is read once per version.
  WidgetRef told = make<AnimatedBuilder>(widget().controller, [this](BuildContext&, const WidgetRef& child) -> WidgetRef {
    const CodeAreaController& c = *widget().controller;
    // Short documents are read at once. The first read of a long one starts straight away, and
    // later versions wait for kReaderPause. _readerPending keeps rebuilds of the same version from
    // starting the timer again. Until a read finishes, readers are given the previous text.
    if (c.version() != _readerVersion) {
      if (c.document().length() < CodeDocument::kDirectReadLimit) {
        _readerVersion = c.version();
        _readerText = c.document().text();
      } else if (_readerVersion < 0 && _readerPending < 0) {
        readForReaders();
      } else if (c.version() != _readerPending) {
        _readerPending = c.version();
        _readerTimer.start(kReaderPause, [this] {
          if (mounted()) readForReaders();
        });
      }
    }
    SemanticsProperties field;
    field.isTextField = true;
    field.isMultiline = true;
    field.isReadOnly = c.readOnly();
    field.value = _readerText;
    field.onFocus = [this] {
      if (!focusNode().hasFocus()) focusNode().requestFocus();
    };
    auto node = make<Semantics>(std::move(field), child);
    node->container = true;
    return node;
  }, focus);
  // A desktop theme builds neither handles nor a loupe.
  if (!_touch) return told;
  // Set on touch platforms alone, which is why handlePlace checks it for null.
  _controls = textSelectionControlsFor(platform);
  // Both conditions are needed: the handles go when the focus is lost even if the selection stays.
  if (_showHandles && focused) {
    _handles->show();
  } else {
    _handles->hide();
    // The handle under a finger goes: its drag ends, told after this build.
    if (_handleDrag) {
      _handleDrag.reset();
      Scheduler::instance().scheduleMicrotask(_guard.bind([this] { _loupe.follow(std::nullopt); }));
    }
  }
  // Built as the overlay lays them out, after the text below.
  WidgetRef handles = make<OverlayPortal>(
      _handles,
      [this](BuildContext&) -> WidgetRef {
        return make<LayoutBuilder>([this](BuildContext& overlay, const BoxConstraints&) { return buildHandles(overlay); });
      },
      told);
  const std::optional<TextLoupeConfiguration>& magnifier = widget().magnifierConfiguration;
  return magnifier ? _loupe.wrap(handles, true, magnifier->builder) : handles;
}

// ---- touch selection

tk::RenderBox* CodeAreaState::box() const {
  // Null when the state is unmounted or its render object is not a box, so callers have to check
  // before converting coordinates.
  if (!mounted()) return nullptr;
  return dynamic_cast<tk::RenderBox*>(const_cast<CodeAreaState*>(this)->context().findRenderObject());
}

// Grows in both directions from the position, within its line. In "foo bar", 4 gives {4, 7}, and
// 3, just after the first word, gives {0, 3}. With no word character on either side the result is
// empty, as {position, position}.
CodeSelection CodeAreaState::wordAt(qsizetype position) const {
  const CodeDocument& d = widget().controller->document();
  const qsizetype line = d.lineOf(position);
  const qsizetype lineStart = d.lineStart(line);
  const QString text = d.line(line);
  auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
  qsizetype from = position - lineStart, to = from;
  while (from > 0 && isWord(text[from - 1])) --from;
  while (to < text.size() && isWord(text[to])) ++to;
  return {lineStart + from, lineStart + to};
}

// Handles follow touch selections only: a mouse, a key or the input method takes them away.
void CodeAreaState::selectionBy(bool touch, bool longPress) {
  const CodeAreaController& c = *widget().controller;
  const CodeSelection& s = c.editing().primary();
  // Call this after setting the selection, since the result depends on it. A bare caret in a
  // read-only area gets no handle, and an empty document gets one from a long press but not from a
  // tap.
  bool show = _touch && touch;
  if (c.readOnly() && s.anchor == s.caret) show = false;
  if (!longPress && c.document().length() == 0) show = false;
  if (show == _showHandles) return;
  _showHandles = show;
  if (mounted()) setState();
}

void CodeAreaState::touchTapAt(QPointF global) {
  tk::RenderBox* b = box();
  if (!b) return;
  const QPointF local = b->globalToLocal(global);
  if (!focusNode().hasFocus()) focusNode().requestFocus();
  // A tap on a fold marker ends here, so unless the fold hides the caret the selection stays as it
  // was.
  if (toggleFoldAt(local)) return;
  CodeAreaController& c = *widget().controller;
  const qsizetype at = positionAt(local);
  c.dismissCompletion();
  c.editing().setSelection({at, at});
  selectionBy(true, false);
  c.changed();
}

// A long press picks the word under the finger; moving on extends the selection by whole words
// from that word.
void CodeAreaState::longPressAt(QPointF global) {
  tk::RenderBox* b = box();
  if (!b) return;
  if (!focusNode().hasFocus()) focusNode().requestFocus();
  CodeAreaController& c = *widget().controller;
  c.dismissCompletion();
  // Kept for the whole gesture as the fixed part from which longPressMove extends.
  _longPressWord = wordAt(positionAt(b->globalToLocal(global)));
  c.editing().setSelection(_longPressWord);
  selectionBy(true, true);
  c.changed();
}

void CodeAreaState::longPressMove(QPointF global) {
  tk::RenderBox* b = box();
  if (!b) return;
  CodeAreaController& c = *widget().controller;
  const qsizetype at = positionAt(b->globalToLocal(global));
  const CodeSelection word = wordAt(at);
  const qsizetype first = _longPressWord.anchor, last = _longPressWord.caret;
  // The pressed word stays selected whichever way the finger goes. From the word {4, 7}, a finger
  // in {8, 11} gives {4, 11}, and one in {0, 3} gives {7, 0}, with the anchor at the word's far
  // end.
  const CodeSelection next = at >= first ? CodeSelection{first, std::max(last, word.caret)} : CodeSelection{last, std::min(first, word.anchor)};
  // Moves within the same word change nothing, so listeners are not told about them.
  if (next == c.editing().primary()) return;
  c.editing().setSelection(next);
  reveal();
  c.changed();
}

// The selection may run backwards, so start and end are the smaller and larger offsets and not the
// anchor and caret.
qsizetype CodeAreaState::offsetOf(SelectionEnd end) const {
  const CodeSelection& s = widget().controller->editing().primary();
  switch (end) {
    case SelectionEnd::start: return std::min(s.anchor, s.caret);
    case SelectionEnd::end: return std::max(s.anchor, s.caret);
    case SelectionEnd::caret: break;
  }
  return s.caret;
}

QRectF CodeAreaState::globalCaretRect(qsizetype position) const {
  tk::RenderBox* b = box();
  if (!b || !b->attached()) return {};
  const QRectF local = localCaretRect(position);
  return QRectF(b->localToGlobal(local.topLeft()), local.size());
}

// The reverse of positionAt: with a gutter of 40, a character width of 8 and scrollTop 100, the
// layout point (16, 120) lands at (64, 20).
QRectF CodeAreaState::localCaretRect(qsizetype position) const {
  CodeAreaController& c = *widget().controller;
  const double textLeft = c.layout().gutterWidth() + c.layout().metrics().charWidth;
  return c.layout().caretRect(position).translated(textLeft, -c.scrollTop);
}

std::optional<QPointF> CodeAreaState::handlePlace(SelectionEnd end) const {
  tk::RenderBox* b = box();
  if (!_controls || !b || !b->attached() || !b->hasSize()) return std::nullopt;
  CodeAreaController& c = *widget().controller;
  const qsizetype at = offsetOf(end);
  // An end inside a closed fold has no row on screen, so its handle has no place.
  if (c.folds().isHidden(c.document().lineOf(at))) return std::nullopt;
  const QRectF caret = localCaretRect(at);
  return tk::selectionHandlePlace(*b, caret, _controls->handleAnchor(tk::selectionHandleType(end), caret.height()));
}

tk::WidgetRef CodeAreaState::buildHandles(tk::BuildContext& overlay) {
  const CodeSelection& s = widget().controller->editing().primary();
  const double line = widget().controller->layout().metrics().lineHeight;
  const tk::SelectionHandleDrag drag{
      [this](SelectionEnd end, QPointF global) { handleDragStart(end, global); },
      [this](QPointF global) { handleDragUpdate(global); },
      [this](bool) { handleDragEnd(); },
  };
  return tk::selectionHandleStack(_controls, s.anchor == s.caret, [&](SelectionEnd end) {
    const tk::TextSelectionHandleType type = tk::selectionHandleType(end);
    // The place is passed as a function, so it is worked out from the selection and scroll offset
    // at the time it is asked for.
    return tk::placedSelectionHandle(end, type, [this, end] { return handlePlace(end); },
                                     tk::selectionHandleDetector(overlay, *_controls, end, line, type, drag));
  });
}

void CodeAreaState::handleDragStart(SelectionEnd end, QPointF global) {
  const QRectF caret = globalCaretRect(offsetOf(end));
  // Stores the distance from finger to caret centre, so the text end does not jump on the first
  // move. If the caret centre is at y 100 and the finger at 130, the grab is -30, and a finger at
  // 150 then aims at 120.
  _handleDrag = HandleDrag{end, caret.center() - global};
  widget().controller->dismissCompletion();
  _loupe.follow(tk::TextMagnifierInfo{global, caret});
}

// The dragged end goes to the text under the finger (less where on the handle it was taken) and
// the caret with it; a selection's ends stay at least a character apart, so the handles never
// swap. The view scrolls to keep the caret in sight.
void CodeAreaState::handleDragUpdate(QPointF global) {
  tk::RenderBox* b = box();
  if (!_handleDrag || !b) return;
  CodeAreaController& c = *widget().controller;
  const CodeSelection s = c.editing().primary();
  const qsizetype first = std::min(s.anchor, s.caret), last = std::max(s.anchor, s.caret);
  const qsizetype at = positionAt(b->globalToLocal(global + _handleDrag->grab));
  CodeSelection next{at, at};
  qsizetype moved = at;
  switch (_handleDrag->end) {
    case SelectionEnd::start:
      // With 4 to 9 selected, dragging the start to 12 stops at 8 and dragging the end to 2 stops
      // at 5. The dragged end becomes the caret and the other the anchor, so reveal follows the
      // finger.
      moved = std::min(at, last - 1);
      next = {last, moved};
      break;
    case SelectionEnd::end:
      moved = std::max(at, first + 1);
      next = {first, moved};
      break;
    case SelectionEnd::caret: break;
  }
  if (!(next == s)) {
    c.editing().setSelection(next);
    reveal();
    c.changed();
  }
  // Comes last because reveal may have scrolled, and the caret rectangle depends on the new
  // offset.
  _loupe.follow(tk::TextMagnifierInfo{global, globalCaretRect(moved)});
}

void CodeAreaState::handleDragEnd() {
  // The build may have ended the drag already when it hid the handles; the finger lifting
  // afterwards then has nothing to do.
  if (!_handleDrag) return;
  _handleDrag.reset();
  _loupe.follow(std::nullopt);
}

}  // namespace tavik

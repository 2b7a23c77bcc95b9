/*
 * Joins a text controller, a focus node and the platform's text input into an editable field.
 * Pointers, keys, the input method and the selection handles mostly end in calls on the
 * controller; its listener marks the state for rebuild, and build copies the controller's value
 * into an EditableBox, which configures the render object. Offsets and rectangles come back the
 * other way, from the render object looked up below the state's context. Gaining focus attaches
 * the field to text input and starts the caret's blink; losing it undoes both.
 */
#include "toolkit/widgets/editable_text.h"

#include "toolkit/gestures/gesture_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"

#include <QInputMethodEvent>
#include <QLineF>

namespace tk {

namespace {

// The render object's configuration, rebuilt with every change of the value or the caret.
class EditableBox final : public LeafRenderObjectWidget {
 public:
  QString text;
  std::optional<TextSpan> span;
  TextSelection selection;
  TextRange composing;
  TextStyle style;
  TextAlign align = TextAlign::start;
  TextDirection direction = TextDirection::ltr;
  std::optional<int> maxLines;
  int minLines = 1;
  bool showCaret = false, showSelection = false;
  QColor cursorColor, selectionColor;
  double textScale = 1.0;
  SemanticsProperties semantics;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override {
    return createConfigured<RenderEditable>(*this, c);
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    auto& r = static_cast<RenderEditable&>(ro);
    r.setStyle(style);
    r.setTextAlign(align);
    r.setTextDirection(direction);
    r.setMaxLines(maxLines);
    r.setMinLines(minLines);
    r.setTextScale(textScale);
    r.setCursorColor(cursorColor);
    r.setSelectionColor(selectionColor);
    r.setShowCaret(showCaret);
    r.setShowSelection(showSelection);
    r.setSpan(span);
    r.setValue(text, selection, composing);
    r.setSemantics(semantics);
  }
};

}  // namespace

std::unique_ptr<StateBase> EditableText::createState() const { return std::make_unique<EditableTextState>(); }

void EditableTextState::initState() {
  adoptFocusNode();
  syncController();
}

// The widget's node when it brings one, else one of our own.
void EditableTextState::adoptFocusNode() {
  // Destroys our own node even when the widget now brings one. _node may have pointed to it, so
  // both branches below assign _node again.
  _ownNode.reset();
  if (widget().focusNode) {
    _node = widget().focusNode;
  } else {
    _ownNode = std::make_unique<FocusNode>(QStringLiteral("EditableText"));
    _node = _ownNode.get();
  }
}

// Stops listening to the current controller and takes back the clipboard we lent it.
void EditableTextState::releaseController() {
  // Nothing is listened to before the first syncController.
  if (!_listened) return;
  _listened->removeListener(_controllerListener);
  _listened->inputFormatters.clear();
  // Only the clipboard we lent is taken back, since it dies with this state; one that came from
  // elsewhere stays on the controller.
  if (_listened->clipboard == _systemClipboard.get()) _listened->clipboard = nullptr;
}

void EditableTextState::syncController() {
  TextEditingController* c = widget().controller;
  // The listener moves only when the controller changes, but the settings below are copied at
  // every update, because the widget can change them while keeping its controller.
  if (_listened != c) {
    releaseController();
    _listened = c;
    _controllerListener = c->addListener([this] { controllerChanged(); });
    // Taking the new controller's text as already seen keeps the swap from counting as an edit and
    // calling onChanged.
    _lastText = c->text();
  }
  c->obscureText = widget().obscureText;
  c->readOnly = widget().readOnly;
  c->inputFormatters = widget().inputFormatters;
  if (widget().clipboard) {
    // The widget's clipboard wins, then one the controller already has; only a controller with
    // none is lent the system clipboard, created on first need.
    c->clipboard = widget().clipboard;
  } else if (!c->clipboard) {
    if (!_systemClipboard) _systemClipboard = std::make_unique<SystemClipboard>();
    c->clipboard = _systemClipboard.get();
  }
}

void EditableTextState::didUpdateWidget(const Widget& oldBase) {
  auto& old = static_cast<const EditableText&>(oldBase);
  if (old.focusNode != widget().focusNode) {
    // Asked while _node is still the old node, since adoptFocusNode replaces it.
    if (_node->hasFocus()) TextInput::instance().detach(this);
    adoptFocusNode();
  }
  syncController();
}

void EditableTextState::dispose() {
  *_alive = false;
  // The timer's callback captures this state, so it must not fire after disposal.
  _blink.cancel();
  TextInput::instance().detach(this);
  releaseController();
}

// Searches down from the state's own element, because the EditableBox sits below the focus,
// gesture and overlay wrappers that build puts around it. Returns null as long as no such element
// is mounted, which the callers check for.
RenderEditable* EditableTextState::renderEditable() const {
  RenderEditable* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
    // visitChildren can't be stopped midway, so the remaining visits return here once the box is
    // found.
    if (found) return;
    if (dynamic_cast<const EditableBox*>(&e.widget())) found = static_cast<RenderEditable*>(e.renderObject());
    else e.visitChildren(walk);
  };
  walk(context());
  return found;
}

int EditableTextState::offsetAt(QPointF global) const {
  RenderEditable* r = renderEditable();
  return r ? r->offsetForPoint(r->globalToLocal(global)) : 0;
}

void EditableTextState::controllerChanged() {
  TextEditingController* c = widget().controller;
  // A notification that leaves the text equal, such as a caret move, rebuilds the field without
  // calling onChanged.
  const bool textChanged = c->text() != _lastText;
  _lastText = c->text();
  // Starts the blink over with the caret on, so it stays visible while the user types or moves it.
  if (_node->hasFocus()) restartBlink();
  if (mounted()) setState();
  if (textChanged && widget().onChanged) widget().onChanged(c->text());
}

void EditableTextState::focusChanged() {
  const bool has = _node->hasFocus();
  // Acts only on a real change, so a repeated notice neither attaches twice nor commits a preedit
  // again.
  if (has == _hadFocus) return;
  _hadFocus = has;
  // The handles go with the focus, so a drag under way ends here, without asking for the toolbar.
  if (!has && _handleDrag) handleDragEnd(false);
  TextEditingController* c = widget().controller;
  if (has) {
    TextInput::instance().attach(this);
    // A controller without a valid selection gets its caret at the end: offset 5 for a text of 5
    // code units.
    if (!c->selection().isValid()) c->setSelection(TextSelection::collapsed(int(c->text().size())));
    restartBlink();
  } else {
    TextInput::instance().detach(this);
    _blink.cancel();
    _caretOn = false;
    // A preedit left when focus moves away is kept as typed.
    if (c->isComposing()) {
      // The preedit is already part of the text, so committing passes the same characters back: a
      // composing range of 2 to 5 passes the 3 code units from offset 2.
      const TextRange r = c->value().composing;
      c->commitComposing(c->text().mid(r.start, r.end - r.start));
    }
  }
  if (mounted()) setState();
}

void EditableTextState::restartBlink() {
  _caretOn = true;
  _blink.start(kBlinkHalfPeriod, [this] { blink(); });
}

void EditableTextState::blink() {
  _caretOn = !_caretOn;
  // Each blink starts the timer for the next one, so the caret keeps toggling until the timer is
  // cancelled.
  _blink.start(kBlinkHalfPeriod, [this] { blink(); });
  if (mounted()) setState();
}

// A right click acts on the selection it lands in; elsewhere it first puts the caret there.
void EditableTextState::secondaryTap(QPointF global) {
  if (!widget().onContextMenu) return;
  if (!_node->hasFocus()) _node->requestFocus();
  TextEditingController* c = widget().controller;
  const int at = offsetAt(global);
  const TextSelection s = c->selection();
  // Both ends count as inside: with 3 to 8 selected, a click at 8 keeps the selection and one at 9
  // moves the caret there.
  if (!s.isValid() || s.isCollapsed() || at < s.start() || at > s.end())
    userSelection(SelectionChangedCause::tap, touchPointer(), [&] { c->tapAt(at); });
  widget().onContextMenu(global);
}

KeyEventResult EditableTextState::onKey(const KeyEvent& e) {
  if (e.type == KeyEvent::Type::up) return KeyEventResult::ignored;
  TextEditingController* c = widget().controller;
  // With maxLines unset the field counts as multiline.
  const bool single = widget().maxLines && *widget().maxLines == 1;
  switch (e.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter with Ctrl, Alt or Meta is left to others; Shift isn't tested, so Shift+Enter acts as
      // plain Enter.
      if (e.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return KeyEventResult::ignored;
      // When submitOnEnter is unset, a one-line field submits and any other inserts a line break.
      // A field that submits but has no onSubmitted ignores the key rather than inserting a break.
      if (widget().submitOnEnter.value_or(single)) {
        if (!widget().onSubmitted) return KeyEventResult::ignored;
        widget().onSubmitted(c->text());
        return KeyEventResult::handled;
      }
      if (c->readOnly) return KeyEventResult::ignored;
      c->insertText(QStringLiteral("\n"));
      return KeyEventResult::handled;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (single) return KeyEventResult::ignored;
      RenderEditable* r = renderEditable();
      // A negative offset stands both for no render object and for no line to go to; the key is
      // then ignored, so something around the field can use it.
      const int to = r ? r->offsetOnAdjacentLine(c->selection().extent, e.key == Qt::Key_Down) : -1;
      if (to < 0) return KeyEventResult::ignored;
      const bool extend = e.modifiers & Qt::ShiftModifier;
      // Shift keeps the base and moves only the extent: base 4 and extent 10, moved to offset 20,
      // select 4 to 20. Without Shift the selection collapses at 20.
      c->setSelection(extend ? TextSelection{c->selection().base, to} : TextSelection::collapsed(to));
      return KeyEventResult::handled;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
      // Returned as ignored here so that these keys never reach the controller's handleKey.
      return KeyEventResult::ignored;
    case Qt::Key_Menu:
    case Qt::Key_F10:
      // F10 needs Shift and no other modifier, while the Menu key works with any.
      if (!widget().onContextMenu || (e.key == Qt::Key_F10 && e.modifiers != Qt::ShiftModifier)) return KeyEventResult::ignored;
      widget().onContextMenu(cursorRect().bottomLeft());
      return KeyEventResult::handled;
    default:
      return c->handleKey(e);
  }
}

void EditableTextState::inputMethodEvent(const QInputMethodEvent& e) {
  if (widget().readOnly) return;
  userSelection(SelectionChangedCause::keyboard, false, [&] { widget().controller->handleInputMethodEvent(e); });
}

void EditableTextState::userSelection(SelectionChangedCause cause, bool touch, const std::function<void()>& action) {
  // Runs before the callback, so the callback gets the selection as it is afterwards. The callback
  // is called even if the action left the selection unchanged.
  action();
  if (widget().onSelectionChanged) widget().onSelectionChanged(widget().controller->selection(), cause, touch);
}

bool EditableTextState::touchPointer() const {
  return _pointerKind == PointerDeviceKind::touch || _pointerKind == PointerDeviceKind::stylus ||
         _pointerKind == PointerDeviceKind::invertedStylus;
}

// A long press picks the word under the finger (all of a hidden text, whose words it must not
// tell); moving on extends the selection by whole words from that word.
void EditableTextState::longPressAt(QPointF global) {
  if (!_node->hasFocus()) _node->requestFocus();
  TextEditingController* c = widget().controller;
  const int at = offsetAt(global);
  // Kept as the fixed word that longPressMove extends from.
  _longPressWord = c->obscureText ? TextSelection{0, int(c->text().size())} : wordAt(c->text(), at);
  userSelection(SelectionChangedCause::longPress, true, [&] { c->setSelection(_longPressWord); });
}

void EditableTextState::longPressMove(QPointF global) {
  TextEditingController* c = widget().controller;
  if (c->obscureText || !_longPressWord.isValid()) return;
  const int at = offsetAt(global);
  const TextSelection word = wordAt(c->text(), at);
  const TextSelection& first = _longPressWord;
  // The base is the far side of the first word and the extent follows the finger. With the first
  // word at 4 to 7, moving into a word at 12 to 15 gives base 4 and extent 15; moving back into
  // one at 0 to 3 gives base 7 and extent 0. The first word stays selected in both cases.
  const TextSelection next = at >= first.start() ? TextSelection{first.start(), std::max(first.end(), word.end())}
                                                 : TextSelection{first.end(), std::min(first.start(), word.start())};
  userSelection(SelectionChangedCause::longPress, true, [&] { c->setSelection(next); });
}

QRectF EditableTextState::globalCaretRect(int offset) const {
  RenderEditable* r = renderEditable();
  // A position in global coordinates needs an attached render object; otherwise the result is an
  // empty rectangle.
  if (!r || !r->attached()) return {};
  const QRectF local = r->caretRectFor(offset);
  return QRectF(r->localToGlobal(local.topLeft()), local.size());
}

std::optional<QRectF> EditableTextState::selectionRect() const {
  RenderEditable* r = renderEditable();
  const TextSelection s = widget().controller->selection();
  if (!r || !r->attached() || !r->hasSize() || !s.isValid()) return std::nullopt;
  const QRectF bounds(QPointF(), r->size());
  QRectF local;
  if (!s.isCollapsed()) {
    const bool single = widget().maxLines && *widget().maxLines == 1;
    // A one-line field scrolls sideways, a multiline one up and down. Scrolled by 40, a one-line
    // box from 30 to 70 moves to -10 to 30, and the clipping below leaves 0 to 30.
    const QPointF scrolled = single ? QPointF(-r->scrollOffset(), 0) : QPointF(0, -r->scrollOffset());
    for (const QRectF& box : r->textPainter().boxesForRange(s.start(), s.end()))
      local = local.isNull() ? box.translated(scrolled) : local.united(box.translated(scrolled));
    local = local.intersected(bounds);
  }
  // A caret, or a selection scrolled wholly out of the field: the caret, kept inside.
  if (local.isEmpty()) {
    local = r->caretRectFor(s.extent);
    // In a field 200 wide, a caret 2 wide at 199 moves to 198. The inner max keeps the upper limit
    // at 0 or more when the field is narrower than the caret, because std::clamp needs its limits
    // in order.
    local.moveLeft(std::clamp(local.left(), 0.0, std::max(0.0, bounds.width() - local.width())));
  }
  // Maps both corners rather than copying the size, so the result follows a scale between the
  // field and the global coordinates.
  return QRectF(r->localToGlobal(local.topLeft()), r->localToGlobal(local.bottomRight()));
}

// ---- touch selection handles

int EditableTextState::offsetOf(SelectionEnd end) const {
  const TextSelection& s = widget().controller->selection();
  switch (end) {
    case SelectionEnd::start: return s.start();
    case SelectionEnd::end: return s.end();
    case SelectionEnd::caret: break;
  }
  return s.extent;
}

std::optional<QPointF> EditableTextState::handlePlace(SelectionEnd end) const {
  const TextSelectionControls* controls = widget().selectionControls;
  RenderEditable* r = renderEditable();
  if (!controls || !r || !r->attached() || !r->hasSize() || !widget().controller->selection().isValid()) return std::nullopt;
  // The handle is placed by the caret rectangle at its end of the selection; that line's height
  // and the text direction decide which point of the handle goes there.
  const QRectF caret = r->caretRectFor(offsetOf(end));
  return selectionHandlePlace(*r, caret, controls->handleAnchor(selectionHandleType(end, _direction), caret.height()));
}

WidgetRef EditableTextState::buildHandles(BuildContext& context) {
  const TextSelectionControls* controls = widget().selectionControls;
  RenderEditable* r = renderEditable();
  const TextSelection s = widget().controller->selection();
  const SelectionHandleDrag drag{
      [this](SelectionEnd end, QPointF global) { handleDragStart(end, global); },
      [this](QPointF global) { handleDragUpdate(global); },
      [this](bool completed) { handleDragEnd(completed); },
  };
  return selectionHandleStack(s.isValid() ? controls : nullptr, s.isCollapsed(), [&](SelectionEnd end) {
    const TextSelectionHandleType type = selectionHandleType(end, _direction);
    const double line = r ? r->caretRectFor(offsetOf(end)).height() : 0;
    auto detector = selectionHandleDetector(context, *controls, end, line, type, drag);
    detector->onTap = [this] { handleTapped(); };
    auto pressed = make<Listener>(detector);
    // Notes where and when the press began, because onTap brings no details and handleTapped needs
    // both.
    pressed->onPointerDown = [this](const PointerEvent& e) { _handleDown = {e.position, Scheduler::instance().now()}; };
    // The place is passed as a function, so it can be worked out from the render object's current
    // layout instead of the one at this build.
    return placedSelectionHandle(end, type, [this, end] { return handlePlace(end); }, pressed);
  });
}

// A tap on a handle right after a touch left the text there is the second tap of a double tap
// that the text did not see: the caret's handle came up under the finger after the first.
void EditableTextState::handleTapped() {
  // Measured from the lift of the first tap to the press on the handle; both the time and the
  // distance must be within the double tap limits.
  const bool second = _lastTouchUp && _handleDown && _handleDown->second - _lastTouchUp->second <= kDoubleTapTimeout &&
                      QLineF(_lastTouchUp->first, _handleDown->first).length() <= kDoubleTapSlop;
  if (!second) {
    if (widget().onSelectionHandleTapped) widget().onSelectionHandleTapped();
    return;
  }
  // Forgotten once used, so a third tap can't pair with the same lift.
  _lastTouchUp.reset();
  const QPointF at = _handleDown->first;
  userSelection(SelectionChangedCause::doubleTap, true, [&] { widget().controller->doubleTapAt(offsetAt(at)); });
  if (widget().onSelectionToolbarRequested) widget().onSelectionToolbarRequested();
}

void EditableTextState::handleDragStart(SelectionEnd end, QPointF global) {
  const QRectF caret = globalCaretRect(offsetOf(end));
  // Stores the step from the finger to the caret's centre. With the centre at (100, 50) and the
  // finger at (104, 70) it is (-4, -20), so when the finger reaches (154, 70) the drag aims at
  // (150, 50), on the line of text rather than on the handle below it.
  _handleDrag = HandleDrag{end, caret.center() - global};
  if (widget().onMagnifierChanged) widget().onMagnifierChanged(TextMagnifierInfo{global, caret});
}

// The dragged end goes to the text under the finger (less where on the handle it was taken);
// a selection's ends stay at least a character apart, so the handles never swap.
void EditableTextState::handleDragUpdate(QPointF global) {
  if (!_handleDrag) return;
  TextEditingController* c = widget().controller;
  const TextSelection s = c->selection();
  if (!s.isValid()) return;
  const QString& text = c->text();
  const int at = offsetAt(global + _handleDrag->grab);
  TextSelection next = TextSelection::collapsed(at);
  int moved = at;
  switch (_handleDrag->end) {
    case SelectionEnd::start:
      // With 3 to 8 selected in plain letters, dragging the start to 10 gives min(10, 7) = 7, so
      // the character from 7 to 8 stays selected.
      moved = std::min(at, previousGrapheme(text, s.end()));
      // The end that stays is the base and the dragged one the extent, so the next update again
      // reads the fixed end from s.end().
      next = {s.end(), moved};
      break;
    case SelectionEnd::end:
      // The mirror case: with 3 to 8 selected, dragging the end to 1 gives max(1, 4) = 4.
      moved = std::max(at, nextGrapheme(text, s.start()));
      next = {s.start(), moved};
      break;
    case SelectionEnd::caret: break;
  }
  if (next != s) userSelection(SelectionChangedCause::drag, true, [&] { c->setSelection(next); });
  // Told even when the selection didn't change, since the magnifier follows the finger within a
  // character too.
  if (widget().onMagnifierChanged) widget().onMagnifierChanged(TextMagnifierInfo{global, globalCaretRect(moved)});
}

void EditableTextState::handleDragEnd(bool askForMenu) {
  if (!_handleDrag) return;
  // Reset before the callbacks, so a nested call finds no drag and returns at once.
  _handleDrag.reset();
  if (widget().onMagnifierChanged) widget().onMagnifierChanged(std::nullopt);
  const TextSelection& s = widget().controller->selection();
  // The toolbar is asked for only after a completed drag that leaves a range selected, so not
  // after dragging the caret's handle.
  if (askForMenu && s.isValid() && !s.isCollapsed() && widget().onSelectionToolbarRequested) widget().onSelectionToolbarRequested();
}

TextInputConfiguration EditableTextState::inputConfiguration() const {
  const EditableText& w = widget();
  return {w.keyboardType, w.textInputAction, w.obscureText, w.autocorrect, w.enableSuggestions};
}

QRectF EditableTextState::cursorRect() const {
  RenderEditable* r = renderEditable();
  if (!r || !r->attached()) return {};
  const QRectF local = r->caretRectFor(widget().controller->selection().extent);
  return QRectF(r->localToGlobal(local.topLeft()), local.size());
}

namespace {
// The direction of the first character with a strong direction, or none.
std::optional<TextDirection> firstStrongDirection(const QString& text) {
  // Code point by code point up to the first strong one, without converting the whole text.
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // Joins a surrogate pair into one code point, as its direction can't be told from the halves:
    // D83A DD00 is U+1E900, a right to left letter. The extra step skips the low half.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
      ++i;
    }
    switch (QChar::direction(c)) {
      case QChar::DirL: return TextDirection::ltr;
      case QChar::DirR:
      case QChar::DirAL: return TextDirection::rtl;
      // Digits, spaces and punctuation decide nothing: "12 " followed by a Hebrew letter is right
      // to left.
      default: break;
    }
  }
  return std::nullopt;
}
}  // namespace

// The field's own semantics over the core's: states, focus and the clipboard actions that the
// value allows now (nothing to copy from hidden text or an empty selection).
SemanticsProperties EditableTextState::semanticsOf(bool focused) {
  const EditableText& w = widget();
  TextEditingController* c = w.controller;
  // Starts from a copy of the widget's semantics. The three states below are overwritten, while an
  // action the widget already set is kept.
  SemanticsProperties s = w.semantics;
  s.isFocused = focused;
  s.isReadOnly = w.readOnly;
  s.isObscured = w.obscureText;
  if (!s.onFocus && _node->canRequestFocus())
    s.onFocus = [this] {
      if (!_node->hasFocus()) _node->requestFocus();
    };
  const bool selected = c->selection().isValid() && !c->selection().isCollapsed();
  // Whether to offer the action is decided at build time; a selection change notifies the
  // controller's listener, which rebuilds the field and so decides anew.
  if (!s.onCopy && selected && !w.obscureText) s.onCopy = [c] { c->copy(); };
  if (!s.onCut && selected && !w.obscureText && !w.readOnly) s.onCut = [c] { c->cut(); };
  if (!s.onPaste && !w.readOnly) s.onPaste = [c] { c->paste(); };
  return s;
}

WidgetRef EditableTextState::build(BuildContext& context) {
  const EditableText& w = widget();
  TextEditingController* c = w.controller;
  const bool focused = _node->hasFocus();
  auto box = make<EditableBox>();
  // The box gets the text as displayed, while the direction below is taken from the controller's
  // real text.
  box->text = c->displayText();
  box->span = w.span;
  box->selection = c->selection();
  box->composing = c->value().composing;
  box->style = w.style;
  box->align = w.textAlign;
  // Typed text reads in its own script's direction; an empty or neutral text (digits,
  // spaces) follows the ambient one, so the caret of an empty field sits at the start edge.
  std::optional<TextDirection> direction = w.textDirection;
  if (!direction) direction = firstStrongDirection(c->text());
  if (!direction) direction = Directionality::maybeOf(context);
  box->direction = direction.value_or(TextDirection::ltr);
  // Kept for the handles, which are built and placed outside this build and need the same
  // direction.
  _direction = box->direction;
  box->maxLines = w.maxLines;
  box->minLines = w.minLines;
  box->showCaret = focused && _caretOn && w.showCursor;
  // The selection is kept without focus but not painted.
  box->showSelection = focused;
  box->cursorColor = w.cursorColor;
  box->selectionColor = w.selectionColor;
  box->textScale = w.textScale;
  box->semantics = semanticsOf(focused);

  auto region = make<MouseRegion>(box, MouseCursor::text);
  auto focus = make<Focus>(region, _node);
  focus->autofocus = w.autofocus;
  focus->onKeyEvent = [this](FocusNode&, const KeyEvent& e) {
    const KeyEventResult r = onKey(e);
    // Any handled key reports the selection, even when it left it as it was.
    if (r == KeyEventResult::handled && widget().onSelectionChanged)
      widget().onSelectionChanged(widget().controller->selection(), SelectionChangedCause::keyboard, false);
    return r;
  };
  focus->onFocusChange = [this](bool) { focusChanged(); };
  // Which kind of pointer pressed last: the press's own recognizers hear of it after this.
  auto kind = make<Listener>(focus);
  kind->onPointerDown = [this](const PointerEvent& e) { _pointerKind = e.kind; };
  kind->onPointerUp = [this](const PointerEvent& e) {
    // Only lifts of a finger or stylus are kept, so a mouse click can't become the first half of a
    // double tap on a handle.
    if (touchPointer()) _lastTouchUp = {e.position, Scheduler::instance().now()};
  };

  // The press (pan down) places the caret before a double press selects the word, so the
  // pan is offered first.
  std::vector<GestureRecognizerFactory> gestures{
      recognizerFactory<PanGestureRecognizer>([this](PanGestureRecognizer& r) {
        r.onDown = [this](const DragDownDetails& d) {
          if (!_node->hasFocus()) _node->requestFocus();
          userSelection(SelectionChangedCause::tap, touchPointer(), [&] {
            widget().controller->tapAt(offsetAt(d.globalPosition), d.modifiers.testFlag(Qt::ShiftModifier));
          });
        };
        r.onUpdate = [this](const DragUpdateDetails& u) {
          userSelection(SelectionChangedCause::drag, touchPointer(), [&] { widget().controller->dragTo(offsetAt(u.globalPosition)); });
        };
      }),
      recognizerFactory<DoubleTapGestureRecognizer>([this](DoubleTapGestureRecognizer& r) {
        r.onDoubleTapDown = [this](const TapDetails& t) {
          // Decided by this event's own kind: anything but a mouse or trackpad counts as touch.
          const bool touch = t.kind != PointerDeviceKind::mouse && t.kind != PointerDeviceKind::trackpad;
          userSelection(SelectionChangedCause::doubleTap, touch, [&] {
            widget().controller->doubleTapAt(offsetAt(t.globalPosition), t.modifiers.testFlag(Qt::ShiftModifier));
          });
          if (touch && widget().onSelectionToolbarRequested) widget().onSelectionToolbarRequested();
        };
      }),
      recognizerFactory<LongPressGestureRecognizer>([this](LongPressGestureRecognizer& r) {
        // The mouse is left out, so holding its button still doesn't select a word and a slow drag
        // remains a drag.
        r.supportedDevices = {PointerDeviceKind::touch, PointerDeviceKind::stylus, PointerDeviceKind::invertedStylus};
        r.onLongPressStart = [this](const LongPressDetails& d) { longPressAt(d.globalPosition); };
        r.onLongPressMoveUpdate = [this](const LongPressDetails& d) { longPressMove(d.globalPosition); };
        r.onLongPressEnd = [this](const LongPressDetails&) {
          // Asked for when the finger lifts, so the toolbar doesn't come up while the selection is
          // still being extended.
          if (widget().onSelectionToolbarRequested) widget().onSelectionToolbarRequested();
        };
      }),
  };
  // Without a context menu no tap recognizer is added, so none takes part beside the others.
  if (w.onContextMenu)
    gestures.push_back(recognizerFactory<TapGestureRecognizer>([this](TapGestureRecognizer& r) {
      r.onSecondaryTapUp = [this](const TapDetails& t) { secondaryTap(t.globalPosition); };
    }));
  auto raw = make<RawGestureDetector>(std::move(gestures), kind);
  raw->behavior = HitTestBehavior::opaque;
  // The box carries its own semantics actions, set in semanticsOf, so the detector adds none.
  raw->excludeFromSemantics = true;

  const bool handles = w.selectionControls && w.showSelectionHandles && focused && c->selection().isValid();
  if (handles) {
    _handles->show();
  } else {
    _handles->hide();
    // The handle under a finger goes: its drag ends, told after this build.
    if (_handleDrag) {
      // Ended by hand, since handleDragEnd would call onMagnifierChanged in the middle of this
      // build. The microtask does so afterwards, and holds only a weak pointer, so it does nothing
      // once the state is destroyed.
      _handleDrag.reset();
      Scheduler::instance().scheduleMicrotask([this, alive = std::weak_ptr<bool>(_alive)] {
        if (!alive.expired() && widget().onMagnifierChanged) widget().onMagnifierChanged(std::nullopt);
      });
    }
  }
  // Built as the overlay lays them out, after the text below: a handle's size follows its line.
  return make<OverlayPortal>(
      _handles,
      [this](BuildContext&) -> WidgetRef {
        return make<LayoutBuilder>([this](BuildContext& overlay, const BoxConstraints&) { return buildHandles(overlay); });
      },
      raw);
}

}  // namespace tk

#include "toolkit/widgets/editable_text.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"

#include <QInputMethodEvent>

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
  if (!_listened) return;
  _listened->removeListener(_controllerListener);
  _listened->inputFormatters.clear();
  if (_listened->clipboard == _systemClipboard.get()) _listened->clipboard = nullptr;
}

void EditableTextState::syncController() {
  TextEditingController* c = widget().controller;
  if (_listened != c) {
    releaseController();
    _listened = c;
    _controllerListener = c->addListener([this] { controllerChanged(); });
    _lastText = c->text();
  }
  c->obscureText = widget().obscureText;
  c->readOnly = widget().readOnly;
  c->inputFormatters = widget().inputFormatters;
  if (widget().clipboard) {
    c->clipboard = widget().clipboard;
  } else if (!c->clipboard) {
    if (!_systemClipboard) _systemClipboard = std::make_unique<SystemClipboard>();
    c->clipboard = _systemClipboard.get();
  }
}

void EditableTextState::didUpdateWidget(const Widget& oldBase) {
  auto& old = static_cast<const EditableText&>(oldBase);
  if (old.focusNode != widget().focusNode) {
    if (_node->hasFocus()) TextInput::instance().detach(this);
    adoptFocusNode();
  }
  syncController();
}

void EditableTextState::dispose() {
  _blink.cancel();
  TextInput::instance().detach(this);
  releaseController();
}

RenderEditable* EditableTextState::renderEditable() const {
  RenderEditable* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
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
  const bool textChanged = c->text() != _lastText;
  _lastText = c->text();
  if (_node->hasFocus()) restartBlink();
  if (mounted()) setState();
  if (textChanged && widget().onChanged) widget().onChanged(c->text());
}

void EditableTextState::focusChanged() {
  const bool has = _node->hasFocus();
  if (has == _hadFocus) return;
  _hadFocus = has;
  TextEditingController* c = widget().controller;
  if (has) {
    TextInput::instance().attach(this);
    if (!c->selection().isValid()) c->setSelection(TextSelection::collapsed(int(c->text().size())));
    restartBlink();
  } else {
    TextInput::instance().detach(this);
    _blink.cancel();
    _caretOn = false;
    // A preedit left when focus moves away is kept as typed.
    if (c->isComposing()) {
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
  if (!s.isValid() || s.isCollapsed() || at < s.start() || at > s.end()) c->tapAt(at);
  widget().onContextMenu(global);
}

KeyEventResult EditableTextState::onKey(const KeyEvent& e) {
  if (e.type == KeyEvent::Type::up) return KeyEventResult::ignored;
  TextEditingController* c = widget().controller;
  const bool single = widget().maxLines && *widget().maxLines == 1;
  switch (e.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (e.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return KeyEventResult::ignored;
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
      const int to = r ? r->offsetOnAdjacentLine(c->selection().extent, e.key == Qt::Key_Down) : -1;
      if (to < 0) return KeyEventResult::ignored;
      const bool extend = e.modifiers & Qt::ShiftModifier;
      c->setSelection(extend ? TextSelection{c->selection().base, to} : TextSelection::collapsed(to));
      return KeyEventResult::handled;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
      return KeyEventResult::ignored;
    case Qt::Key_Menu:
    case Qt::Key_F10:
      if (!widget().onContextMenu || (e.key == Qt::Key_F10 && e.modifiers != Qt::ShiftModifier)) return KeyEventResult::ignored;
      widget().onContextMenu(cursorRect().bottomLeft());
      return KeyEventResult::handled;
    default:
      return c->handleKey(e);
  }
}

void EditableTextState::inputMethodEvent(const QInputMethodEvent& e) {
  if (widget().readOnly) return;
  widget().controller->handleInputMethodEvent(e);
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
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(text[i].unicode(), text[++i].unicode());
    switch (QChar::direction(c)) {
      case QChar::DirL: return TextDirection::ltr;
      case QChar::DirR:
      case QChar::DirAL: return TextDirection::rtl;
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
  SemanticsProperties s = w.semantics;
  s.isFocused = focused;
  s.isReadOnly = w.readOnly;
  s.isObscured = w.obscureText;
  if (!s.onFocus && _node->canRequestFocus())
    s.onFocus = [this] {
      if (!_node->hasFocus()) _node->requestFocus();
    };
  const bool selected = c->selection().isValid() && !c->selection().isCollapsed();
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
  box->maxLines = w.maxLines;
  box->minLines = w.minLines;
  box->showCaret = focused && _caretOn && w.showCursor;
  box->showSelection = focused;
  box->cursorColor = w.cursorColor;
  box->selectionColor = w.selectionColor;
  box->textScale = w.textScale;
  box->semantics = semanticsOf(focused);

  auto region = make<MouseRegion>(box, MouseCursor::text);
  auto focus = make<Focus>(region, _node);
  focus->autofocus = w.autofocus;
  focus->onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); };
  focus->onFocusChange = [this](bool) { focusChanged(); };

  // The press (pan down) places the caret before a double press selects the word, so the
  // pan is offered first.
  std::vector<GestureRecognizerFactory> gestures{
      recognizerFactory<PanGestureRecognizer>([this](PanGestureRecognizer& r) {
        r.onDown = [this](const DragDownDetails& d) {
          if (!_node->hasFocus()) _node->requestFocus();
          widget().controller->tapAt(offsetAt(d.globalPosition), d.modifiers.testFlag(Qt::ShiftModifier));
        };
        r.onUpdate = [this](const DragUpdateDetails& u) { widget().controller->dragTo(offsetAt(u.globalPosition)); };
      }),
      recognizerFactory<DoubleTapGestureRecognizer>([this](DoubleTapGestureRecognizer& r) {
        r.onDoubleTapDown = [this](const TapDetails& t) {
          widget().controller->doubleTapAt(offsetAt(t.globalPosition), t.modifiers.testFlag(Qt::ShiftModifier));
        };
      }),
  };
  if (w.onContextMenu)
    gestures.push_back(recognizerFactory<TapGestureRecognizer>([this](TapGestureRecognizer& r) {
      r.onSecondaryTapUp = [this](const TapDetails& t) { secondaryTap(t.globalPosition); };
    }));
  auto raw = make<RawGestureDetector>(std::move(gestures), focus);
  raw->behavior = HitTestBehavior::opaque;
  raw->excludeFromSemantics = true;
  return raw;
}

}  // namespace tk

#pragma once
#include "toolkit/rendering/editable.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/navigation/overlay_portal.h"
#include "toolkit/text/text_input.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/text_selection_handles.h"

namespace tk {

// An editable text field over a TextEditingController: shows its value, blinks the caret
// while focused (500 ms on, 500 ms off, on the scheduler's clock), places the caret on a press,
// selects by dragging and a word on a double press (with Shift held, a press or a drag extends
// the selection from its base, by words on a double press), edits by keys through its focus node
// (keys it does not take bubble on along the focus chain), copies, cuts and pastes, undoes and
// redoes, hides obscured text and takes input-method preedit and commits while focused. By touch
// a long press selects a word (moving on extends it by words), and, given selection controls, the
// ends of the selection get drag handles in the nearest overlay.
class EditableText final : public StatefulWidget {
 public:
  EditableText(TextEditingController* controller, TextStyle style, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), controller(controller), style(std::move(style)) {}
  TextEditingController* controller;
  TextStyle style;
  FocusNode* focusNode = nullptr;  // null: its own
  Clipboard* clipboard = nullptr;  // null: the controller's, else the system's
  std::optional<int> maxLines = 1;
  int minLines = 1;
  bool obscureText = false;
  bool readOnly = false;
  // Told to the input method (see TextInputConfiguration).
  TextInputType keyboardType = TextInputType::text;
  TextInputAction textInputAction = TextInputAction::unspecified;
  bool autocorrect = true;
  bool enableSuggestions = true;
  bool autofocus = false;
  bool showCursor = true;
  // Whether Enter submits (else it breaks the line); none: only one-line fields submit.
  std::optional<bool> submitOnEnter;  // false: a focused field shows no caret (read-only text to select from)
  TextAlign textAlign = TextAlign::start;
  std::optional<TextDirection> textDirection;  // none: the text's first strong direction, else the ambient one
  QColor cursorColor{30, 100, 230};
  QColor selectionColor{51, 153, 255, 90};
  double textScale = 1.0;
  // Shown in place of the controller's text, whose plain text it must be: styled text to select
  // and copy from (with readOnly).
  std::optional<TextSpan> span;
  // Handed to the controller while this field shows it: they shape every committed user edit.
  std::vector<TextInputFormatter> inputFormatters;
  std::function<void(const QString&)> onChanged, onSubmitted;
  // The context menu asked for, at a window point: a secondary click (which first puts the caret
  // there unless it falls inside the selection), or the Menu key or Shift+F10 (at the caret).
  std::function<void(QPointF global)> onContextMenu;
  // Touch selection handles, with controls: shown at the ends of a valid selection (a single,
  // usually invisible one at the caret) while the field has focus and `showSelectionHandles`
  // holds. Dragging one moves its end of the selection to the text under the finger; the other
  // end stays, and the two never meet. The owner decides when they show, from the causes it is
  // told by `onSelectionChanged`.
  const TextSelectionControls* selectionControls = nullptr;
  bool showSelectionHandles = false;
  // A user's action set the selection (a press, drag, double or long press, key, input method,
  // or a handle's drag); `touch` when a touch or stylus pointer did it.
  std::function<void(const TextSelection&, SelectionChangedCause, bool touch)> onSelectionChanged;
  std::function<void()> onSelectionHandleTapped;
  // A touch selection asks for its menu: a long or double press by touch ended, or a handle's drag
  // on a selection did. `EditableTextState::selectionRect` tells where the selection lies.
  std::function<void()> onSelectionToolbarRequested;
  // Each move of a handle's drag (the finger and the caret at the moved end), then none when it
  // ends: what a magnifier over the text follows.
  std::function<void(const std::optional<TextMagnifierInfo>&)> onMagnifierChanged;
  // What the field around adds to the core's accessibility node (enabled, lengths, its own tap
  // and focus actions); actions given here replace the core's own.
  SemanticsProperties semantics;
  std::unique_ptr<StateBase> createState() const override;
};

class EditableTextState final : public State<EditableText>, public TextInputClient {
 public:
  static constexpr Duration kBlinkHalfPeriod = 500ms;
  void initState() override;
  void didUpdateWidget(const Widget& oldWidget) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  FocusNode& focusNode() const { return *_node; }
  RenderEditable* renderEditable() const;
  bool caretVisible() const { return _caretOn && _node->hasFocus(); }

  // The selected text's box (the caret's when collapsed) in window coordinates, kept inside the
  // field; none before the first layout.
  std::optional<QRectF> selectionRect() const;
  // Whether the handles are in the overlay now.
  bool handlesShown() const { return _handles->isShowing(); }

  // TextInputClient
  void inputMethodEvent(const QInputMethodEvent& e) override;
  QRectF cursorRect() const override;
  TextInputConfiguration inputConfiguration() const override;

 private:
  struct HandleDrag {
    SelectionEnd end;
    QPointF grab;  // from the finger to the middle of the dragged end's line
  };
  // Runs a user's selection action and tells the owner its cause.
  void userSelection(SelectionChangedCause cause, bool touch, const std::function<void()>& action);
  bool touchPointer() const;
  void longPressAt(QPointF global);
  void longPressMove(QPointF global);
  WidgetRef buildHandles(BuildContext& context);
  int offsetOf(SelectionEnd end) const;
  // The window point where a handle's box goes; none while its end lies outside the field.
  std::optional<QPointF> handlePlace(SelectionEnd end) const;
  void handleDragStart(SelectionEnd end, QPointF global);
  void handleDragUpdate(QPointF global);
  void handleDragEnd(bool askForMenu);
  void handleTapped();
  QRectF globalCaretRect(int offset) const;
  KeyEventResult onKey(const KeyEvent& e);
  void secondaryTap(QPointF global);
  SemanticsProperties semanticsOf(bool focused);
  void controllerChanged();
  void focusChanged();
  void restartBlink();
  void blink();
  int offsetAt(QPointF global) const;
  void syncController();
  void adoptFocusNode();
  void releaseController();

  std::unique_ptr<FocusNode> _ownNode;
  FocusNode* _node = nullptr;
  ListenerId _controllerListener = 0, _focusListener = 0;
  TextEditingController* _listened = nullptr;
  Timer _blink;
  bool _caretOn = false, _hadFocus = false;
  QString _lastText;
  std::unique_ptr<Clipboard> _systemClipboard;
  PointerDeviceKind _pointerKind = PointerDeviceKind::mouse;  // of the last press
  TextSelection _longPressWord;
  std::optional<HandleDrag> _handleDrag;
  // Where and when a touch last left the text, and a handle was last pressed.
  std::optional<std::pair<QPointF, Duration>> _lastTouchUp, _handleDown;
  TextDirection _direction = TextDirection::ltr;
  OverlayPortalControllerRef _handles = std::make_shared<OverlayPortalController>();
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace tk

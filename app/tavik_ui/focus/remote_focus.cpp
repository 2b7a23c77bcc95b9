/*
 * Keeps the focus manager's moved-by-key flag in step with input. Each mounted adapter attaches
 * the shared tracker and detaches it on disposal. The first attachment registers a key handler
 * that raises the flag and a pointer route that lowers it. Attach and detach must be paired,
 * because the count alone decides when the handlers go.
 */
#include "app/tavik_ui/focus/remote_focus.h"

#include "app/tavik_ui/focus/key_sets.h"
#include "toolkit/focus/hardware_keyboard.h"
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/widgets/editable_text.h"

namespace tavik {

namespace {

// A text input has focus: the arrows move its caret, not focus.
bool arrowsMoveCaret() {
  tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus();
  if (!primary || !primary->context) return false;
  // The focused node's context may be the editable's own or lie inside it, so its own state is
  // tested before its ancestors'.
  if (dynamic_cast<tk::EditableTextState*>(primary->context->stateBase())) return true;
  return primary->context->findAncestorStateOfType<tk::EditableTextState>() != nullptr;
}

bool isArrow(int key) { return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right; }

class _RemoteFocusAdapterState final : public tk::State<RemoteFocusAdapter> {
 public:
  void initState() override { FocusMovedByKey::instance().attach(); }
  void dispose() override { FocusMovedByKey::instance().detach(); }
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<_RemoteScope>(widget().enabled, widget().child); }
};

}  // namespace

FocusMovedByKey& FocusMovedByKey::instance() {
  static FocusMovedByKey tracker;
  return tracker;
}

tk::ValueNotifier<bool>& FocusMovedByKey::notifier() const { return tk::FocusManager::instance().focusMovedByKey(); }

bool FocusMovedByKey::moved() const { return notifier().value(); }

void FocusMovedByKey::attach() {
  if (_count++ > 0) return;
  _handler = tk::HardwareKeyboard::instance().addHandler([this](const tk::KeyEvent& e, quint32) { return handleKey(e); });
  // Any pointer down, of any device, ends key navigation; hover, moves and wheel steps do not.
  _pointerRoute = tk::GestureBinding::instance().router().addGlobalRoute([this](const tk::PointerEvent& e) {
    if (e.type == tk::PointerEventType::down) notifier().setValue(false);
  });
}

void FocusMovedByKey::detach() {
  // An extra detach is ignored, so the count cannot go negative and spoil the next attach. With
  // two adapters it runs 1, 2, 1, 0, and the handlers go only at 0.
  if (_count == 0) return;
  if (--_count > 0) return;
  tk::HardwareKeyboard::instance().removeHandler(_handler);
  tk::GestureBinding::instance().router().removeGlobalRoute(_pointerRoute);
  _handler = 0;
  _pointerRoute = 0;
  notifier().setValue(false);
}

bool FocusMovedByKey::handleKey(const tk::KeyEvent& e) {
  // Never takes the event: the key goes on to the focused control.
  if (moved() || e.type == tk::KeyEvent::Type::up) return false;
  // Tab counts even inside a text input. The arrow test comes last, so the focused widget's
  // ancestors are searched only for arrow keys.
  const bool trigger = e.key == Qt::Key_Tab || e.key == Qt::Key_Backtab || isRemoteSelectKey(e) ||
                       (isArrow(e.key) && !arrowsMoveCaret());
  if (trigger) notifier().setValue(true);
  return false;
}

std::unique_ptr<tk::StateBase> RemoteFocusAdapter::createState() const {
  return std::make_unique<_RemoteFocusAdapterState>();
}

bool RemoteFocusAdapter::isEnabledOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<_RemoteScope>();
  return scope && scope->enabled;
}

}  // namespace tavik

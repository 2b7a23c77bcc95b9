/*
 * Feeds a host window's Qt input into the toolkit's gesture, keyboard and text-input singletons.
 * The constructor installs callbacks on the window and the singletons and the destructor clears
 * them, so the window and focus manager must outlive the bridge. Mouse and wheel arrive already
 * converted through onPointerEvent; touch, tablet, key and input-method events come raw through
 * onEvent, whose result tells the window whether to stop there.
 */
#include "toolkit/host/input_bridge.h"

#include "toolkit/focus/hardware_keyboard.h"
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/gestures/qt_pointer_events.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace tk {

namespace {

// The key's physical position: on X11 the server's key code is the Linux input code plus 8.
quint32 physicalKeyOf(const QKeyEvent& k) {
  static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  // Key code 38 becomes Linux code 30. On other platforms, and for codes up to 8, the position is
  // given as 0.
  if (x11 && k.nativeScanCode() > 8) return physicalKeyFromEvdev(k.nativeScanCode() - 8);
  return 0;
}

}  // namespace

InputBridge::InputBridge(HostWindow& window, FocusManager& focus) : _window(window), _focus(focus) {
  auto& b = GestureBinding::instance();
  b.hitTester = [this](HitTestResult& r, QPointF p) { _window.view().hitTest(r, p); };
  _window.onPointerEvent = [this](const PointerEvent& e) {
    // Focus hears of the press before the gesture binding does; onEvent keeps the same order for
    // touch and tablet.
    if (e.type == PointerEventType::down) _focus.handlePointerDown();
    GestureBinding::instance().handlePointerEvent(e);
  };
  _window.onInputEvent = [this](QEvent* e) { return onEvent(e); };
  // The input method asks again whether text input is on, and where the caret is.
  TextInput::instance().onClientChanged = [] { QGuiApplication::inputMethod()->update(Qt::ImQueryAll); };
}

TextInputClient* InputBridge::target() const { return client ? client : TextInput::instance().current(); }

InputBridge::~InputBridge() {
  // The callbacks capture this bridge, so none may stay behind once it is gone.
  GestureBinding::instance().hitTester = nullptr;
  _window.onPointerEvent = nullptr;
  _window.onInputEvent = nullptr;
  TextInput::instance().onClientChanged = nullptr;
}

bool InputBridge::onEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      for (const PointerEvent& p : pointerEventsFromQt(e)) {
        if (p.type == PointerEventType::down) _focus.handlePointerDown();
        GestureBinding::instance().handlePointerEvent(p);
      }
      // Qt makes mouse events out of touch and tablet events left unaccepted, which would deliver
      // the same contact twice.
      e->accept();
      return true;
    case QEvent::FocusOut:
      // Keys released while another window has the keyboard are never seen here.
      HardwareKeyboard::instance().clearState();
      // Lets the window go on with its own handling of the focus change.
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(e);
      // Release is tested first, so a release flagged as auto-repeat still counts as up.
      KeyEvent ke{e->type() == QEvent::KeyRelease ? KeyEvent::Type::up
                  : k->isAutoRepeat()             ? KeyEvent::Type::repeat
                                                  : KeyEvent::Type::down,
                  k->key(), k->modifiers(), k->text()};
      return HardwareKeyboard::instance().dispatch(ke, physicalKeyOf(*k), _focus) == KeyEventResult::handled;
    }
    case QEvent::InputMethodQuery: {
      // Qt enables the input method for the window only while an editable text has focus.
      auto* q = static_cast<QInputMethodQueryEvent*>(e);
      // One query may ask for several values at once. Without a client the only one answered is
      // that input is off.
      TextInputClient* c = target();
      if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, c != nullptr);
      if (c && (q->queries() & Qt::ImCursorRectangle)) q->setValue(Qt::ImCursorRectangle, c->cursorRect());
      if (c && (q->queries() & Qt::ImHints)) q->setValue(Qt::ImHints, int(inputMethodHintsOf(c->inputConfiguration())));
      if (c && (q->queries() & Qt::ImEnterKeyType))
        q->setValue(Qt::ImEnterKeyType, int(enterKeyTypeOf(c->inputConfiguration().inputAction)));
      q->accept();
      return true;
    }
    case QEvent::InputMethod:
      if (!target()) return false;
      target()->inputMethodEvent(*static_cast<QInputMethodEvent*>(e));
      return true;
    default:
      return false;
  }
}

}  // namespace tk

/*
 * Builds pointer events and feeds them to the global GestureBinding, hit testing against the
 * tester's view and taking time stamps from its clock. Each pointer's last position and pressed
 * buttons are remembered, so moves and releases need only its number. Microtasks are drained after
 * each event sent through send, so their effects are visible when the call returns.
 */
#include "toolkit/widgets/pointer_tester.h"

#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/scheduler/scheduler.h"

namespace tk {

PointerTester::PointerTester(ViewTester& tester, PointerDeviceKind kind) : _tester(tester), _kind(kind) {
  GestureBinding::instance().reset();
  // The binding is a singleton and the hook captures this, so the destructor has to clear it. A
  // second tester alive at the same time would take over the hook.
  GestureBinding::instance().hitTester = [this](HitTestResult& r, QPointF p) { _tester.view().hitTest(r, p); };
}

PointerTester::~PointerTester() {
  GestureBinding::instance().hitTester = nullptr;
  GestureBinding::instance().reset();
}

void PointerTester::send(PointerEventType type, QPointF at, int buttons, int pointer) {
  PointerEvent e;
  e.type = type;
  e.pointer = pointer;
  e.kind = _kind;
  e.position = at;
  // Measured from the pointer's last recorded position, so it must be computed before that is
  // overwritten below. After a down at (10, 10), a move to (14, 10) has delta (4, 0); a pointer
  // with no record gets zero.
  e.delta = _at.count(pointer) ? at - _at[pointer] : QPointF();
  e.buttons = buttons;
  e.modifiers = modifiers;
  e.timeStamp = _tester.clock().now();
  _at[pointer] = at;
  GestureBinding::instance().handlePointerEvent(e);
  Scheduler::instance().drainMicrotasks();
}

void PointerTester::down(QPointF at, int buttons, int pointer) {
  _buttons[pointer] = buttons;
  send(PointerEventType::down, at, buttons, pointer);
}

// Carries the buttons given to down; without a down the map supplies 0.
void PointerTester::moveTo(QPointF to, int pointer) { send(PointerEventType::move, to, _buttons[pointer], pointer); }

void PointerTester::up(int pointer) {
  send(PointerEventType::up, _at[pointer], _buttons[pointer], pointer);
  _buttons.erase(pointer);
}

void PointerTester::cancel(int pointer) {
  send(PointerEventType::cancel, _at[pointer], 0, pointer);
  _buttons.erase(pointer);
}

void PointerTester::tap(QPointF at, int buttons, Duration hold) {
  down(at, buttons);
  _tester.pump(hold);
  up();
}

void PointerTester::drag(QPointF from, QPointF by, int steps, bool release) {
  down(from);
  for (int i = 1; i <= steps; ++i) {
    _tester.pump(16ms);
    // Each point is computed from the start, so rounding does not build up and the last one uses
    // the full offset. With by = (80, 0) and 8 steps the moves land at 10, 20 and so on up to 80.
    moveTo(from + by * (double(i) / steps));
  }
  if (release) up();
}

// Bypasses send, so the recorded positions and buttons stay as they are, and the tester's own
// hover is told as well.
void PointerTester::hover(QPointF at) {
  PointerEvent e;
  e.type = PointerEventType::hover;
  e.kind = _kind;
  e.position = at;
  e.modifiers = modifiers;
  e.timeStamp = _tester.clock().now();
  GestureBinding::instance().handlePointerEvent(e);
  _tester.hover(at);
}

}  // namespace tk

#pragma once
#include "toolkit/widgets/view_tester.h"

namespace tk {

// Sends pointer input to a ViewTester's view through the gesture binding, on the tester's
// manual clock: presses, moves, releases, taps and drags. Waiting is `tester.pump(d)`.
class PointerTester final {
 public:
  explicit PointerTester(ViewTester& tester, PointerDeviceKind kind = PointerDeviceKind::mouse);
  ~PointerTester();
  PointerTester(const PointerTester&) = delete;
  PointerTester& operator=(const PointerTester&) = delete;

  void down(QPointF at, int buttons = kPrimaryButton, int pointer = 1);
  void moveTo(QPointF to, int pointer = 1);
  void up(int pointer = 1);
  void cancel(int pointer = 1);
  // Down and up at one place, `hold` apart.
  void tap(QPointF at, int buttons = kPrimaryButton, Duration hold = 50ms);
  // Down at `from`, `steps` moves of 16 ms to `from + by`, then up (unless `release` is false).
  void drag(QPointF from, QPointF by, int steps = 8, bool release = true);
  void hover(QPointF at);
  // Keyboard modifiers held: every event sent from now on carries them.
  Qt::KeyboardModifiers modifiers;

 private:
  void send(PointerEventType type, QPointF at, int buttons, int pointer);
  ViewTester& _tester;
  PointerDeviceKind _kind;
  std::map<int, QPointF> _at;
  std::map<int, int> _buttons;
};

}  // namespace tk

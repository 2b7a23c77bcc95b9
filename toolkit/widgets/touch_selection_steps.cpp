/*
 * Plays touch presses and drags on a tester's clock and reads back where the selection handles
 * were painted.
 */
#include "toolkit/widgets/touch_selection_steps.h"

#include "toolkit/gestures/gesture_settings.h"

namespace tk {

void touchLongPress(ViewTester& tester, PointerTester& finger, QPointF at) {
  tester.pump(kDoubleTapTimeout + 100ms);
  finger.down(at);
  tester.pump(kLongPressTimeout + 10ms);
  finger.up();
  tester.pumpAndSettle();
}

void touchDragHeld(ViewTester& tester, PointerTester& finger, QPointF from, QPointF by, int steps) {
  finger.down(from);
  for (int i = 1; i <= steps; ++i) {
    // Computed from the start, not summed: 3 steps by (30, 0) land at +10, +20 and +30. Zero steps
    // leave the finger pressed at `from`.
    finger.moveTo(from + by * i / steps);
    tester.pump(16ms);
  }
}

std::map<TextSelectionHandleType, QRectF> shownSelectionHandles(const ViewTester& tester) {
  std::map<TextSelectionHandleType, QRectF> out;
  for (Element* e : tester.findAll([](Element& x) { return dynamic_cast<const TextSelectionHandle*>(&x.widget()); })) {
    auto* r = static_cast<RenderTextSelectionHandle*>(e->renderObject());
    // Handles share the map by type, so a later one of the same type replaces the earlier.
    if (r->shown() && r->child())
      out[static_cast<const TextSelectionHandle&>(e->widget()).type] = QRectF(r->child()->localToGlobal(QPointF()), r->child()->size());
  }
  return out;
}

}  // namespace tk

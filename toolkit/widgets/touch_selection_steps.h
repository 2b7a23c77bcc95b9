#pragma once
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text_selection_handles.h"

#include <map>

namespace tk {

// The steps of a touch selection in a ViewTester's view, for a touch PointerTester on the
// tester's manual clock.

// Held past the long-press time at `at`, well after any earlier tap (so not the second of a
// double tap), then released and settled.
void touchLongPress(ViewTester& tester, PointerTester& finger, QPointF at);
// Down at `from`, then `steps` moves to `from + by`, each followed by 16 ms; the finger stays down.
void touchDragHeld(ViewTester& tester, PointerTester& finger, QPointF from, QPointF by, int steps);
// The selection handles painted now, by type, in window coordinates.
std::map<TextSelectionHandleType, QRectF> shownSelectionHandles(const ViewTester& tester);

}  // namespace tk

#pragma once
#include "toolkit/gestures/pointer_event.h"

#include <QEvent>
#include <vector>

namespace tk {

// Turns a Qt mouse, touch, tablet or wheel event into toolkit pointer events (logical
// coordinates of the receiving window). Wheel events with scroll phases (trackpads) become
// pan-zoom start/update/end; plain wheel steps become scroll signals. Other events give none.
std::vector<PointerEvent> pointerEventsFromQt(const QEvent* event);

}  // namespace tk

#pragma once
#include "toolkit/gestures/pointer_event.h"

#include <set>

namespace tk {

enum class MouseCursor { defer, basic, click, text, forbidden, grab, grabbing, resizeLeftRight, resizeUpDown, none };

// Something on the hit-test path that follows the mouse: it hears the pointer enter, move over
// and leave it, and may ask for a cursor. Any render object can implement it; the mouse tracker
// finds implementations among the hit-test targets under the pointer.
class MouseTrackerAnnotation {
 public:
  MouseTrackerAnnotation();
  virtual ~MouseTrackerAnnotation();
  MouseTrackerAnnotation(const MouseTrackerAnnotation&) = delete;
  MouseTrackerAnnotation& operator=(const MouseTrackerAnnotation&) = delete;

  // `defer` leaves the choice to the next annotation further out (the basic arrow when none).
  virtual MouseCursor mouseCursor() const { return MouseCursor::defer; }
  // Enter and hover events carry the position local to the annotation; exit carries the
  // last global position only.
  virtual void onMouseEnter(const PointerEvent&) {}
  virtual void onMouseHover(const PointerEvent&) {}
  virtual void onMouseExit(const PointerEvent&) {}
  // While false the tracker passes over it as if it were not under the pointer; one that is
  // already entered gets its exit at the next update.
  virtual bool validForMouseTracker() const { return true; }
};

// Annotations alive now; the tracker never calls into a destroyed one.
const std::set<const MouseTrackerAnnotation*>& liveMouseTrackerAnnotations();

}  // namespace tk

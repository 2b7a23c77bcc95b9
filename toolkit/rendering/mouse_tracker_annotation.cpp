/*
 * Keeps a registry of living annotations, filled by the constructor and emptied by the destructor,
 * so a pointer can be looked up without being dereferenced.
 */
#include "toolkit/rendering/mouse_tracker_annotation.h"

namespace tk {

namespace {
std::set<const MouseTrackerAnnotation*>& liveSet() {
  static std::set<const MouseTrackerAnnotation*> s;
  return s;
}
}  // namespace

MouseTrackerAnnotation::MouseTrackerAnnotation() { liveSet().insert(this); }

MouseTrackerAnnotation::~MouseTrackerAnnotation() { liveSet().erase(this); }

const std::set<const MouseTrackerAnnotation*>& liveMouseTrackerAnnotations() { return liveSet(); }

}  // namespace tk

#pragma once
#include "app/tavik_ui/routes/page_transition.h"

namespace tavik {

// The drag-back state of a route the user can close by dragging, as the card motion reads it.
class DragBackRoute {
 public:
  virtual ~DragBackRoute() = default;
  // A drag back is under way (from its start until it finishes or is aborted).
  virtual bool dragBackActive() const = 0;
  // How far the route is pulled past its resting place toward the start side, in widths; 0
  // whenever no drag is under way.
  virtual const ObservableDouble& dragBackOverdrag() const = 0;
};

}  // namespace tavik

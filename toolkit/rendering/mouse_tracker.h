#pragma once
#include "toolkit/rendering/mouse_tracker_annotation.h"
#include "toolkit/rendering/proxy_box.h"

#include <functional>
#include <vector>

namespace tk {

// Follows the mouse over the render tree: tells the annotations under it (mouse regions and any
// other render object implementing MouseTrackerAnnotation) of enter, hover and exit, and picks
// the cursor. After each frame it rechecks, since regions move under a still pointer.
class MouseTracker final {
 public:
  using HitTester = std::function<void(HitTestResult&, QPointF)>;
  explicit MouseTracker(HitTester hitTester) : _hitTest(std::move(hitTester)) {}
  void handleEvent(const PointerEvent& event);
  void updateAllDevices();
  MouseCursor cursor() const { return _cursor; }
  std::function<void(MouseCursor)> onCursorChanged;
  bool mouseIsConnected() const { return _hasPointer; }

 private:
  void update(const PointerEvent& event, bool fromFrame);
  HitTester _hitTest;
  std::vector<MouseTrackerAnnotation*> _entered;  // deepest first
  PointerEvent _last;
  bool _hasPointer = false;
  MouseCursor _cursor = MouseCursor::basic;
};

}  // namespace tk

#pragma once
#include "toolkit/rendering/proxy_box.h"

#include <map>
#include <set>

namespace tk {

// Follows the mouse over the render tree: calls enter, exit and hover on mouse regions and
// picks the cursor. After each frame it rechecks, since regions move under a still pointer.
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
  std::vector<RenderMouseRegion*> _regions;  // deepest first
  PointerEvent _last;
  bool _hasPointer = false;
  MouseCursor _cursor = MouseCursor::basic;
};

// Regions alive now; the tracker never calls into a destroyed one.
std::set<const RenderMouseRegion*>& liveMouseRegions();

}  // namespace tk

#pragma once
#include "toolkit/gestures/arena.h"
#include "toolkit/gestures/pointer_router.h"
#include "toolkit/rendering/object.h"

#include <functional>
#include <map>
#include <set>

namespace tk {

// The process-wide entry of pointer input: hit-tests each pointer at its down (scroll and
// hover events at their own position), hands every event of the pointer to the targets on
// that path, then to the router; closes the pointer's arena after the down and sweeps it
// after the up or cancel.
class GestureBinding final {
 public:
  static GestureBinding& instance();

  PointerRouter& router() { return _router; }
  GestureArenaManager& arena() { return _arena; }
  PointerSignalResolver& signalResolver() { return _signals; }
  // How a position becomes a hit-test path (the view installs its own).
  std::function<void(HitTestResult&, QPointF)> hitTester;

  void handlePointerEvent(PointerEvent event);
  // Drops every pointer's path and route (a test starts clean).
  void reset();
  // A target going away: the pointers that hit it no longer reach it (a rebuild may replace
  // render objects while a pointer is down).
  void forgetTarget(const HitTestTarget* target);

 private:
  GestureBinding() = default;
  void dispatch(const PointerEvent& event, const HitTestResult& path);
  GestureArenaManager _arena;
  PointerRouter _router;
  PointerSignalResolver _signals;
  std::map<int, HitTestResult> _paths;
  // Targets freed while on a stored path; skipped when that path is dispatched.
  std::set<const HitTestTarget*> _gone;
  std::map<int, QPointF> _last;
  // Device pointer ids map to a fresh id per down, so a second press never meets the first's arena.
  std::map<int, int> _active;
  int _nextPointer = 0;
};

}  // namespace tk

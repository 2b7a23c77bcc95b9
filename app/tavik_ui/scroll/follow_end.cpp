/*
 * Keeps a list at its end while it is being followed. The physics carry the position along when
 * the content's dimensions change, and ScrollToEndBox jumps to the end when following begins. The
 * box also turns scroll notifications into onLeaveEnd and onReachEnd, but it only reads
 * `following` and leaves changing it to whoever receives those calls.
 */
#include "app/tavik_ui/scroll/follow_end.h"

#include "toolkit/animation/simulation.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/inherited.h"

namespace tavik {

tk::SimulationRef NextClampingScrollPhysics::createBallisticSimulation(const tk::ScrollMetrics& m, double velocity) const {
  const tk::Tolerance tol = tolerance(m);
  if (m.outOfRange()) {
    // Back to the boundary at once: the spring starts where it ends.
    const double end = m.pixels > m.maxScrollExtent ? m.maxScrollExtent : m.minScrollExtent;
    // A positive velocity is cut to 0 and a negative one is kept.
    return std::make_shared<tk::SpringSimulation>(tk::scrollSpring(), end, end, std::min(0.0, velocity), tol, true);
  }
  return tk::ClampingScrollPhysics::createBallisticSimulation(m, velocity);
}

double FollowEndScrollPhysics::adjustPositionForNewDimensions(const tk::ScrollMetrics& oldM, const tk::ScrollMetrics& newM,
                                                              bool isScrolling, double velocity) const {
  // The test uses the old metrics, because growth itself moves the end away: at 1000 of 1000,
  // growing to 1200 returns 1200, while the new metrics would say the list is 200 short.
  if (shouldFollow && shouldFollow() && isAtEnd(oldM)) return newM.maxScrollExtent;
  return NextClampingScrollPhysics::adjustPositionForNewDimensions(oldM, newM, isScrolling, velocity);
}

std::unique_ptr<tk::StateBase> ScrollToEndBox::createState() const { return std::make_unique<ScrollToEndBoxState>(); }

void ScrollToEndBoxState::initState() {
  tk::State<ScrollToEndBox>::initState();
  // A list opened following starts at its end, not at the far side of a long list.
  if (widget().following) {
    // The jump needs the list's extent, which is known only after layout.
    const ViewGuard::Token alive = _guard.token();
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (alive) jumpToEnd();
    });
  }
}

void ScrollToEndBoxState::didUpdateWidget(const tk::Widget& old) {
  // Only the change from off to on jumps; while following continues, the physics do the work.
  if (!static_cast<const ScrollToEndBox&>(old).following && widget().following) {
    const ViewGuard::Token alive = _guard.token();
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (alive) jumpToEnd();
    });
  }
}

void ScrollToEndBoxState::jumpToEnd() {
  // Checked again because following may have been switched off, or the list detached, since the
  // callback was queued.
  if (!mounted() || !widget().following) return;
  const tk::ScrollControllerRef& c = widget().controller;
  if (!c || c->positions().size() != 1) return;
  tk::ScrollPosition& p = c->position();
  if (!FollowEndScrollPhysics::isAtEnd(p.metrics())) p.jumpTo(p.maxScrollExtent());
}

bool ScrollToEndBoxState::handle(const tk::ScrollNotification& n) {
  // A scroll view nested inside the list also sends notifications up here, with a depth above 0,
  // and must not affect following.
  if (n.depth != 0) return false;
  const ScrollToEndBox& w = widget();
  if (auto* user = dynamic_cast<const tk::UserScrollNotification*>(&n)) {
    // Reported as soon as the user moves, so growing content doesn't pull the list back
    // mid-gesture.
    if (user->direction == tk::ScrollDirection::forward && w.onLeaveEnd) w.onLeaveEnd();
  } else if (dynamic_cast<const tk::ScrollEndNotification*>(&n)) {
    const bool atEnd = FollowEndScrollPhysics::isAtEnd(n.metrics);
    // Catches scrolls that came to rest away from the end by other means. `following` decides
    // which of the two calls is possible, so one scroll end never makes both.
    if (w.following && !atEnd && w.onLeaveEnd) w.onLeaveEnd();
    if (!w.following && atEnd && w.onReachEnd) w.onReachEnd();
  }
  return false;
}

tk::WidgetRef ScrollToEndBoxState::build(tk::BuildContext&) {
  return tk::make<tk::NotificationListener<tk::ScrollNotification>>(
      [this](tk::ScrollNotification& n) { return handle(n); }, widget().child);
}

}  // namespace tavik

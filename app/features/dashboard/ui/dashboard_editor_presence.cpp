/*
 * Drives a card's coming and going from one controller that runs between 0, gone, and 1, fully
 * there. The stretch up to kDashboardPresenceRoomShare sets the height the card takes in the list,
 * the rest its opacity and scale, so a reversed run hides the card before its room closes. run
 * starts a direction and reports its end through onSettled, while reveal ties the scroll position
 * to the same room curve. The duration has to be set before the first run, which is why that run
 * starts in didChangeDependencies and not in initState.
 */
#include "app/features/dashboard/ui/dashboard_editor_presence.h"

#include <chrono>

#include "app/features/dashboard/dashboard_editor_logic.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/sliver.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

namespace ov {

namespace {

// Looks at r itself and then up through its parents. A null r gives null, so reveal can pass an
// unchecked box and test both afterwards.
const tk::RenderViewport* presenceViewportOf(const tk::RenderObject* r) {
  for (; r; r = r->parent())
    if (auto* v = dynamic_cast<const tk::RenderViewport*>(r)) return v;
  return nullptr;
}

class DashboardCardPresenceState final : public tk::State<DashboardCardPresence> {
 public:
  void initState() override {
    _controller = std::make_shared<tk::AnimationController>(*this);
    // An entering card is first built with no height. Any other starts in full, so a card already
    // in the list appears without a run and a leaving one has the whole way back to go.
    _controller->setValue(widget().entering ? 0.0 : 1.0);
    const double s = kDashboardPresenceRoomShare;
    // _room stays at 1 for the rest of the run. With a share of 0.4, a controller at 0.2 would be
    // halfway through this interval before easing.
    _room = std::make_shared<tk::CurvedAnimation>(_controller, std::make_shared<tk::Interval>(0.0, s, tk::Curves::easeOutCubic),
                                                  std::make_shared<tk::Interval>(0.0, s, tk::Curves::easeInCubic));
    // Stays at 0 until the room is fully open.
    _appear = std::make_shared<tk::CurvedAnimation>(_controller, std::make_shared<tk::Interval>(s, 1.0, tk::Curves::easeOutCubic));
  }

  void didChangeDependencies() override {
    // Set ahead of the _started check, so that a later change of dependencies still updates the
    // duration without starting the first run again.
    _controller->duration = tavik::BuildContextExtension::motionDuration(context(), std::chrono::milliseconds(kDashboardPresenceMs));
    if (_started) return;
    _started = true;
    if (widget().entering && _controller->value() == 0) {
      run(true);
      // Waits for the frame because the card has no size or place in the viewport until it has
      // been laid out.
      tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { reveal(); }));
    } else if (widget().leaving) {
      run(false);  // built anew while leaving (a reorder rebuilt it): still goes
    }
  }

  void didUpdateWidget(const tk::Widget& old) override {
    // A card brought back while leaving runs forward again. A change of entering alone starts
    // nothing here.
    if (static_cast<const DashboardCardPresence&>(old).leaving != widget().leaving) run(!widget().leaving);
  }

  void dispose() override {
    // Has to come before _room is reset, as the listener is removed through it.
    stopFollowing();
    _room.reset();
    _appear.reset();
    _controller.reset();
  }

  tk::WidgetRef build(tk::BuildContext&) override {
    // The key sits inside the Align, so reveal measures the card at its full height, not the part
    // of it that has opened. Passed as the builder's child, the card is not made anew on each
    // tick.
    auto content = tk::make<tk::KeyedSubtree>(widget().child, _contentKey);
    auto shown = tk::make<tk::AnimatedBuilder>(
        _controller,
        [this](tk::BuildContext&, const tk::WidgetRef& child) -> tk::WidgetRef {
          const double appear = _appear->value();
          tk::WidgetRef faded = tk::make<tk::Opacity>(appear, tk::Transform::scale(dashboardPresenceScaleOf(appear), child));
          // The last argument is a height factor: a card 200 high at a room of 0.25 takes 50 in
          // the list. The part sticking out is not seen, since the opacity is 0 until the room is
          // full.
          return tk::make<tk::Align>(tk::AlignmentDirectional::topStart(), faded, std::nullopt, _room->value());
        },
        content);
    return tk::make<tk::IgnorePointer>(widget().leaving, shown);
  }

 private:
  void run(bool forward) {
    tk::TickerFuture done = forward ? _controller->forward() : _controller->reverse();
    done.then([this, alive = _guard.token()] {
      if (!alive) return;
      // After the frame: a run without motion ends inside the build that started it.
      tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) {
        if (widget().onSettled) widget().onSettled();
      }));
      // The callback above needs a frame to follow, and the run that has just ended may ask for no
      // more.
      tk::Scheduler::instance().scheduleFrame();
    });
  }

  void reveal() {
    auto* box = dynamic_cast<tk::RenderBox*>(_contentKey->currentContext() ? _contentKey->currentContext()->findRenderObject() : nullptr);
    tk::ScrollableState* scrollable = tk::Scrollable::maybeOf(context());
    const tk::RenderViewport* viewport = presenceViewportOf(box);
    if (!box || !box->hasSize() || !scrollable || !viewport) return;
    tk::ScrollPosition& position = scrollable->position();
    DashboardRevealInput in;
    // Both offsets include the margins: a card whose top meets the viewport's top at 500 gives 484
    // with a revealTop of 16.
    in.atTop = viewport->getOffsetToReveal(*box, 0) - widget().revealTop;
    in.atBottom = viewport->getOffsetToReveal(*box, 1) + widget().revealBottom;
    in.current = position.pixels();
    in.minExtent = position.minScrollExtent();
    in.maxExtent = position.maxScrollExtent();
    in.cardHeight = box->size().height();
    in.room = _room->value();
    const std::optional<double> target = dashboardRevealTarget(in);
    if (!target) return;
    const double start = in.current;
    if (in.room >= 1) {
      position.jumpTo(*target);  // without motion the room is already open: no run to follow
      return;
    }
    // Each tick notes its room but scrolls only after the frame, when the list has been laid out
    // with that room and its scroll extent has grown to match.
    _following = _room->addListener([this, start, target = *target] {
      const double room = _room->value();
      tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this, start, target, room](tk::Duration) {
        tk::ScrollableState* s = tk::Scrollable::maybeOf(context());
        if (s && s->position().hasPixels()) s->position().jumpTo(dashboardRevealOffset(start, target, room));
      }));
      if (room >= 1) stopFollowing();
    });
  }

  void stopFollowing() {
    if (_following && _room) _room->removeListener(*_following);
    _following.reset();
  }

  std::shared_ptr<tk::AnimationController> _controller;
  std::shared_ptr<tk::CurvedAnimation> _room, _appear;
  tk::GlobalKeyRef _contentKey = tk::makeGlobalKey();
  // Set only while the scroll position follows the room.
  std::optional<tk::ListenerId> _following;
  bool _started = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> DashboardCardPresence::createState() const { return std::make_unique<DashboardCardPresenceState>(); }

}  // namespace ov

#include "app/features/connection/ui/record_feed_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/scroll/floating_scrollbar.h"
#include "app/tavik_ui/scroll/follow_end.h"
#include "app/tavik_ui/status/null_status.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"

namespace ov {
namespace {

constexpr double kBottomGap = 16;  // logical px below the oldest row, above the safe area

}  // namespace

std::unique_ptr<tk::StateBase> RecordFeedView::createState() const { return std::make_unique<RecordFeedViewState>(); }

QString RecordFeedView::timeLabel(const std::optional<DateTime>& time) { return time ? showFull(time->toLocal()) : QString(); }

void RecordFeedViewState::initState() {
  tk::State<RecordFeedView>::initState();
  // A view opened at its newest end follows.
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) {
    const RecordFeedView& w = widget();
    if (w.following || !w.controller || w.controller->positions().size() != 1) return;
    const tk::ScrollPosition& p = *w.controller->positions().front();
    if (p.pixels() >= p.maxScrollExtent() - 1e-10 && w.onFollow) w.onFollow();
  }));
}

void RecordFeedViewState::didUpdateWidget(const tk::Widget& old) {
  tk::State<RecordFeedView>::didUpdateWidget(old);
  if (static_cast<const RecordFeedView&>(old).empty != widget().empty && _pointerIn)
    tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { tellHover(); }));
}

void RecordFeedViewState::tellHover() {
  if (widget().onHover) widget().onHover(_pointerIn && !widget().empty);
}

void RecordFeedViewState::setPointerIn(bool in) {
  if (in == _pointerIn) return;
  _pointerIn = in;
  tellHover();
}

tk::WidgetRef RecordFeedViewState::build(tk::BuildContext& context) {
  const RecordFeedView& w = widget();
  if (!_physics)
    _physics = std::make_shared<tavik::FollowEndScrollPhysics>([this] { return mounted() && widget().following; });
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  auto list = tk::make<RecordMinuteList>(w.rows, w.controller, _physics);
  list->padding = insets.page(0, tk::MediaQuery::paddingOf(context).bottom + kBottomGap);
  list->keepAlives = w.keepAlive;

  auto ends = tk::make<tavik::ScrollToEndBox>(w.controller, list, w.following);
  ends->onLeaveEnd = w.onUnfollow;
  ends->onReachEnd = w.onFollow;

  auto bar = tk::make<tavik::FloatingScrollbar>(
      w.controller, [timeAt = w.timeAt](double fraction) { return RecordFeedView::timeLabel(timeAt ? timeAt(fraction) : std::nullopt); },
      ends);

  auto status = tk::make<tavik::NullStatusSwitcher>(false, w.empty, w.filtered, bar);
  status->emptyStatus = w.emptyStatus;
  status->noResultsTitle = AppLocalizations::of(context).noSearchResults();

  auto region = tk::make<tk::MouseRegion>(status);
  region->opaque = false;
  region->hitTestBehavior = tk::HitTestBehavior::translucent;
  region->onEnter = [this](const tk::PointerEvent&) { setPointerIn(true); };
  region->onExit = [this](const tk::PointerEvent&) { setPointerIn(false); };
  return region;
}

}  // namespace ov

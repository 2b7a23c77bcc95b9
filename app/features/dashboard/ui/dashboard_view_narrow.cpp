/*
 * Lays out the user's cards in one scrolling column, or hands the same list, keys, padding and
 * controller to the editor while editing. Around each card in the column a small state measures,
 * after layout, whether the card overlaps the viewport, and switches the tickers below it
 * accordingly. Scrolling and rebuilding both request that check, and at most one is pending at a
 * time.
 */
#include "app/features/dashboard/ui/dashboard_view_narrow.h"

#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/state_scope.h"
#include "app/enum/platform.h"
#include "app/features/dashboard/dashboard_column_layout.h"
#include "app/features/dashboard/ui/dashboard_editor.h"
#include "app/features/dashboard/ui/dashboard_widget_cards.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/rendering/sliver.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/ticker_mode.h"

namespace ov {

namespace {

class MobileDashboardState final : public tk::State<_MobileDashboard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const QList<DashboardWidget> stored =
        _watches.select(context, dashboardStateProvider, [](const DashboardState& s) { return s.dashboardWidgets; });
    const QList<DashboardWidget> shown = shownDashboardWidgets(stored, currentPlatform());
    const _MobileDashboard& w = widget();
    const double top = contentTopPadding(context);
    const double bottom = tavik::BuildContextExtension::bottomInset(context) + 16;
    auto controller = w.controller;
    const double spacing = w.spacing;
    const bool editing = w.editing;
    auto cardKeyOf = w.cardKeyOf;
    auto onDone = w.onDone;
    std::vector<tk::WidgetRef> cards;
    // Stays empty while editing: the editor receives the same global keys, and a global key may
    // stand in the tree only once.
    if (!editing)
      for (DashboardWidget value : shown)
        cards.push_back(
            tk::make<_OnScreen>(tk::make<tk::RepaintBoundary>(tk::make<tk::KeyedSubtree>(DashboardWidgetView::card(value), cardKeyOf(value)))));
    return tk::make<tk::LayoutBuilder>([=](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
      const double side = dashboardColumnSidePadding(c.maxWidth);
      const tk::EdgeInsets padding = tk::EdgeInsets::only(side, top, side, bottom);
      if (editing) {
        // The editor is the scroll view while editing, on the page's controller.
        auto editor = tk::make<DashboardEditor>(currentPlatform(), shown, [cardKeyOf](DashboardWidget v) { return cardKeyOf(v); },
                                                padding, spacing, onDone);
        editor->controller = controller;
        return editor;
      }
      auto column = tk::make<tk::Column>(cards);
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      column->spacing = spacing;
      return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(padding, column), controller);
    });
  }

 private:
  StateWatches _watches{this};
};

// Climbs from the box's parent to the nearest viewport; null when the box is in none, and the
// check then leaves the flag unchanged.
tk::RenderViewport* enclosingViewportOf(const tk::RenderObject& box) {
  for (tk::RenderObject* p = box.parent(); p; p = p->parent())
    if (auto* viewport = dynamic_cast<tk::RenderViewport*>(p)) return viewport;
  return nullptr;
}

}  // namespace

std::unique_ptr<tk::StateBase> _MobileDashboard::createState() const { return std::make_unique<MobileDashboardState>(); }

std::unique_ptr<tk::StateBase> _OnScreen::createState() const { return std::make_unique<_OnScreenState>(); }

void _OnScreenState::didChangeDependencies() {
  tk::ScrollableState* scrollable = tk::Scrollable::maybeOf(context());
  tk::ScrollPosition* position = scrollable ? &scrollable->position() : nullptr;
  // Dependencies can change without a new scroll position; returning here keeps the listener
  // already registered.
  if (position == _position) return;
  // The old listener goes before the new position is stored, so the card listens to one position
  // at a time.
  _positionListener.reset();
  _position = position;
  if (_position) _positionListener = tk::ListenerHandle(_position, _position->addListener([this] { _checkAfterLayout(); }));
}

void _OnScreenState::dispose() {
  // The guard closes first, because a check bound to it may still be waiting for the end of the
  // frame.
  _guard.close();
  _positionListener.reset();
  _position = nullptr;
}

tk::WidgetRef _OnScreenState::build(tk::BuildContext&) {
  // A rebuild may come with a new place or size, which is known only after layout, so the check is
  // requested here and not made.
  _checkAfterLayout();
  return tk::make<tk::TickerMode>(_onScreen, widget().child);
}

void _OnScreenState::_checkAfterLayout() {
  if (_checkScheduled) return;
  _checkScheduled = true;
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) {
    // Cleared before the check, since a change of the flag rebuilds, and that build must be able
    // to request the next check.
    _checkScheduled = false;
    _check();
  }));
}

void _OnScreenState::_check() {
  auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
  // Without a laid-out box there is nothing to compare, so the last known value stands; it starts
  // as true.
  if (!box || !box->attached() || !box->hasSize()) return;
  tk::RenderViewport* viewport = enclosingViewportOf(*box);
  if (!viewport || !viewport->hasSize()) return;
  // Brings the card into the viewport's coordinates. In a viewport 800 high, a card 300 high with
  // its top at −300 has its bottom at 0 and is off; at −299 its bottom is 1 and it is on.
  const QRectF card = box->getTransformTo(viewport).mapRect(QRectF(QPointF(), box->size()));
  const QRectF view(QPointF(), viewport->size());
  // A positive overlap: one pixel row still counts.
  const bool on = card.right() > view.left() && view.right() > card.left() && card.bottom() > view.top() && view.bottom() > card.top();
  // Only a real change rebuilds; otherwise build, check and rebuild would follow each other
  // without end.
  if (on != _onScreen) setState([&] { _onScreen = on; });
}

}  // namespace ov

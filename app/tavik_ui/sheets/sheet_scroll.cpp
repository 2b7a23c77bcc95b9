/*
 * Shares one drag or wheel gesture between a sheet and the scrolling content inside it. The
 * controller creates positions bound to its sheet model; a position starts a _SheetContentDrag for
 * each drag, and that activity sends every step to the model or to the content. Upward movement
 * opens the sheet before the content scrolls, and downward movement pulls the sheet only if the
 * drag began with the content at its top. When a drag ends, both sides are told, so neither is
 * left hanging.
 */
#include "app/tavik_ui/sheets/sheet_scroll.h"

#include "toolkit/scrolling/scroll_physics.h"

#include <algorithm>

namespace tavik {

namespace {
// Tolerance for rounding errors when offsets and consumed distances are compared.
constexpr double kEps = 1e-10;
}

// ---- _SheetContentDrag

_SheetContentDrag::_SheetContentDrag(_SheetScrollPosition& position, bool startedAtTop)
    : tk::ScrollActivity(position), startedAtTop(startedAtTop), _sheetPosition(position) {}

// Events can still arrive after the drag has ended or another activity has replaced it; they must
// not move anything.
bool _SheetContentDrag::_live() const { return !_ended && _position.activity() == this; }

void _SheetContentDrag::_scrollContent(double screenDelta) {
  // Turns finger movement into a change of offset: 10 up is -10 on screen and gives +10, or -10 in
  // reversed content.
  const double delta = _sheetPosition.reversed() ? screenDelta : -screenDelta;
  if (delta == 0) return;
  _position.didUpdateScrollDirection(delta > 0 ? tk::ScrollDirection::reverse : tk::ScrollDirection::forward);
  _position.applyUserOffset(delta);
}

void _SheetContentDrag::update(double primaryDelta) {
  if (!_live()) return;
  _SheetModel& model = _sheetPosition.model;
  const double up = -primaryDelta;
  if (primaryDelta != 0) {
    const bool scrolled = _sheetPosition.contentScrolled();
    // Once the sheet has moved it keeps the gesture, until an upward step goes beyond what it can
    // take. For a step of 30 of which the sheet takes 20, the remaining 10 scroll the content
    // within the same update.
    if (up > 0 && (movingSheet || (!scrolled && !model.isOpen()))) {
      movingSheet = true;
      const double consumed = model.dragBy(up);
      if (up - consumed <= kEps) return;
      // The sheet is open: the rest of the step scrolls the content.
      movingSheet = false;
      return _scrollContent(-(up - consumed));
    }
    // A drag that began in scrolled content and reaches the top goes on as a content drag; pulling
    // the sheet down then needs a new gesture.
    if (up <= 0 && (movingSheet || (startedAtTop && !scrolled))) {
      movingSheet = true;
      model.dragBy(up);  // what the sheet does not take is dropped
      return;
    }
  }
  _scrollContent(model.toContent(primaryDelta));
}

void _SheetContentDrag::end(double primaryVelocity) {
  if (!_live()) return;
  // Set before goBallistic, which can replace this activity, so that a late call finds the drag
  // ended.
  _ended = true;
  _SheetModel& model = _sheetPosition.model;
  if (movingSheet) {
    _lastVelocity = 0;
    // The content stops where it is and the sheet gets the whole fling. The model counts upwards
    // as positive: a downward 800 is passed as -800.
    _position.goBallistic(0);
    model.dragEnd(-primaryVelocity);
    return;
  }
  const double converted = model.toContent(primaryVelocity);
  _lastVelocity = _sheetPosition.reversed() ? converted : -converted;
  _position.goBallistic(_lastVelocity);
  // Settles the sheet only if this gesture had held it.
  model.dragEnd(0);
}

void _SheetContentDrag::cancel() {
  if (!_live()) return;
  _ended = true;
  _position.goBallistic(0);
  _sheetPosition.model.dragEnd(0);
}

// ---- _SheetScrollPosition

_SheetScrollPosition::_SheetScrollPosition(_SheetModel& model, tk::ScrollPhysicsRef physics, tk::ScrollContext& context,
                                           double initialPixels, const tk::ScrollPosition* oldPosition)
    : InitialPixelsInRange<tk::ScrollPosition>(std::move(physics), context, initialPixels, oldPosition), model(model) {}

bool _SheetScrollPosition::reversed() const { return tk::axisIsReversed(context().axisDirection()); }

bool _SheetScrollPosition::contentScrolled() const {
  if (!hasContentDimensions() || !hasPixels()) return false;
  // Reversed content has its top edge at the maximum extent: with a maximum of 500, an offset of
  // 500 is unscrolled and 480 is scrolled. Before the first layout nothing counts as scrolled.
  return reversed() ? pixels() < maxScrollExtent() - kEps : pixels() > minScrollExtent() + kEps;
}

tk::ScrollDrag* _SheetScrollPosition::drag() {
  // Whether the content is at its top is sampled once, at the start. The position owns the drag,
  // so the returned pointer is valid only as long as the activity lives.
  auto d = std::make_unique<_SheetContentDrag>(*this, !contentScrolled());
  auto* raw = d.get();
  beginActivity(std::move(d));
  return raw;
}

void _SheetScrollPosition::pointerScroll(double delta) {
  if (delta == 0) return;
  // While the sheet settles toward a lower stop, wheel steps are dropped.
  if (const auto* s = std::get_if<_Settling>(&model.activity())) {
    const std::vector<double> stops = model.stops();
    // With stops 300 and 600, steps are dropped while the sheet settles to 300 but handled while
    // it settles to 600.
    if (stops[s->index] < stops.back() - kEps) return;
  }
  const double a = reversed() ? -delta : delta;  // the wheel's own direction
  // At the content's top, a step back or any step while the sheet is not open moves the sheet
  // instead of the content.
  if (!contentScrolled() && (a < 0 || !model.isOpen())) return model.settleTowards(a);
  tk::ScrollPosition::pointerScroll(delta);
}

bool _SheetScrollPosition::applyContentDimensions(double minExtent, double maxExtent) {
  // Reversed content keeps the line at the sheet's top edge in place while the sheet changes
  // height: the viewport grew by Δ, so the offset gives Δ back.
  const std::optional<double> before = std::exchange(_lastViewport, viewportDimension());
  if (reversed() && before && hasPixels() && *before != viewportDimension()) {
    // A viewport growing from 400 to 460 takes an offset of 200 to 140, kept within the new
    // extents. The first layout has no earlier height and corrects nothing.
    const double d = viewportDimension() - *before;
    const double target = std::clamp(pixels() - d, minExtent, maxExtent);
    if (target != pixels()) correctPixels(target);
  }
  return InitialPixelsInRange<tk::ScrollPosition>::applyContentDimensions(minExtent, maxExtent);
}

// ---- _SheetScrollController

std::unique_ptr<tk::ScrollPosition> _SheetScrollController::createScrollPosition(tk::ScrollPhysicsRef physics,
                                                                                 tk::ScrollContext& context,
                                                                                 const tk::ScrollPosition* oldPosition) {
  return std::make_unique<_SheetScrollPosition>(model, std::move(physics), context, initialScrollOffset, oldPosition);
}

}  // namespace tavik

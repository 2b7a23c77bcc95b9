/*
 * Paints a scrollbar over a scroll view and turns presses on it into scrolling. Scroll
 * notifications pass through the state to the painter, which keeps the latest metrics and derives
 * the track and thumb from them. The press recognizer asks the state what lies under the pointer
 * and then reports a thumb drag or a track press, which moves the scroll position. Hit tests and
 * drags use the size of the last paint, so they match what is on screen. A fade controller sets
 * the opacity, and dragging, hovering or a permanently visible thumb holds the fade back.
 */
#include "toolkit/scrolling/raw_scrollbar.h"

#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/media_query.h"

#include <algorithm>
#include <cmath>

namespace tk {

// ---- painter

void ScrollbarPainter::changed() { _notifier.notifyListeners(); }

// Like the other setters it notifies on a real change and ignores an equal value, because
// updateScrollbarPainter calls them all on every tick of the fade.
void ScrollbarPainter::setColor(QColor c) {
  if (c == _color) return;
  _color = c;
  changed();
}
void ScrollbarPainter::setThickness(double t) {
  if (t == _thickness) return;
  _thickness = t;
  changed();
}
void ScrollbarPainter::setShape(ShapeBorderRef s) {
  if (s == _shape) return;
  _shape = std::move(s);
  changed();
}
void ScrollbarPainter::setMainAxisMargin(double m) {
  if (m == _mainAxisMargin) return;
  _mainAxisMargin = m;
  changed();
}
void ScrollbarPainter::setCrossAxisMargin(double m) {
  if (m == _crossAxisMargin) return;
  _crossAxisMargin = m;
  changed();
}
void ScrollbarPainter::setMinLength(double m) {
  if (m == _minLength) return;
  _minLength = m;
  changed();
}
void ScrollbarPainter::setPadding(EdgeInsets p) {
  if (p == _padding) return;
  _padding = p;
  changed();
}
void ScrollbarPainter::setTextDirection(TextDirection d) {
  if (d == _textDirection) return;
  _textDirection = d;
  changed();
}
void ScrollbarPainter::setOpacity(double o) {
  if (o == _opacity) return;
  _opacity = o;
  changed();
}
void ScrollbarPainter::update(const ScrollMetrics& m) {
  // These five fields decide whether there is anything new to paint; metrics that agree in all of
  // them are dropped without a repaint.
  if (_metrics && _metrics->pixels == m.pixels && _metrics->minScrollExtent == m.minScrollExtent &&
      _metrics->maxScrollExtent == m.maxScrollExtent && _metrics->viewportDimension == m.viewportDimension &&
      _metrics->axisDirection == m.axisDirection)
    return;
  _metrics = m;
  changed();
}

// The small threshold keeps rounding noise from counting as overflow, and it keeps thumbRect from
// dividing by zero.
bool ScrollbarPainter::hasThumb() const { return _metrics && _metrics->maxScrollExtent - _metrics->minScrollExtent > 1e-10; }

// A height of 600 with padding of 20 and 30 and a margin of 5 leaves a track of 540. Insets larger
// than the box give 0, not a negative length.
double ScrollbarPainter::trackExtent(QSizeF size) const {
  const double main = vertical() ? size.height() : size.width();
  const double before = vertical() ? _padding.top : _padding.left;
  const double after = vertical() ? _padding.bottom : _padding.right;
  return std::max(0.0, main - before - after - 2 * _mainAxisMargin);
}

// The thumb takes the share of the track that the visible part has of the whole content. With a
// viewport of 500 fully inside a scroll range of 1500 and no insets, that is 500 / 2000, so a 500
// track gets a thumb of 125.
double ScrollbarPainter::thumbExtent(QSizeF size) const {
  const double track = trackExtent(size);
  if (!_metrics) return track;
  const ScrollMetrics& m = *_metrics;
  const double insets = vertical() ? _padding.top + _padding.bottom : _padding.left + _padding.right;
  const double total = (m.maxScrollExtent - m.minScrollExtent) + m.viewportDimension - insets;
  const double fraction = total > 0 ? std::clamp((m.extentInside() - insets) / total, 0.0, 1.0) : 1.0;
  // The minimum length is applied first and the track's length last, so a track shorter than the
  // minimum is filled and not overrun.
  return std::clamp(std::max(fraction * track, _minLength), 0.0, track);
}

// The thumb travels the track less its own length while the content travels the whole scroll
// range. With a track of 500, a thumb of 125 and a range of 1500, 10 pixels of thumb are 10 * 1500
// / 375 = 40 pixels of scroll, or -40 on a reversed axis. The conversion is linear, so
// handleThumbPressEnd uses it for velocities too.
double ScrollbarPainter::scrollDeltaForThumbDelta(double thumbDelta, QSizeF size) const {
  if (!_metrics) return 0;
  const double room = trackExtent(size) - thumbExtent(size);
  // A thumb that fills the track cannot move, and the division below needs room.
  if (room <= 0) return 0;
  const double d = thumbDelta * (_metrics->maxScrollExtent - _metrics->minScrollExtent) / room;
  return axisIsReversed(_metrics->axisDirection) ? -d : d;
}

QRectF ScrollbarPainter::trackRect(std::optional<QSizeF> s) const {
  const QSizeF size = s.value_or(_size);
  // The cross margin counts on both sides of the thumb: thickness 6 and margin 2 make a track 10
  // wide. A vertical track sits at the right edge, or at the left in right-to-left text; a
  // horizontal one sits at the bottom.
  const double cross = _thickness + 2 * _crossAxisMargin;
  const double start = (vertical() ? _padding.top : _padding.left) + _mainAxisMargin;
  const double length = trackExtent(size);
  if (vertical()) {
    const double x = _textDirection == TextDirection::rtl ? _padding.left : size.width() - _padding.right - cross;
    return QRectF(x, start, cross, length);
  }
  return QRectF(start, size.height() - _padding.bottom - cross, length, cross);
}

QRectF ScrollbarPainter::thumbRect(std::optional<QSizeF> s) const {
  const QSizeF size = s.value_or(_size);
  // Also guarantees that the metrics exist and that the scroll range is not zero for the code
  // below.
  if (!hasThumb()) return {};
  const ScrollMetrics& m = *_metrics;
  const double track = trackExtent(size), thumb = thumbExtent(size);
  // Clamped so that overscroll leaves the thumb at the end of the track. At 750 of 1500 the
  // fraction is 0.5, and with 375 pixels of room the thumb starts 187.5 along the track.
  double f = std::clamp((m.pixels - m.minScrollExtent) / (m.maxScrollExtent - m.minScrollExtent), 0.0, 1.0);
  if (axisIsReversed(m.axisDirection)) f = 1 - f;
  const QRectF t = trackRect(size);
  if (vertical()) return QRectF(t.left() + _crossAxisMargin, t.top() + f * (track - thumb), _thickness, thumb);
  return QRectF(t.left() + f * (track - thumb), t.top() + _crossAxisMargin, thumb, _thickness);
}

void ScrollbarPainter::paint(Canvas& canvas, QSizeF size) {
  // Recorded before the early returns, since hit tests and drags read it through trackRect,
  // thumbRect and lastSize even when this paint draws nothing.
  _size = size;
  if (!hasThumb() || _opacity <= 0 || _color.alpha() == 0) return;
  const QRectF r = thumbRect(size);
  if (r.isEmpty()) return;
  Paint p;
  p.color = _color;
  // The fade multiplies the colour's own alpha: a colour at 0.4 halfway through the fade is
  // painted at 0.2.
  p.color.setAlphaF(float(_color.alphaF() * std::clamp(_opacity, 0.0, 1.0)));
  if (_shape) {
    _shape->paintInterior(canvas, r, p, _textDirection);
  } else {
    const double radius = std::min(r.width(), r.height()) / 2;
    canvas.drawRRect(RRect(r, BorderRadius::circular(radius)), p);
  }
}

// ---- press recognizer: wins the arena at once when the press lands on the bar

namespace {

// Follows one pointer at a time. The kind of press is fixed on pointer down and reported to the
// bar on acceptance; moves and the end are passed on for a thumb press alone, as a track press is
// finished once it has been reported.
class ScrollbarPressRecognizer final : public OneSequenceGestureRecognizer {
 public:
  // Set by the factory in RawScrollbarState::build; while it is null, presses are ignored.
  RawScrollbarState* bar = nullptr;

 protected:
  void addAllowedPointer(const PointerEvent& down) override {
    if (!bar || _pointer) return;
    const QPointF local = barLocal(down.position);
    // The thumb is tested first because the track's area contains it.
    if (bar->isPointerOverThumb(local, down.kind)) {
      _thumb = true;
    } else if (bar->isPointerOverScrollbar(local, down.kind)) {
      _thumb = false;
    } else {
      return;
    }
    // All of this is stored before resolve, because acceptGesture reads the pointer, the kind of
    // press and the last position.
    _pointer = down.pointer;
    _tracker = VelocityTracker();
    _tracker.addPosition(down.timeStamp, down.position);
    _last = local;
    startTrackingPointer(down);
    resolve(GestureDisposition::accepted);
  }
  void acceptGesture(int pointer) override {
    // A repeated acceptance must not start a second drag.
    if (!_pointer || pointer != *_pointer || _started) return;
    _started = true;
    if (_thumb) bar->handleThumbPressStart(_last);
    else bar->handleTrackPress(_last);
  }
  void rejectGesture(int pointer) override {
    if (_pointer && pointer == *_pointer) finish(false);
  }
  void handleEvent(const PointerEvent& e) override {
    if (!_pointer || e.pointer != *_pointer) return;
    if (e.type == PointerEventType::move) {
      // Velocity is tracked in global coordinates, while the bar gets positions in its own box.
      _tracker.addPosition(e.timeStamp, e.position);
      _last = barLocal(e.position);
      if (_started && _thumb) bar->handleThumbPressUpdate(_last);
    } else if (e.type == PointerEventType::up) {
      _tracker.addPosition(e.timeStamp, e.position);
      finish(true);
    } else if (e.type == PointerEventType::cancel) {
      finish(false);
    }
  }
  void didStopTrackingLastPointer(int) override {}

 private:
  QPointF barLocal(QPointF global) const;
  // Callers have checked that a pointer is set. The state is copied and reset before the calls
  // out, so a call that comes back in finds no active press. A cancelled or rejected press ends
  // with zero velocity, so it does not fling.
  void finish(bool released) {
    const int pointer = *_pointer;
    const bool wasThumb = _started && _thumb;
    _pointer.reset();
    _started = false;
    stopTrackingPointer(pointer);
    if (wasThumb) bar->handleThumbPressEnd(_last, released ? _tracker.getVelocity() : Velocity{});
  }
  std::optional<int> _pointer;
  bool _thumb = false, _started = false;
  QPointF _last;
  VelocityTracker _tracker;
};

}  // namespace

QPointF ScrollbarPressRecognizer::barLocal(QPointF global) const { return bar->toLocal(global); }

// ---- widget and state

std::unique_ptr<StateBase> RawScrollbar::createState() const { return std::make_unique<RawScrollbarState>(); }

void RawScrollbarState::initState() {
  _painter = std::make_shared<ScrollbarPainter>();
  // A bar that is kept visible starts fully opaque, without fading in; otherwise it starts hidden
  // and waits for show().
  _fadeout = std::make_shared<AnimationController>(*this, widget().fadeDuration, std::nullopt,
                                                   widget().thumbVisibility ? 1.0 : 0.0);
  _fadeout->addListener([this] { updateScrollbarPainter(); });
  // The first metrics come with the view's first layout; a bar kept visible shows them at once.
  Scheduler::instance().addPostFrameCallback([this, alive = std::weak_ptr<ScrollbarPainter>(_painter)](Duration) {
    if (alive.expired() || !mounted()) return;
    if (ScrollPosition* p = singlePosition(); p && p->hasContentDimensions()) _painter->update(p->metrics());
  });
}

// The painter's text direction and padding are looked up through the context, so they are read
// again here.
void RawScrollbarState::didChangeDependencies() { updateScrollbarPainter(); }

void RawScrollbarState::didUpdateWidget(const Widget& old) {
  const auto& o = static_cast<const RawScrollbar&>(old);
  _fadeout->duration = widget().fadeDuration;
  if (o.thumbVisibility != widget().thumbVisibility) {
    if (widget().thumbVisibility) {
      _fadeTimer.cancel();
      _fadeout->forward();
    } else if (!isDragging() && !_hovering) {
      scheduleFade();
    }
  }
  // The running drag belongs to a position of the former controller.
  if (o.controller != widget().controller) cancelDrag();
  updateScrollbarPainter();
}

void RawScrollbarState::dispose() {
  _fadeTimer.cancel();
  // Cancelling also removes the dispose listener, which captures this state, from the position.
  cancelDrag();
  _fadeout.reset();
}

// Null unless exactly one position is attached, as the bar can show and move just one. Callers
// must check for null.
ScrollPosition* RawScrollbarState::singlePosition() const {
  ScrollController* c = widget().controller;
  if (!c || c->positions().size() != 1) return nullptr;
  return c->positions().front();
}

std::optional<Axis> RawScrollbarState::scrollAxis() const {
  ScrollPosition* p = singlePosition();
  if (!p) return std::nullopt;
  return axisOf(p->context().axisDirection());
}

QPointF RawScrollbarState::toLocal(QPointF global) const {
  if (!mounted()) return global;
  auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
  // Without an attached render box there is nothing to convert with, and the point is returned
  // unchanged.
  return box && box->attached() ? box->globalToLocal(global) : global;
}

void RawScrollbarState::updateScrollbarPainter() {
  const RawScrollbar& w = widget();
  ScrollbarPainter& p = *_painter;
  p.setColor(w.thumbColor.value_or(QColor(0, 0, 0, 102)));
  p.setThickness(w.thickness);
  p.setShape(w.shape);
  p.setMainAxisMargin(w.mainAxisMargin);
  p.setCrossAxisMargin(w.crossAxisMargin);
  p.setMinLength(w.minThumbLength);
  // The lookups need a context, which exists while the state is mounted.
  if (mounted()) {
    p.setTextDirection(Directionality::maybeOf(context()).value_or(TextDirection::ltr));
    p.setPadding(MediaQuery::paddingOf(context()));
  }
  p.setOpacity(_fadeout ? _fadeout->value() : 1.0);
}

bool RawScrollbarState::isPointerOverScrollbar(QPointF local, PointerDeviceKind, bool forHover) const {
  // A bar that is faded out takes no hover either, so moving over its place does not bring it
  // back.
  if (!_painter->hasThumb() || _painter->opacity() <= 0 || _painter->color().alpha() == 0) return false;
  // A bar that is not interactive refuses presses but still notices hovering, which keeps it from
  // fading.
  if (!forHover && !widget().interactive) return false;
  return _painter->trackRect().contains(local);
}

bool RawScrollbarState::isPointerOverThumb(QPointF local, PointerDeviceKind kind) const {
  if (!isPointerOverScrollbar(local, kind)) return false;
  // The thumb takes presses across the whole width of the track.
  const QRectF thumb = _painter->thumbRect(), track = _painter->trackRect();
  // Without a single position the axis counts as vertical, the painter's own choice when it has no
  // metrics.
  const bool vertical = !scrollAxis() || *scrollAxis() == Axis::vertical;
  const QRectF hit = vertical ? QRectF(track.left(), thumb.top(), track.width(), thumb.height())
                              : QRectF(thumb.left(), track.top(), thumb.width(), track.height());
  return hit.contains(local);
}

void RawScrollbarState::show() {
  _fadeTimer.cancel();
  // Called for every scroll update, so a fade-in that is running or complete is left alone.
  if (_fadeout->status() != AnimationStatus::forward && _fadeout->value() < 1) _fadeout->forward();
}

void RawScrollbarState::scheduleFade() {
  if (widget().thumbVisibility) return;
  _fadeTimer.start(widget().timeToFade, [this] {
    // Checked again when the timer fires, because a drag, a hover or a changed configuration may
    // have come in the meantime.
    if (mounted() && !isDragging() && !_hovering && !widget().thumbVisibility) _fadeout->reverse();
  });
}

bool RawScrollbarState::handleNotification(ScrollNotification& n) {
  const auto& predicate = widget().notificationPredicate;
  // A predicate replaces the depth test entirely; it is not an additional condition.
  if (predicate ? !predicate(n) : n.depth != 0) return false;
  _painter->update(n.metrics);
  if (dynamic_cast<ScrollUpdateNotification*>(&n) || dynamic_cast<OverscrollNotification*>(&n)) {
    // Content that fits the view has no thumb to show.
    if (n.metrics.maxScrollExtent - n.metrics.minScrollExtent > 1e-10) show();
  } else if (dynamic_cast<ScrollEndNotification*>(&n)) {
    if (!isDragging() && !_hovering) scheduleFade();
  }
  return false;
}

void RawScrollbarState::handleThumbPressStart(QPointF local) {
  ScrollPosition* p = singlePosition();
  // With no drag start recorded, the later update and end calls of this press do nothing.
  if (!p) return;
  _fadeTimer.cancel();
  // From here isDragging() is true, which keeps a scroll end notification from scheduling the fade
  // during the drag.
  _dragStart = local;
  _lastDragMain = scrollAxis() == Axis::horizontal ? local.x() : local.y();
  _dragPosition = p;
  // The position may go away in mid-drag. Dropping both pointers turns later updates into no-ops
  // and lets the end skip the removal of this listener.
  _positionDisposal = p->addDisposeListener([this] {
    _drag = nullptr;
    _dragPosition = nullptr;
  });
  _drag = p->drag();
}

void RawScrollbarState::handleThumbPressUpdate(QPointF local) {
  if (!_dragStart || !_drag) return;
  const double main = scrollAxis() == Axis::horizontal ? local.x() : local.y();
  const double delta = _painter->scrollDeltaForThumbDelta(main - _lastDragMain, _painter->lastSize());
  // Each update covers just the step since the last one, so the reference point moves along even
  // when the step scrolls nothing.
  _lastDragMain = main;
  // A drag's delta moves the content with the finger; the thumb moves the other way.
  if (delta != 0) _drag->update(-delta);
}

// Converts the thumb's speed to a scroll speed with the same ratio as a drag: at 4 to 1, 200
// pixels per second become 800. A result below the physics' minimum becomes 0, and a larger one is
// limited to their maximum.
void RawScrollbarState::handleThumbPressEnd(QPointF, Velocity velocity) {
  if (!_dragStart) return;
  const bool horizontal = scrollAxis() == Axis::horizontal;
  const double v = horizontal ? velocity.pixelsPerSecond.x() : velocity.pixelsPerSecond.y();
  double scrollVelocity = _painter->scrollDeltaForThumbDelta(v, _painter->lastSize());
  // The thumb's speed times the track ratio can be enormous on a long list: the fling stays
  // within what the physics allow for a finger.
  if (_dragPosition) {
    const ScrollPhysics& physics = *_dragPosition->physics();
    if (std::abs(scrollVelocity) < physics.minFlingVelocity()) scrollVelocity = 0;
    scrollVelocity = std::clamp(scrollVelocity, -physics.maxFlingVelocity(), physics.maxFlingVelocity());
  }
  // The fields are cleared before end is called, so that anything it triggers sees the drag as
  // over and may schedule the fade.
  ScrollDrag* drag = _drag;
  _drag = nullptr;
  _dragStart.reset();
  if (_dragPosition) _dragPosition->removeDisposeListener(_positionDisposal);
  _dragPosition = nullptr;
  if (drag) drag->end(-scrollVelocity);
  if (!_hovering) scheduleFade();
}

// Cleans up like the end of a press, but cancels the drag without a fling and leaves the fade to
// the caller.
void RawScrollbarState::cancelDrag() {
  if (!_dragStart) return;
  ScrollDrag* drag = _drag;
  _drag = nullptr;
  _dragStart.reset();
  if (_dragPosition) _dragPosition->removeDisposeListener(_positionDisposal);
  _dragPosition = nullptr;
  if (drag) drag->cancel();
}

void RawScrollbarState::handleTrackPress(QPointF local) {
  ScrollPosition* p = singlePosition();
  // Without a thumb there is no side to page toward.
  if (!p || !_painter->hasThumb()) return;
  const QRectF thumb = _painter->thumbRect();
  const bool vertical = axisOf(p->context().axisDirection()) == Axis::vertical;
  const double at = vertical ? local.y() : local.x();
  const double thumbStart = vertical ? thumb.top() : thumb.left();
  // Toward the press: before the thumb on screen is toward the start unless the axis is reversed.
  double direction = at < thumbStart ? -1 : 1;
  if (axisIsReversed(p->context().axisDirection())) direction = -direction;
  // With a viewport of 500 at offset 1000, a press after the thumb aims for 1400. Clamping
  // shortens the last step to the end of the range, and at the end itself nothing is animated.
  const double target = std::clamp(p->pixels() + direction * RawScrollbar::kTrackPageFraction * p->viewportDimension(),
                                   p->minScrollExtent(), p->maxScrollExtent());
  if (target != p->pixels()) p->animateTo(target, RawScrollbar::kTrackPageDuration, Curves::easeInOut);
}

void RawScrollbarState::handleHover(const PointerEvent& event) {
  const bool over = isPointerOverScrollbar(toLocal(event.position), event.kind, true);
  // Hover events repeat while the pointer moves; just entering and leaving the track matter here.
  if (over == _hovering) return;
  _hovering = over;
  if (over) _fadeTimer.cancel();
  else if (!isDragging()) scheduleFade();
}

void RawScrollbarState::handleHoverExit(const PointerEvent&) {
  if (!_hovering) return;
  _hovering = false;
  if (!isDragging()) scheduleFade();
}

WidgetRef RawScrollbarState::build(BuildContext&) {
  auto paint = make<CustomPaint>(nullptr, widget().child);
  // A foreground painter draws over the child. Each build passes the same painter object, so its
  // metrics and last size outlast rebuilds.
  paint->foregroundPainter = _painter;
  auto region = make<MouseRegion>(std::move(paint));
  region->opaque = false;
  region->hitTestBehavior = HitTestBehavior::translucent;
  region->onHover = [this](const PointerEvent& e) { handleHover(e); };
  region->onExit = [this](const PointerEvent& e) { handleHoverExit(e); };
  auto listener = make<NotificationListener<ScrollNotification>>(
      [this](ScrollNotification& n) { return handleNotification(n); }, std::move(region));
  std::vector<GestureRecognizerFactory> gestures;
  // Ties the recognizer to this state, which it needs for hit tests and for reporting presses.
  gestures.push_back(recognizerFactory<ScrollbarPressRecognizer>([this](ScrollbarPressRecognizer& r) { r.bar = this; }));
  auto detector = make<RawGestureDetector>(std::move(gestures), std::move(listener));
  detector->behavior = HitTestBehavior::deferToChild;
  detector->excludeFromSemantics = true;
  return detector;
}

}  // namespace tk

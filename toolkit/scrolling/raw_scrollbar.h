#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/gestures/velocity_tracker.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <optional>

namespace tk {

// Where a scrollbar's thumb and track lie over a scroll view, and how it looks. The painter is
// handed to a CustomPaint over the scroll view and repaints through `repaint` whenever a
// setter or the metrics change something, without any rebuild.
class ScrollbarPainter final : public CustomPainter {
 public:
  ScrollbarPainter() { repaint = &_notifier; }
  void setColor(QColor c);
  void setThickness(double t);
  // The thumb's outline; without one a rectangle with corners of half the thickness.
  void setShape(ShapeBorderRef s);
  void setMainAxisMargin(double m);
  void setCrossAxisMargin(double m);
  void setMinLength(double m);
  void setPadding(EdgeInsets p);
  void setTextDirection(TextDirection d);
  // The fade: the colour's opacity is multiplied by it; nothing is painted or hit at 0.
  void setOpacity(double o);
  void update(const ScrollMetrics& m);

  QColor color() const { return _color; }
  double thickness() const { return _thickness; }
  double opacity() const { return _opacity; }
  const std::optional<ScrollMetrics>& metrics() const { return _metrics; }
  // A thumb exists when the content is longer than the view.
  bool hasThumb() const;
  // In the scroll view's box of `size` (the last painted size when not given).
  QRectF thumbRect(std::optional<QSizeF> size = std::nullopt) const;
  QRectF trackRect(std::optional<QSizeF> size = std::nullopt) const;
  // Along the axis: the track's length, and the thumb's length on it.
  double trackExtent(QSizeF size) const;
  double thumbExtent(QSizeF size) const;
  // The scroll offset change that moves the thumb by `thumbDelta` pixels along the axis.
  double scrollDeltaForThumbDelta(double thumbDelta, QSizeF size) const;
  QSizeF lastSize() const { return _size; }

  void paint(Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const CustomPainter& old) const override { return &old != this; }

 private:
  void changed();
  bool vertical() const { return !_metrics || axisOf(_metrics->axisDirection) == Axis::vertical; }
  ChangeNotifier _notifier;
  QColor _color = QColor(0, 0, 0, 102);
  double _thickness = 6, _mainAxisMargin = 0, _crossAxisMargin = 0, _minLength = 18, _opacity = 1;
  ShapeBorderRef _shape;
  EdgeInsets _padding;
  TextDirection _textDirection = TextDirection::ltr;
  std::optional<ScrollMetrics> _metrics;
  QSizeF _size;
};

// A scrollbar around a scroll view: a thumb painted over it whose place follows the scroll
// notifications of the view, that fades out a while after scrolling stops (unless kept
// visible), can be dragged (the drag scrolls the view) and pages the view by 80 % of its
// extent when the track beside the thumb is pressed. Subclass the state to change the look on
// each frame (`updateScrollbarPainter`) or the handling of presses and hover.
class RawScrollbar : public StatefulWidget {
 public:
  // `controller` drives the scroll view (one attached position); it must outlive the bar.
  RawScrollbar(WidgetRef child, ScrollController* controller, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), child(std::move(child)), controller(controller) {}
  WidgetRef child;
  ScrollController* controller;
  bool thumbVisibility = false;
  ShapeBorderRef shape;
  double thickness = 6;
  std::optional<QColor> thumbColor;
  double minThumbLength = 18;
  Duration fadeDuration = std::chrono::milliseconds(300);
  Duration timeToFade = std::chrono::milliseconds(600);
  // Which notifications move the bar; by default those of the nearest scroll view (depth 0).
  std::function<bool(const ScrollNotification&)> notificationPredicate;
  bool interactive = true;
  double mainAxisMargin = 0, crossAxisMargin = 0;
  // Share of the viewport one track press scrolls.
  static constexpr double kTrackPageFraction = 0.8;
  static constexpr Duration kTrackPageDuration = std::chrono::milliseconds(100);
  std::unique_ptr<StateBase> createState() const override;
};

class RawScrollbarState : public State<RawScrollbar> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const Widget& old) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  ScrollbarPainter& painter() const { return *_painter; }
  const std::shared_ptr<ScrollbarPainter>& painterRef() const { return _painter; }
  AnimationController& fadeoutController() const { return *_fadeout; }
  bool isDragging() const { return _dragStart.has_value(); }
  // The axis of the attached position; none without exactly one.
  std::optional<Axis> scrollAxis() const;
  // Whether `local` (in the bar's box) is over the track (`forHover`) or the part a press
  // reacts to, for a pointer of `kind`. False while the bar is faded out.
  bool isPointerOverScrollbar(QPointF local, PointerDeviceKind kind, bool forHover = false) const;
  bool isPointerOverThumb(QPointF local, PointerDeviceKind kind) const;

  // Sets the painter from the configuration; called on every change and animation tick.
  virtual void updateScrollbarPainter();
  // A press on the thumb: start, move (both in the bar's box) and end with the pointer's
  // velocity (pixels per second).
  virtual void handleThumbPressStart(QPointF local);
  virtual void handleThumbPressUpdate(QPointF local);
  virtual void handleThumbPressEnd(QPointF local, Velocity velocity);
  virtual void handleHover(const PointerEvent& event);
  virtual void handleHoverExit(const PointerEvent& event);
  void handleTrackPress(QPointF local);
  // From window coordinates to the bar's box.
  QPointF toLocal(QPointF global) const;

 protected:
  ScrollPosition* singlePosition() const;

 private:
  bool handleNotification(ScrollNotification& n);
  void show();
  void scheduleFade();
  void cancelDrag();
  std::shared_ptr<ScrollbarPainter> _painter;
  AnimationControllerRef _fadeout;
  Timer _fadeTimer;
  std::optional<QPointF> _dragStart;  // where the thumb press started
  double _lastDragMain = 0;
  ScrollDrag* _drag = nullptr;
  int _positionDisposal = 0;
  ScrollPosition* _dragPosition = nullptr;
  bool _hovering = false;
};

}  // namespace tk

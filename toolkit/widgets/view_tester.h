#pragma once
#include "toolkit/scheduler/frame_clock.h"
#include "toolkit/widgets/view_root.h"

namespace tk {

// Drives a view headless on a manual clock: pump frames, timers and microtasks without
// sleeping; read the element and render trees; render the frame to an image.
class ViewTester final {
 public:
  explicit ViewTester(QSizeF size = {800, 600}, double devicePixelRatio = 1.0);
  ~ViewTester();

  void pumpWidget(WidgetRef widget, Duration duration = Duration(0));
  // Advances time and runs a frame if one is scheduled.
  void pump(Duration duration = Duration(0));
  // Pumps frames `step` apart until none is scheduled; returns the number pumped.
  int pumpAndSettle(Duration step = 16ms, Duration timeout = 10s);
  void setMediaData(const MediaQueryData& data);
  MediaQueryData mediaData() const { return _view->mediaData(); }

  ViewRoot& view() { return *_view; }
  ManualFrameClock& clock() { return _clock; }
  // The composited frame (device pixels).
  QImage render() const { return _view->renderView().frame(); }

  Element* find(const std::function<bool(Element&)>& predicate) const;
  std::vector<Element*> findAll(const std::function<bool(Element&)>& predicate) const;
  Element* findByKey(const KeyRef& key) const;
  template <class W>
  Element* findWidget() const {
    return find([](Element& e) { return typeid(e.widget()) == typeid(W); });
  }
  template <class S>
  S* findState() const {
    Element* e = find([](Element& x) { return dynamic_cast<S*>(x.stateBase()) != nullptr; });
    return e ? static_cast<S*>(e->stateBase()) : nullptr;
  }
  RenderBox* renderBoxOf(const KeyRef& key) const;
  HitTestResult hitTest(QPointF position);
  // Sends a mouse hover/move at `position` through the view's mouse tracker.
  void hover(QPointF position);

 private:
  ManualFrameClock _clock;
  std::unique_ptr<ViewRoot> _view;
};

// Writes `image` as `dir`/`name`.png; returns the path (tests call this when a pixel check fails).
QString writeTestPng(const QImage& image, const QString& dir, const QString& name);

}  // namespace tk

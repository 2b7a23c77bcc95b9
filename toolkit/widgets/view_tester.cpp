#include "toolkit/widgets/view_tester.h"

#include "toolkit/scheduler/scheduler.h"

#include <QDir>

namespace tk {

ViewTester::ViewTester(QSizeF size, double dpr) {
  Scheduler::instance().setClock(&_clock);
  _view = std::make_unique<ViewRoot>();
  MediaQueryData d;
  d.size = size;
  d.devicePixelRatio = dpr;
  _view->setMediaData(d);
}

ViewTester::~ViewTester() {
  _view.reset();
  Scheduler::instance().setClock(nullptr);
}

void ViewTester::pumpWidget(WidgetRef widget, Duration duration) {
  _view->setRootWidget(std::move(widget));
  pump(duration);
}

void ViewTester::pump(Duration duration) {
  _clock.elapse(duration);
  Scheduler::instance().drainMicrotasks();
  Scheduler::instance().handleFrame();
}

int ViewTester::pumpAndSettle(Duration step, Duration timeout) {
  int frames = 0;
  Duration spent(0);
  pump();
  while (Scheduler::instance().hasScheduledFrame() && spent < timeout) {
    pump(step);
    spent += step;
    ++frames;
  }
  return frames;
}

void ViewTester::setMediaData(const MediaQueryData& d) { _view->setMediaData(d); }

Element* ViewTester::find(const std::function<bool(Element&)>& pred) const {
  auto all = findAll(pred);
  return all.empty() ? nullptr : all.front();
}

std::vector<Element*> ViewTester::findAll(const std::function<bool(Element&)>& pred) const {
  std::vector<Element*> out;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (pred(e)) out.push_back(&e);
    e.visitChildren(walk);
  };
  if (_view->rootElement()) walk(*_view->rootElement());
  return out;
}

Element* ViewTester::findByKey(const KeyRef& key) const {
  return find([&](Element& e) { return keysEqual(e.widget().key, key); });
}

RenderBox* ViewTester::renderBoxOf(const KeyRef& key) const {
  Element* e = findByKey(key);
  return e ? dynamic_cast<RenderBox*>(e->renderObject()) : nullptr;
}

HitTestResult ViewTester::hitTest(QPointF position) {
  HitTestResult r;
  _view->hitTest(r, position);
  return r;
}

void ViewTester::hover(QPointF position) {
  PointerEvent e;
  e.type = PointerEventType::hover;
  e.position = position;
  e.timeStamp = _clock.now();
  _view->mouseTracker().handleEvent(e);
}

QString writeTestPng(const QImage& image, const QString& dir, const QString& name) {
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  image.save(path);
  return path;
}

}  // namespace tk

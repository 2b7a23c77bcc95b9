#include "toolkit/host/host_window.h"

#include "toolkit/gestures/qt_pointer_events.h"
#include "toolkit/scheduler/frame_clock.h"
#include "toolkit/scheduler/scheduler.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <cmath>
#include <utility>

namespace tk {

Qt::CursorShape toQtCursor(MouseCursor c) {
  switch (c) {
    case MouseCursor::click: return Qt::PointingHandCursor;
    case MouseCursor::text: return Qt::IBeamCursor;
    case MouseCursor::forbidden: return Qt::ForbiddenCursor;
    case MouseCursor::grab: return Qt::OpenHandCursor;
    case MouseCursor::grabbing: return Qt::ClosedHandCursor;
    case MouseCursor::resizeLeftRight: return Qt::SizeHorCursor;
    case MouseCursor::resizeUpDown: return Qt::SizeVerCursor;
    case MouseCursor::none: return Qt::BlankCursor;
    default: return Qt::ArrowCursor;
  }
}

HostWindow::HostWindow(QWindow* parent) : QWindow(parent), _view(std::make_unique<ViewRoot>()) {
  setSurfaceType(QSurface::RasterSurface);
  _view->renderView().background = QColor(0, 0, 0, 0);
  _view->renderView().setFrameSurface(this);
  _accessibility = std::make_unique<SemanticsAccessibility>(*_view, *this);
  _view->onFrameComposited = [this](const QRegion& damage) {
    flush(damage);
    _semanticsDirty = true;
  };
  _view->pipeline().onSemanticsUpdate = [this](std::vector<RenderObject*>&) { _semanticsDirty = true; };
  // After the view's own frame callback: the tree is read once per frame that changed it.
  _semanticsCallback = Scheduler::instance().addPersistentFrameCallback([this](Duration) {
    if (!std::exchange(_semanticsDirty, false)) return;
    _accessibility->frameDone();
  });
  _view->mouseTracker().onCursorChanged = [this](MouseCursor c) { setCursor(toQtCursor(c)); };
  connect(this, &QWindow::screenChanged, this, [this] { updateMedia(); });
}

HostWindow::~HostWindow() {
  Scheduler::instance().cancelTimer(_storeRelease);
  Scheduler::instance().removePersistentFrameCallback(_semanticsCallback);
  _accessibility.reset();
  _view.reset();
}

void HostWindow::setRootWidget(WidgetRef widget) {
  updateMedia();
  _view->setRootWidget(std::move(widget));
}

QAccessibleInterface* HostWindow::accessibleRoot() const {
  return parent() ? nullptr : QAccessible::queryAccessibleInterface(const_cast<HostWindow*>(this));
}

void HostWindow::updateMedia() {
  MediaQueryData d = _view->mediaData();
  d.size = QSizeF(size());
  d.devicePixelRatio = devicePixelRatio();
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  d.platformBrightness = window.lightness() < 128 ? Brightness::dark : Brightness::light;
  if (QScreen* s = screen()) {
    d.refreshRate = s->refreshRate() > 1 ? s->refreshRate() : 60.0;
    if (auto* real = dynamic_cast<RealFrameClock*>(&Scheduler::instance().clock())) real->setRefreshRate(d.refreshRate);
  }
  _view->setMediaData(d);
}

bool HostWindow::shown() const {
  if (!isExposed()) return false;
  // A window inside another one stays exposed while its top-level window is hidden.
  const QWindow* top = this;
  while (top->parent()) top = top->parent();
  return top->isExposed();
}

void HostWindow::watchTopLevel() {
  QWindow* top = this;
  while (top->parent()) top = top->parent();
  if (top == this || top == _watchedTopLevel) return;
  if (_watchedTopLevel) _watchedTopLevel->removeEventFilter(this);
  _watchedTopLevel = top;
  top->installEventFilter(this);
}

bool HostWindow::eventFilter(QObject* watched, QEvent* e) {
  // Its exposure is already the new one when the event is sent.
  if (watched == _watchedTopLevel && e->type() == QEvent::Expose) {
    exposureChanged();
    // A window inside another one may see no expose of its own when that one is shown again.
    if (shown() && !_store) present();
  }
  return QWindow::eventFilter(watched, e);
}

void HostWindow::exposureChanged() {
  if (!shown()) return releaseStoreWhileHidden();
  Scheduler::instance().cancelTimer(std::exchange(_storeRelease, 0));
}

void HostWindow::exposeEvent(QExposeEvent*) {
  watchTopLevel();
  exposureChanged();
  if (isExposed()) present();
}

void HostWindow::present() {
  updateMedia();
  RenderView& view = _view->renderView();
  if (view.lastFrameLent() ? _storeHoldsFrame : !view.frame().isNull())
    flush(QRect(QPoint(), size() * devicePixelRatio()));
  else if (view.lastFrameLent())
    view.addDamage(QRectF(QPointF(), QSizeF(size() * devicePixelRatio())));  // the store was released
  _view->scheduleFrame();
}

void HostWindow::resizeEvent(QResizeEvent*) {
  if (_store) _store->resize(size());
  _storeHoldsFrame = false;
  updateMedia();
}

QBackingStore& HostWindow::store() {
  if (!_store) {
    _store.emplace(this);
    _store->resize(size());
  }
  return *_store;
}

void HostWindow::releaseStoreWhileHidden() {
  if (_storeRelease || !_store) return;
  _storeRelease = Scheduler::instance().startTimer(kStoreIdle, [this] {
    _storeRelease = 0;
    if (shown()) return;
    _store.reset();
    _storeHoldsFrame = false;
  });
}

FrameSurface::Lent HostWindow::beginFrame(QSize) {
  // The store paints only for a window that has its native surface; one with an alpha channel
  // clears what beginPaint names, which would lose the last frame outside the damage. At a pixel
  // ratio other than 1 its image never fits the frame: refused before the paint is begun.
  if (!handle() || format().hasAlpha() || devicePixelRatio() != 1) return {};
  store().beginPaint(QRect(QPoint(), size()));
  QPaintDevice* device = _store->paintDevice();
  // No image yet (the store makes one for a shown window of some size): no paint to end.
  if (!device) return {};
  if (device->devType() != QInternal::Image) {
    _store->endPaint();
    return {};
  }
  return {static_cast<QImage*>(device), _storeHoldsFrame};
}

void HostWindow::endFrame(bool used, const QRegion&) {
  _store->endPaint();
  _storeHoldsFrame = used;
}

bool HostWindow::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ScreenChangeInternal:
      updateMedia();
      break;
    case QEvent::Leave: {
      PointerEvent p;
      p.type = PointerEventType::exit;
      _view->mouseTracker().handleEvent(p);
      if (onPointerEvent) onPointerEvent(p);
      break;
    }
    default:
      break;
  }
  if (onInputEvent && onInputEvent(e)) return true;
  return QWindow::event(e);
}

void HostWindow::flush(const QRegion& deviceDamage) {
  if (!isExposed()) return;
  const QImage& frame = _view->renderView().frame();
  const bool lent = _view->renderView().lastFrameLent();
  if (frame.isNull() && !lent) return;
  const double dpr = _view->mediaData().devicePixelRatio;
  const QRect window(QPoint(), size());
  QRegion logical;
  for (const QRect& d : deviceDamage)
    logical += QRectF(d.x() / dpr, d.y() / dpr, d.width() / dpr, d.height() / dpr).toAlignedRect().intersected(window);
  if (logical.isEmpty()) return;
  if (lent) {
    // Composited into the store already.
    _store->flush(logical);
    ++_flushes;
    return;
  }
  store().beginPaint(logical);
  if (QPaintDevice* dev = _store->paintDevice()) {
    QPainter p(dev);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : logical) {
      const QRect src(qFloor(r.x() * dpr), qFloor(r.y() * dpr), qCeil(r.width() * dpr), qCeil(r.height() * dpr));
      p.drawImage(QRectF(r), frame, QRectF(src));
    }
  }
  _store->endPaint();
  _store->flush(logical);
  ++_flushes;
}

// Mouse and wheel input goes through the one conversion the other input paths use, so that
// buttons on down and up and wheel steps mean the same whatever delivered them.
void HostWindow::pointer(QEvent* e) {
  for (const PointerEvent& p : pointerEventsFromQt(e)) {
    if (p.type != PointerEventType::scroll) _view->mouseTracker().handleEvent(p);
    if (onPointerEvent) onPointerEvent(p);
  }
}

void HostWindow::mouseMoveEvent(QMouseEvent* e) { pointer(e); }
void HostWindow::mousePressEvent(QMouseEvent* e) { pointer(e); }
void HostWindow::mouseReleaseEvent(QMouseEvent* e) { pointer(e); }
void HostWindow::wheelEvent(QWheelEvent* e) { pointer(e); }

}  // namespace tk

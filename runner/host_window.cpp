#include "runner/host_window.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QResizeEvent>

namespace ovrunner {

HostWindow::HostWindow(EngineProject project, std::unique_ptr<Engine> engine)
    : _project(std::move(project)), _engine(std::move(engine)) {
  setObjectName(QLatin1String(kHostWindowName));
  setSurfaceType(QSurface::RasterSurface);
}

HostWindow::~HostWindow() {
  // The view goes with the engine, before the window it lives in.
  if (_engine) _engine->shutdown();
}

bool HostWindow::create(const QString& title, QPoint origin, QSize size) {
  setTitle(title);
  setGeometry(QRect(origin, size));
  QWindow::create();  // the native window exists from here on; it stays hidden
  if (!_engine || !_engine->start(_project, this, size)) return false;
  setChildContent(_engine->view());
  return true;
}

void HostWindow::setChildContent(QWindow* child) {
  _child = child;
  if (!child) return;
  if (child->parent() != this) child->setParent(this);
  fillWithChild();
  child->setVisible(true);
  child->requestActivate();
}

void HostWindow::fillWithChild() {
  if (_child) _child->setGeometry(QRect(QPoint(0, 0), size()));
}

void HostWindow::activate() {
  if (windowStates() & Qt::WindowMinimized) setWindowStates(windowStates() & ~Qt::WindowMinimized);
  if (!isVisible()) show();
  raise();
  requestActivate();
}

QAccessibleInterface* HostWindow::accessibleRoot() const {
  return QAccessible::queryAccessibleInterface(const_cast<HostWindow*>(this));
}

bool HostWindow::event(QEvent* event) {
  // The native library's filter sees a close first and may keep the window open (hide to tray).
  if (event->type() == QEvent::Close) {
    const bool handled = QWindow::event(event);
    if (event->isAccepted() && _quitOnClose) QCoreApplication::quit();
    return handled;
  }
  return QWindow::event(event);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
  QWindow::resizeEvent(event);
  fillWithChild();
}

void HostWindow::focusInEvent(QFocusEvent* event) {
  QWindow::focusInEvent(event);
  if (_child) _child->requestActivate();
}

}  // namespace ovrunner

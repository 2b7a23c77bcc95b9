/*
 * Connects the app to the library's main window in both directions. Outgoing operations fetch the
 * API object from _env.api() on each call, forward to it and turn its records into Qt geometry.
 * Incoming signals flow from the subscription made in ensureInitialized to onSignal, which sends
 * them either to the lifecycle sink or, as a WindowEvent, to dispatch and the listeners. Close and
 * terminate requests that find no listener wait in _held until addListener schedules their
 * delivery. This object receives no signals until ensureInitialized has been called.
 */
#include "app/orvane_api/window/desktop_window.h"

#include "app/orvane_api/orvane_lib.h"

#include <QTimer>
#include <utility>

namespace ov {

QString engineLifecycleText(EngineLifecycle state) {
    switch (state) {
    case EngineLifecycle::hidden:
        return QStringLiteral("AppLifecycleState.hidden");
    case EngineLifecycle::inactive:
        return QStringLiteral("AppLifecycleState.inactive");
    // Leaves the switch instead of returning, so the final return also gives an answer for a value
    // outside the enumerators.
    case EngineLifecycle::resumed:
        break;
    }
    return QStringLiteral("AppLifecycleState.resumed");
}

DesktopWindow& DesktopWindow::instance() {
    // The API is looked up through the lambda at each operation, not when the window is built. The
    // lifecycle sink starts empty, and onSignal drops lifecycle changes until setLifecycleSink
    // fills it.
    static DesktopWindow window(Environment{[] { return OrvaneLib::instance().apiShared(); }, {}});
    return window;
}

void DesktopWindow::addListener(WindowListener* listener) {
    // Null and repeated pointers are ignored, so one event calls a listener at most once. The list
    // does not own its listeners: each must be removed before it is destroyed.
    if (listener && !_listeners.contains(listener)) _listeners.append(listener);
    // Delivered on the next turn of the loop, so every listener that joins in the same build
    // hears it once.
    if (listener && !_held.isEmpty() && !_deliveringHeld) {
        // Limits delivery to one pending timer. If three listeners join in the same turn, the
        // first schedules it and the other two find the flag set.
        _deliveringHeld = true;
        // The timer is not tied to the window's lifetime, so the callback may run after the window
        // is gone. The weak pointer expires together with _life, and it has to be tested before
        // any member is touched.
        QTimer::singleShot(0, [this, life = std::weak_ptr<const bool>(_life)] {
            if (life.expired()) return;
            _deliveringHeld = false;
            // The list is emptied before the callbacks run, so an event held during delivery goes
            // into a fresh list and does not disturb this loop.
            const QList<WindowEvent> held = std::exchange(_held, {});
            for (WindowEvent event : held) dispatch(event);
        });
    }
}

// Removing one match is enough because addListener admits no duplicates. An unknown pointer
// changes nothing.
void DesktopWindow::removeListener(WindowListener* listener) { _listeners.removeOne(listener); }

QCoro::Task<void> DesktopWindow::ensureInitialized() {
    // Subscribing comes before the await, so signals raised during initialization are already
    // heard. The check keeps repeated calls from adding a second subscription, which would deliver
    // every signal twice.
    if (!_subscription) _subscription = _env.api()->windowSignals().listen([this](WindowSignal s) { onSignal(s); });
    co_await _env.api()->windowEnsureInitialized();
}

QRectF DesktopWindow::rectOf(const WindowBounds& b) {
    // Built from two corners: x 100 with width 800 gives left 100 and right 900.
    return QRectF(QPointF(b.x, b.y), QPointF(b.x + b.width, b.y + b.height));
}

DesktopDisplay DesktopWindow::displayOf(const WindowDisplay& d) {
    return DesktopDisplay{rectOf(d.bounds), rectOf(d.workArea), d.scaleFactor, d.isPrimary};
}

QCoro::Task<QRectF> DesktopWindow::getBounds() {
    const WindowBounds b = co_await _env.api()->windowGetBounds();
    co_return rectOf(b);
}

QCoro::Task<void> DesktopWindow::setBounds(std::optional<QPointF> position, std::optional<QSizeF> size) {
    std::optional<double> x, y, width, height;
    // Position and size are independent, but each travels as a pair. With only a position, x and y
    // are set while width and height are sent empty.
    if (position) x = position->x(), y = position->y();
    if (size) width = size->width(), height = size->height();
    return _env.api()->windowSetBounds(x, y, width, height);
}

QCoro::Task<QList<DesktopDisplay>> DesktopWindow::getDisplays() {
    const QList<WindowDisplay> displays = co_await _env.api()->windowGetDisplays();
    QList<DesktopDisplay> out;
    out.reserve(displays.size());
    for (const WindowDisplay& d : displays) out.append(displayOf(d));
    co_return out;
}

QCoro::Task<std::optional<DesktopDisplay>> DesktopWindow::getPrimaryDisplay() {
    const QList<DesktopDisplay> displays = co_await getDisplays();
    // first() below requires a list that is not empty.
    if (displays.isEmpty()) co_return std::nullopt;
    for (const DesktopDisplay& d : displays)
        if (d.isPrimary) co_return d;
    co_return displays.first();
}

QCoro::Task<QPointF> DesktopWindow::getCursorPosition() {
    const WindowPoint p = co_await _env.api()->windowGetCursorPosition();
    co_return QPointF(p.x, p.y);
}

QCoro::Task<void> DesktopWindow::setMinimumSize(QSizeF size) {
    return _env.api()->windowSetMinimumSize(size.width(), size.height());
}

QCoro::Task<void> DesktopWindow::setEffect(WindowEffect effect, std::optional<WindowBrightness> brightness, quint32 tint) {
    // The API takes the tint before the brightness, the reverse of this method's parameter order.
    return _env.api()->windowSetEffect(effect, tint, brightness);
}

QCoro::Task<void> DesktopWindow::show() { return _env.api()->windowShow(); }
QCoro::Task<void> DesktopWindow::hide() { return _env.api()->windowHide(); }
QCoro::Task<void> DesktopWindow::minimize() { return _env.api()->windowMinimize(); }
QCoro::Task<void> DesktopWindow::startDragging() { return _env.api()->windowStartDragging(); }

void DesktopWindow::dispatch(WindowEvent event) {
    // Over a copy: a callback may add or remove listeners. A listener removed by an earlier
    // callback is skipped; one added now gets the next event.
    const QList<WindowListener*> copy = _listeners;
    for (WindowListener* l : copy) {
        // The pointer is only compared here, not dereferenced, so a listener that an earlier
        // callback removed and deleted does no harm.
        if (!_listeners.contains(l)) continue;
        switch (event) {
        case WindowEvent::close: l->onWindowClose(); break;
        case WindowEvent::maximize: l->onWindowMaximize(); break;
        case WindowEvent::unmaximize: l->onWindowUnmaximize(); break;
        case WindowEvent::minimize: l->onWindowMinimize(); break;
        case WindowEvent::restore: l->onWindowRestore(); break;
        case WindowEvent::geometryChanged: l->onWindowGeometryChanged(); break;
        case WindowEvent::enterFullScreen: l->onWindowEnterFullScreen(); break;
        case WindowEvent::leaveFullScreen: l->onWindowLeaveFullScreen(); break;
        case WindowEvent::shouldTerminate: l->onWindowShouldTerminate(); break;
        case WindowEvent::activate: l->onWindowActivate(); break;
        case WindowEvent::screensUnseen: l->onWindowScreensUnseen(); break;
        case WindowEvent::screensSeen: l->onWindowScreensSeen(); break;
        }
    }
}

void DesktopWindow::dispatchOrHold(WindowEvent event) {
    // A close asked for while the window is shown but nothing listens yet (the managers mount
    // with the shell) would otherwise be lost, and the program could not be closed.
    if (_listeners.isEmpty()) {
        // Repeats collapse into the first arrival: close, shouldTerminate, close is held as close,
        // shouldTerminate.
        if (!_held.contains(event)) _held.append(event);
        return;
    }
    dispatch(event);
}

void DesktopWindow::onSignal(WindowSignal signal) {
    auto lifecycle = [this](EngineLifecycle state) {
        // Calling an empty std::function would throw, so a lifecycle change without a sink is
        // dropped, not kept for later.
        if (_env.postLifecycle) _env.postLifecycle(state);
    };
    switch (signal) {
    case WindowSignal::lifecycleHidden: return lifecycle(EngineLifecycle::hidden);
    case WindowSignal::lifecycleInactive: return lifecycle(EngineLifecycle::inactive);
    case WindowSignal::lifecycleResumed: return lifecycle(EngineLifecycle::resumed);
    // Only close and shouldTerminate go through dispatchOrHold. The other window events go
    // straight to dispatch and vanish when nobody listens.
    case WindowSignal::close: return dispatchOrHold(WindowEvent::close);
    case WindowSignal::maximize: return dispatch(WindowEvent::maximize);
    case WindowSignal::unmaximize: return dispatch(WindowEvent::unmaximize);
    case WindowSignal::minimize: return dispatch(WindowEvent::minimize);
    case WindowSignal::restore: return dispatch(WindowEvent::restore);
    case WindowSignal::geometryChanged: return dispatch(WindowEvent::geometryChanged);
    case WindowSignal::enterFullScreen: return dispatch(WindowEvent::enterFullScreen);
    case WindowSignal::leaveFullScreen: return dispatch(WindowEvent::leaveFullScreen);
    case WindowSignal::shouldTerminate: return dispatchOrHold(WindowEvent::shouldTerminate);
    case WindowSignal::activate: return dispatch(WindowEvent::activate);
    case WindowSignal::screensUnseen: return dispatch(WindowEvent::screensUnseen);
    case WindowSignal::screensSeen: return dispatch(WindowEvent::screensSeen);
    }
}

}  // namespace ov

/*
 * Runs window requests decoded from the wire against one QWindow and reports that window's changes
 * as signals. The window is looked up when a request needs it and is then watched through an event
 * filter and Qt connections, so no signal is sent before the first request has found it. Window
 * states, activation and lifecycle are compared with remembered values, because Qt may notify more
 * than once for one change. Replies are returned by run, while signals go separately to the sink
 * set.
 */
#include "platform/native/gui/window_control.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cmath>
#include <cstring>

#include "platform/native/orvane_api.h"

namespace ovplat::native::gui {

namespace {

std::vector<uint8_t> empty() { return successReply(); }

std::vector<uint8_t> boolean(bool v) {
  WireOut w;
  w.boolean(v);
  return successReply(std::move(w));
}

void writeRect(WireOut& w, const QRect& r) {
  const double v[4] = {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
  // The doubles are copied as they lie in memory, so the byte order on the wire is the host's.
  w.raw(v, sizeof v);  // four little-endian f64
}

// Rounds to the nearest integer, halves away from zero: 10.5 gives 11 and -10.5 gives -11. Callers
// check the range first so that the result fits an int.
int pixels(double v) { return int(std::lround(v)); }

// Waits for a round trip to the X server. The 0 argument has the server create a name it does not
// know yet, so XCB_ATOM_NONE here means that no reply came.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t a = reply->atom;
  // xcb allocates replies with malloc and leaves them to the caller to free.
  std::free(reply);
  return a;
}

}  // namespace

WindowControl& WindowControl::instance() {
  static WindowControl* control = new WindowControl;  // lives as long as the application
  return *control;
}

WindowControl::WindowControl() {
  // Qt runs an event filter only when it lives in the same thread as the watched object, so the
  // controller has to belong to the application's thread.
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

bool WindowControl::isWindowOperation(int32_t id) {
  // Relies on the window ids lying between these two constants; 63 is refused even if it falls
  // inside the range.
  return id >= ORVANE_OP_WINDOW_CLOSE && id <= ORVANE_OP_WINDOW_UNMAXIMIZE && id != 63;
}

QWindow* WindowControl::window() {
  // _window is a QPointer and turns null when the window is destroyed, so a later call searches
  // again and attaches to a replacement.
  if (_window) return _window;
  QWindow* found = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    // The named window wins at whatever position it is listed, even after a fallback has been
    // found.
    if (w->objectName() == QLatin1String(kHostWindowName)) {
      found = w;
      break;
    }
    // The fallback is the first plain window or dialog without a transient parent; the search goes
    // on in case the named window follows.
    if (!found && (w->type() == Qt::Window || w->type() == Qt::Dialog) && !w->transientParent()) found = w;
  }
  if (found) attach(found);
  return found;
}

void WindowControl::attach(QWindow* w) {
  _window = w;
  // Starting from the present states keeps a window that is already maximized from being reported
  // as newly maximized.
  _states = w->windowStates();
  _lifecycle.reset();
  w->installEventFilter(this);
  // The signal carries a single Qt::WindowState, which cannot express minimized and maximized
  // together, so the whole set is read from the window.
  connect(w, &QWindow::windowStateChanged, this, [this] {
    if (_window) onStates(_window->windowStates());
  });
  connect(w, &QWindow::visibilityChanged, this, [this] { onLifecycle(); });
  // Activate when the window becomes active, not each time the focus moves between it and a
  // window inside it (the runner hands its focus to the view): a listener that answers
  // activate by focusing the window would otherwise pass the focus back and forth for ever.
  connect(w, &QWindow::activeChanged, this, [this, wasActive = w->isActive()]() mutable {
    // wasActive is kept between calls inside the mutable lambda. Starting inactive, the readings
    // true, true, false, true send activate for the first and the last only.
    const bool active = _window && _window->isActive();
    if (active && !wasActive) emitSignal(WindowSignal::activate);
    wasActive = active;
    onLifecycle();
  });
  // This signal belongs to the application and not to the window, so it is connected once even if
  // attach runs again for another window.
  if (!_terminateHooked) {
    // The session is ending: the app gets to save before it is ended.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      // A direct connection posts the signal while commitDataRequest is still being emitted; a
      // queued one would wait for the event loop.
      connect(app, &QGuiApplication::commitDataRequest, this, [this] { emitSignal(WindowSignal::shouldTerminate); },
              Qt::DirectConnection);
      _terminateHooked = true;
    }
  }
}

void WindowControl::emitSignal(WindowSignal signal) {
  WireOut w;
  w.u32(uint32_t(signal));
  _sinks.post(successReply(std::move(w)));
}

void WindowControl::onStates(Qt::WindowStates now) {
  const Qt::WindowStates before = _states;
  _states = now;
  // Flags are compared one by one because several can change together. From minimized to maximized
  // sends restore and then maximize; from minimized plus maximized to maximized sends restore
  // alone.
  auto entered = [&](Qt::WindowState s) { return (now & s) && !(before & s); };
  auto left = [&](Qt::WindowState s) { return !(now & s) && (before & s); };
  if (entered(Qt::WindowMinimized)) emitSignal(WindowSignal::minimize);
  if (left(Qt::WindowMinimized)) emitSignal(WindowSignal::restore);
  if (entered(Qt::WindowMaximized)) emitSignal(WindowSignal::maximize);
  if (left(Qt::WindowMaximized)) emitSignal(WindowSignal::unmaximize);
  if (entered(Qt::WindowFullScreen)) emitSignal(WindowSignal::enterFullScreen);
  if (left(Qt::WindowFullScreen)) emitSignal(WindowSignal::leaveFullScreen);
  onLifecycle();
}

void WindowControl::onLifecycle() {
  if (!_window) return;
  // Visibility is judged before focus: a hidden or minimized window counts as hidden whether or
  // not it is active. Otherwise the active state chooses between resumed and inactive.
  const auto v = _window->visibility();
  WindowSignal now = WindowSignal::lifecycleResumed;
  if (v == QWindow::Hidden || v == QWindow::Minimized)
    now = WindowSignal::lifecycleHidden;
  else if (!_window->isActive())
    now = WindowSignal::lifecycleInactive;
  // State, visibility and focus notifications can all lead here for one change, so a repeated
  // result is dropped. After attach _lifecycle is empty and equals no signal, so the first result
  // is sent.
  if (_lifecycle == now) return;
  _lifecycle = now;
  emitSignal(now);
}

bool WindowControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window) {
    switch (event->type()) {
    case QEvent::Close:
      // Both steps matter: ignore marks the close as refused, and returning true keeps the event
      // from reaching the window's own handler.
      if (_preventClose) {
        // The app decides: the request arrives as the close signal.
        event->ignore();
        emitSignal(WindowSignal::close);
        return true;
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
      // The event is only observed and still goes on to the window. Moves and resizes requested
      // through run are reported here too.
      emitSignal(WindowSignal::geometryChanged);
      break;
    default:
      break;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool WindowControl::setSkipTaskbar(QWindow* w, bool skip) {
  _skipTaskbar = skip;
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !w->handle() || !w->isVisible()) return true;  // applied by the state Qt sets on map
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  const xcb_atom_t skipAtom = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // XCB_ATOM_NONE is 0, so an atom that could not be obtained ends the attempt here.
  if (!state || !skipAtom || !screen) return true;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = xcb_window_t(w->winId());
  ev.type = state;
  ev.data.data32[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  // data32[2] stays 0, since the message has room for two properties and only one is changed.
  ev.data.data32[1] = skipAtom;
  ev.data.data32[3] = 1;  // from a normal application
  // The window manager owns the state of a mapped window, so the change is requested from it: the
  // event goes to the root window with the substructure masks that a window manager listens for.
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  // xcb_send_event only queues the request; the flush writes it to the server now.
  xcb_flush(c);
#else
  (void)w;
#endif
  return true;
}

std::vector<uint8_t> WindowControl::run(int32_t id, WireIn& in) {
  // The window is required before the id is looked at, so even operations that do not touch it,
  // such as the list of displays, fail without one.
  QWindow* w = window();
  if (!w) return errorReply("the program has no main window");
  switch (id) {
  case ORVANE_OP_WINDOW_CLOSE:
    // A close asked for here meets eventFilter like one from the user, so with _preventClose set
    // it ends as a close signal.
    w->close();
    return empty();
  case ORVANE_OP_WINDOW_ENSURE_INITIALIZED:
    return empty();
  case ORVANE_OP_WINDOW_FOCUS:
    // raise only changes the stacking order; the focus needs its own request, which the window
    // manager may decline.
    w->raise();
    w->requestActivate();
    return empty();
  case ORVANE_OP_WINDOW_GET_BOUNDS: {
    WireOut out;
    writeRect(out, w->geometry());
    return successReply(std::move(out));
  }
  case ORVANE_OP_WINDOW_GET_CURSOR_POSITION: {
    const QPoint p = w->screen() ? QCursor::pos(w->screen()) : QCursor::pos();
    const double v[2] = {double(p.x()), double(p.y())};
    WireOut out;
    out.raw(v, sizeof v);
    return successReply(std::move(out));
  }
  case ORVANE_OP_WINDOW_GET_DISPLAYS: {
    const auto screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    WireOut out;
    out.count(screens.size());
    // Each display is written as 32 bytes of full geometry, 32 bytes of usable area, 8 bytes of
    // scale and the primary mark.
    for (const QScreen* s : screens) {
      writeRect(out, s->geometry());
      writeRect(out, s->availableGeometry());
      const double scale = s->devicePixelRatio();
      out.raw(&scale, 8);
      out.boolean(s == primary);
    }
    return successReply(std::move(out));
  }
  case ORVANE_OP_WINDOW_HIDE:
    w->hide();
    return empty();
  case ORVANE_OP_WINDOW_IS_ALWAYS_ON_TOP:
    return boolean(w->flags().testFlag(Qt::WindowStaysOnTopHint));
  case ORVANE_OP_WINDOW_IS_EFFECT_SUPPORTED:
    // The X11 and Wayland desktops offer no backdrop material to a client window.
    return boolean(WindowEffect(in.u32()) == WindowEffect::none);
  case ORVANE_OP_WINDOW_IS_FULL_SCREEN:
    return boolean(w->windowStates().testFlag(Qt::WindowFullScreen));
  case ORVANE_OP_WINDOW_IS_MAXIMIZED:
    return boolean(w->windowStates().testFlag(Qt::WindowMaximized));
  case ORVANE_OP_WINDOW_IS_MINIMIZED:
    return boolean(w->windowStates().testFlag(Qt::WindowMinimized));
  case ORVANE_OP_WINDOW_IS_VISIBLE:
    return boolean(w->isVisible());
  case ORVANE_OP_WINDOW_MAXIMIZE:
    w->showMaximized();
    return empty();
  case ORVANE_OP_WINDOW_MINIMIZE:
    w->showMinimized();
    return empty();
  case ORVANE_OP_WINDOW_SET_ALWAYS_ON_TOP:
    w->setFlag(Qt::WindowStaysOnTopHint, in.boolean());
    return empty();
  case ORVANE_OP_WINDOW_SET_BOUNDS: {
    // An absent value keeps the window's current one. All four are read before the first check.
    const auto x = in.optional([&] { return in.f64(); });
    const auto y = in.optional([&] { return in.f64(); });
    const auto width = in.optional([&] { return in.f64(); });
    const auto height = in.optional([&] { return in.f64(); });
    // NaN and infinity fail isfinite, and the limit of 1e6 keeps the later rounding within an int.
    for (const auto& v : {x, y, width, height})
      if (v && !(std::isfinite(*v) && std::abs(*v) < 1e6)) return errorReply("the window bounds must be finite numbers of pixels");
    // For a window at (100, 50) sized 800 by 600, a width of 1000 alone resizes to 1000 by 600 and
    // leaves the position alone, while x = 20 alone moves it to (20, 50).
    const QRect g = w->geometry();
    if (width || height) {
      const int wd = width ? pixels(*width) : g.width();
      const int ht = height ? pixels(*height) : g.height();
      // Tested after rounding, so a width of 0.4, though positive, becomes 0 and is refused.
      if (wd <= 0 || ht <= 0) return errorReply("the window size must be positive");
      if (x || y)
        w->setGeometry(x ? pixels(*x) : g.x(), y ? pixels(*y) : g.y(), wd, ht);
      else
        w->resize(wd, ht);
    } else if (x || y) {
      w->setPosition(x ? pixels(*x) : g.x(), y ? pixels(*y) : g.y());
    }
    return empty();
  }
  case ORVANE_OP_WINDOW_SET_EFFECT: {
    const auto effect = WindowEffect(in.u32());
    (void)in.optional([&] { return in.u32(); });  // tint
    (void)in.optional([&] { return in.u32(); });  // brightness
    // This agrees with the support query: none succeeds and other values get an error.
    if (effect == WindowEffect::none) return empty();
    return errorReply(effect == WindowEffect::mica ? "the mica effect is not available on this desktop"
                                                   : "the blur effect is not available on this desktop");
  }
  case ORVANE_OP_WINDOW_SET_FULL_SCREEN:
    // Leaving full screen clears only that bit, so other state bits set at the time stay. A window
    // that is not full screen is left untouched.
    if (in.boolean())
      w->showFullScreen();
    else if (w->windowStates().testFlag(Qt::WindowFullScreen))
      w->setWindowStates(w->windowStates() & ~Qt::WindowFullScreen);
    return empty();
  case ORVANE_OP_WINDOW_SET_MINIMUM_SIZE: {
    const double width = in.f64();
    const double height = in.f64();
    // The ranges are tested in negated form because NaN fails every comparison and is thus
    // refused. Zero is accepted.
    if (!(width >= 0 && width < 1e6) || !(height >= 0 && height < 1e6))
      return errorReply("the minimum size must be a finite, non-negative number of pixels");
    w->setMinimumSize(QSize(pixels(width), pixels(height)));
    return empty();
  }
  case ORVANE_OP_WINDOW_SET_PREVENT_CLOSE:
    // Takes effect at the next close event, where eventFilter reads it.
    _preventClose = in.boolean();
    return empty();
  case ORVANE_OP_WINDOW_SET_ROUNDED_CORNERS:
    // Corners are the window manager's on this desktop; nothing for a client to change.
    (void)in.boolean();
    return empty();
  case ORVANE_OP_WINDOW_SET_SKIP_TASKBAR:
    setSkipTaskbar(w, in.boolean());
    return empty();
  case ORVANE_OP_WINDOW_SET_TITLE_BAR_STYLE: {
    const uint32_t style = in.u32();  // 0 normal, 1 hidden
    if (style > 1) return errorReply("unknown title bar style " + std::to_string(style));
    w->setFlag(Qt::FramelessWindowHint, style == 1);
    return empty();
  }
  case ORVANE_OP_WINDOW_SHOW:
    // Making a minimized window visible does not restore it, so the minimized bit is cleared
    // first; a maximized bit is kept.
    if (w->windowStates().testFlag(Qt::WindowMinimized)) w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
    w->setVisible(true);
    return empty();
  case ORVANE_OP_WINDOW_START_DRAGGING:
    // The drag is handed to the window system, and false means that the platform did not start it.
    if (!w->startSystemMove()) return errorReply("the desktop does not move windows on request");
    return empty();
  case ORVANE_OP_WINDOW_UNMAXIMIZE:
    if (w->windowStates().testFlag(Qt::WindowMaximized)) w->setWindowStates(w->windowStates() & ~Qt::WindowMaximized);
    return empty();
  default:
    return panicReply("not a window operation: " + std::to_string(id));
  }
}

}  // namespace ovplat::native::gui

/*
 * Places the main window, serialises its visibility changes and writes its settled geometry back
 * to the settings. At start-up AppWindow::init sizes the window first, then restores its stored
 * position or centres it. Show, hide and toggle pass through a chain of futures in
 * WindowVisibilityController, which AppWindow builds over the native window calls.
 * WindowManagerState receives the window events and forwards them to the ports; a restore or
 * unmaximize starts a delayed capture, whose result is stored only if no later event has raised
 * the generation counter.
 */
#include "app/manager/window_manager.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "app/common/exception.h"
#include "app/common/function.h"
#include "app/common/print.h"
#include "app/orvane_api/api/window.h"
#include "app/orvane_api/tray/tray.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/app_root/tavik_app.h"

namespace ov {

namespace {

constexpr double kDefaultSizeShare = 0.9;

// The device pixel ratio of the UI's view; 1 without a screen.
double currentScale() {
  // The cast gives null when the application object is absent or not a GUI one, and primaryScreen
  // is then not asked.
  const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->devicePixelRatio() : 1.0;
}

bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

// Sets `flag` to `shown` before `operation` runs and puts the old value back when it fails.
QCoro::Task<void> withShownFlag(bool& flag, bool shown, std::function<QCoro::Task<void>()> operation) {
  // The flag is held by reference across the await, so its owner must outlive this coroutine.
  const bool before = flag;
  // Set before the await, so isShown already answers with the intended state while the native call
  // is under way.
  flag = shown;
  std::exception_ptr failure;
  try {
    co_await operation();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  flag = before;
  std::rethrow_exception(failure);
}

}  // namespace

QSizeF defaultWindowSize(const std::optional<DesktopDisplay>& primary) {
  if (!primary) return kDefaultWindowSize;
  const QSizeF area = primary->workArea.size();
  // A work area of 1366 by 728 gives 1229.4 by 655.2; one of 1920 by 1040 gives 1280 by 880, since
  // 1728 and 936 are both above the default.
  return QSizeF(std::min(kDefaultWindowSize.width(), kDefaultSizeShare * area.width()),
                std::min(kDefaultWindowSize.height(), kDefaultSizeShare * area.height()));
}

std::optional<QPointF> restoredWindowPosition(const WindowProps& props, const QList<DesktopDisplay>& displays,
                                              double currentScale) {
  if (!props.left || !props.top || currentScale <= 0) return std::nullopt;
  // Stored at scale 1.5 and read at 1.0, the factor is 1.5, so a left of 200 becomes 300. Without
  // a stored scale the factor is 1 and the origin is used as it is.
  const double factor = props.scale.value_or(currentScale) / currentScale;
  const QPointF origin(*props.left * factor, *props.top * factor);
  const QRectF strip(origin, QSizeF(props.size().width() * factor, kWindowTitleStripHeight * factor));
  double covered = 0;
  for (const DesktopDisplay& d : displays) {
    const QRectF& area = d.workArea;
    // A display counts only when the strip's full height lies inside its work area. The widths
    // covered on several such displays add up, so a window straddling two screens side by side
    // keeps its place.
    if (strip.top() < area.top() || strip.bottom() > area.bottom()) continue;
    covered += std::max(0.0, std::min(strip.right(), area.right()) - std::max(strip.left(), area.left()));
  }
  // For a strip 1000 wide, 500 covered is enough and 499 is not.
  if (covered >= strip.width() / 2) return origin;
  return std::nullopt;
}

QPointF centredWindowPosition(QSizeF size, const QList<DesktopDisplay>& displays, QPointF cursor, double currentScale) {
  const DesktopDisplay* chosen = nullptr;
  for (const DesktopDisplay& d : displays) {
    const QRectF& b = d.bounds;
    // Left and top inclusive, right and bottom exclusive.
    if (cursor.x() >= b.left() && cursor.x() < b.right() && cursor.y() >= b.top() && cursor.y() < b.bottom()) {
      chosen = &d;
      break;
    }
  }
  if (!chosen)
    for (const DesktopDisplay& d : displays)
      if (d.isPrimary) {
        chosen = &d;
        break;
      }
  // With no display flagged as primary the first one serves, so only an empty list leads to (0,
  // 0).
  if (!chosen && !displays.isEmpty()) chosen = &displays.first();
  if (!chosen) return QPointF(0, 0);
  // Converts the size to the chosen display's scale. At a current scale of 1.0 and a display at
  // 1.5, 800 by 600 counts as 1200 by 900, which a 1920 by 1080 area at the origin centres at
  // (360, 90).
  const double factor = currentScale > 0 ? chosen->scaleFactor / currentScale : 1.0;
  const QSizeF scaled = size * factor;
  const QRectF& area = chosen->workArea;
  return area.topLeft() + QPointF((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2);
}

// ---------------------------------------------------------------------------------------------
// Visibility

template <class F>
QCoro::Task<void> WindowVisibilityController::enqueue(F operation) {
  // The turn is taken now; the operation waits for the one before it, whatever its outcome.
  Completer<void> done;
  // A QCoro task starts running at the call and nothing suspends before this swap, so two calls in
  // a row are chained in call order even if neither has been awaited yet.
  SharedFuture<void> previous = std::exchange(_tail, done.future());
  std::exception_ptr failure;
  // The first operation finds an invalid tail and goes ahead without waiting.
  if (previous.isValid()) co_await previous;
  try {
    co_await operation();
  } catch (...) {
    failure = std::current_exception();
  }
  // Completed before the rethrow and without the error, so the next operation can start either way
  // and the failure goes to this caller alone.
  done.complete();
  if (failure) std::rethrow_exception(failure);
}

// No temporary sits in a co_await expression below (GCC 12 destroys such temporaries twice).
QCoro::Task<void> WindowVisibilityController::show() {
  auto queued = enqueue([this] { return _show(); });
  co_await std::move(queued);
}
QCoro::Task<void> WindowVisibilityController::hide() {
  auto queued = enqueue([this] { return _hide(); });
  co_await std::move(queued);
}
QCoro::Task<void> WindowVisibilityController::toggle() {
  auto queued = enqueue([this] { return _toggle(); });
  co_await std::move(queued);
}

QCoro::Task<void> WindowVisibilityController::_show() {
  // Only a failed show call puts the flag back. If focusing or the taskbar call fails, the window
  // still counts as shown and the error reaches the caller.
  auto showing = withShownFlag(_shown, true, _ops.show);
  co_await std::move(showing);
  co_await _ops.focus();
  co_await _ops.setSkipTaskbar(false);
}

// Without a trayShown check, or without a minimize operation to fall back on, hiding is allowed.
bool WindowVisibilityController::_canHide() const { return !_ops.trayShown || !_ops.minimize || _ops.trayShown(); }

QCoro::Task<void> WindowVisibilityController::_hide() {
  if (!_canHide()) {
    if (!std::exchange(_minimizeLogged, true))
      commonPrint().log(QStringLiteral("No tray icon is shown, so the window is minimized instead of hidden: "
                                       "a hidden window could not be brought back"),
                        LogLevel::info);
    // The flag goes to false although the window is only minimized; _toggle needs this to tell
    // such a window from an open one.
    auto minimizing = withShownFlag(_shown, false, _ops.minimize);
    co_await std::move(minimizing);
    co_return;
  }
  auto hiding = withShownFlag(_shown, false, _ops.hide);
  co_await std::move(hiding);
  // Runs only after a successful hide, so a window that failed to hide keeps its taskbar entry.
  co_await _ops.setSkipTaskbar(true);
}

QCoro::Task<void> WindowVisibilityController::_toggle() {
  const bool visible = co_await _ops.isVisible();
  // A minimized window still counts as visible: without a tray the toggle brings it back.
  if (visible && (_canHide() || _shown)) {
    co_await _hide();
  } else {
    co_await _show();
  }
}

// ---------------------------------------------------------------------------------------------
// The main window

AppWindow& appWindow() {
  static AppWindow window;
  return window;
}

WindowVisibilityController& AppWindow::visibility() {
  // Queued operations hold the controller's address, so it is built once in place and must not be
  // moved or replaced afterwards. The lambdas look up the singletons when called, so building it
  // touches neither the window nor the tray.
  if (!_visibility)
    _visibility.emplace(WindowVisibilityController::Operations{
        [] { return DesktopWindow::instance().show(); },
        [] { return DesktopWindow::instance().hide(); },
        [] { return windowFocus(); },
        [] { return windowIsVisible(); },
        [](bool skip) { return windowSetSkipTaskbar(skip); },
        [] { return Tray::instance().isShown(); },
        [] { return DesktopWindow::instance().minimize(); },
    });
  return *_visibility;
}

QCoro::Task<void> AppWindow::init(WindowProps props) {
  DesktopWindow& window = DesktopWindow::instance();
  co_await window.ensureInitialized();
  // From here on captureNormalGeometry may record a position; before that it takes over only the
  // size.
  _positioned = true;
  // The native title bar stays until the app draws its own.
  QSizeF size = props.savedSize().value_or(QSizeF());
  if (size.isEmpty()) {
    std::optional<DesktopDisplay> primary;
    try {
      // A failed query leaves `primary` empty, which defaultWindowSize answers with the fixed
      // default, so start-up goes on.
      primary = co_await window.getPrimaryDisplay();
    } catch (...) {
    }
    size = defaultWindowSize(primary);
  }
  co_await window.setBounds(std::nullopt, size);
  co_await window.setMinimumSize(kMinimumWindowSize);
  const QList<DesktopDisplay> displays = co_await window.getDisplays();
  std::optional<QPointF> position = restoredWindowPosition(props, displays, currentScale());
  if (!position) {
    // The size is read back rather than taken from `size`, so centring uses what the window really
    // has after the two calls above.
    const QRectF bounds = co_await window.getBounds();
    const QPointF cursor = co_await window.getCursorPosition();
    position = centredWindowPosition(bounds.size(), displays, cursor, currentScale());
  }
  co_await window.setBounds(*position, std::nullopt);
  co_await windowSetPreventClose();
}

QCoro::Task<void> AppWindow::showInitFailure() {
  try {
    DesktopWindow& window = DesktopWindow::instance();
    co_await window.ensureInitialized();
    const QSizeF size(680, 580);
    co_await window.setBounds(std::nullopt, size);
    const QList<DesktopDisplay> displays = co_await window.getDisplays();
    const QPointF cursor = co_await window.getCursorPosition();
    co_await window.setBounds(centredWindowPosition(size, displays, cursor, currentScale()), std::nullopt);
    // Calls the native window directly, past the visibility queue, so isShown does not turn true
    // through this path.
    co_await window.show();
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("show init failure window failed ") + compactError(e), LogLevel::warning);
  }
}

void AppWindow::setTitle(const QString& title) {
  _title = title;
  applyTitle();
}

void AppWindow::setWindow(QWindow* window) {
  // The title belongs to the top-level window the desktop lists, not to an embedded view.
  while (window && window->parent()) window = window->parent();
  _window = window;
  applyTitle();
}

void AppWindow::applyTitle() {
  // Both setters end here, so the title and the window may come in either order. The QPointer
  // turns null when the window is destroyed, and an empty title leaves the window's own in place.
  if (_window && !_title.isEmpty()) _window->setTitle(_title);
}

QCoro::Task<std::optional<WindowProps>> AppWindow::captureNormalGeometry(WindowProps props) {
  const bool maximized = co_await windowIsMaximized();
  const bool fullScreen = co_await windowIsFullScreen();
  const bool minimized = co_await windowIsMinimized();
  // Bounds read in these states are not the normal ones; storing them would bring the window back
  // at the wrong size on the next start.
  if (maximized || fullScreen || minimized) co_return std::nullopt;
  const QRectF bounds = co_await DesktopWindow::instance().getBounds();
  const double width = bounds.width(), height = bounds.height();
  if (!finitePositive(width) || !finitePositive(height)) co_return std::nullopt;
  // Starting from the given props keeps the stored position when only the size can be recorded.
  WindowProps captured = props;
  captured.width = width;
  captured.height = height;
  if (_positioned && std::isfinite(bounds.left()) && std::isfinite(bounds.top())) {
    captured.left = bounds.left();
    captured.top = bounds.top();
    // Stored along with the position so that restoredWindowPosition can convert it if the scale
    // differs next time.
    captured.scale = currentScale();
  }
  co_return captured;
}

// ---------------------------------------------------------------------------------------------
// The listener

std::unique_ptr<tk::StateBase> WindowManager::createState() const { return std::make_unique<WindowManagerState>(); }

void WindowManagerState::initState() {
  listen(appSettingProvider, [this](const std::optional<AppSettingProps>& previous, const AppSettingProps& next) {
    // Other settings arrive through the same provider, so only a changed autoLaunch, or a
    // notification without a previous value, goes on.
    if (previous && previous->autoLaunch == next.autoLaunch) return;
    const bool enabled = next.autoLaunch;
    debouncer().call(FunctionTag::autoLaunch, [this, enabled, token = aliveToken()] {
      // The debounced call can run after the layer is gone, so the token is checked before the
      // ports are touched.
      if (!alive(token) || !ports().updateAutoLaunchStatus) return;
      runLogged(QStringLiteral("Autostart update failed: "), ports().updateAutoLaunchStatus(enabled));
    });
  });
  DesktopWindow::instance().addListener(this);
}

void WindowManagerState::didChangeDependencies() {
  // The window carries the title of the application root this layer sits in.
  const std::optional<QString> title = tavik::ApplicationTitle::of(context());
  // Dependencies can change without a new title; comparing with the last one sent avoids a
  // repeated port call.
  if (!title || title == _title) return;
  _title = title;
  callPort(ports().setWindowTitle, *title);
}

void WindowManagerState::dispose() {
  // The timer and the listener are both released before the base class disposes, so neither
  // reaches a state that is already torn down.
  cancelCapture();
  DesktopWindow::instance().removeListener(this);
  ManagerState::dispose();
}

void WindowManagerState::onWindowClose() { callPort(ports().handleClose); }
void WindowManagerState::onWindowShouldTerminate() { callPort(ports().handleExit); }

void WindowManagerState::onWindowMinimize() {
  cancelCapture();
  callPort(ports().savePreferencesDebounce);
}

void WindowManagerState::onWindowMaximize() {
  cancelCapture();
  callPort(ports().setRoundedCorners, false);
}

void WindowManagerState::onWindowUnmaximize() {
  callPort(ports().setRoundedCorners, true);
  scheduleCapture();
}

void WindowManagerState::onWindowRestore() { scheduleCapture(); }
void WindowManagerState::onWindowEnterFullScreen() { cancelCapture(); }
void WindowManagerState::onWindowActivate() { runShowWindow(container().read(managerPortsProvider)); }
void WindowManagerState::onWindowScreensSeen() { container().notifier(screensSeenProvider).setValue(true); }
void WindowManagerState::onWindowScreensUnseen() { container().notifier(screensSeenProvider).setValue(false); }

void WindowManagerState::scheduleCapture() {
  // Cancelling the timer does not stop a capture already awaiting its port, so the number marks
  // that one as stale. If capture 5 is waiting and a maximize raises the counter to 6, the result
  // of 5 is dropped.
  const qint64 generation = ++_captureGeneration;
  _captureTimer.cancel();
  _captureTimer = appClock().startTimer(kCaptureDelay, [this, generation, token = aliveToken()] {
    if (alive(token)) capture(generation);
  });
}

void WindowManagerState::cancelCapture() {
  ++_captureGeneration;
  _captureTimer.cancel();
}

QCoro::Task<void> WindowManagerState::capture(qint64 generation) {
  auto port = ports().captureNormalGeometry;
  if (!port) co_return;
  const tavik::ViewGuard::Token token = aliveToken();
  const WindowProps stored = container().read(windowSettingProvider);
  std::optional<WindowProps> captured;
  std::exception_ptr failure;
  auto capturing = port(stored);
  try {
    captured = co_await std::move(capturing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    commonPrint().log(QStringLiteral("Window geometry capture failed: ") + compactError(failure), LogLevel::warning);
  // The token is tested first because the state may have gone during the await, and its counter
  // must not be read then.
  if (!alive(token) || generation != _captureGeneration || !captured) co_return;
  container().notifier(windowSettingProvider).setValue(*captured);
}

}  // namespace ov

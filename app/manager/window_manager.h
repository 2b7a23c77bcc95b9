#pragma once

// The main window: its set-up at start-up (size and position restored from the settings, the
// minimum size, the close button turned into the close signal), its visibility through one
// serial queue (a hidden window also leaves the taskbar), and the capture of its normal
// geometry for the settings. `WindowManager` is the app's window listener: close, terminate,
// minimize, maximize, restore and activate become the system action's and the store's calls,
// and the geometry is captured 120 ms after it settles.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <optional>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/manager/manager_layer.h"
#include "app/models/theme_props.h"
#include "app/orvane_api/window/desktop_window.h"

namespace ov {

inline constexpr QSizeF kDefaultWindowSize{1280, 880};
inline constexpr QSizeF kMinimumWindowSize{380, 400};
inline constexpr double kWindowTitleStripHeight = 32;

// min(1280, 0.9 × width) by min(880, 0.9 × height) of the primary display's work area; the
// default size without a display.
QSizeF defaultWindowSize(const std::optional<DesktopDisplay>& primary);
// Where a stored window goes back to: its origin (scaled from the scale it was stored at to
// `currentScale`) when at least half of its title strip lies on the work areas of `displays`;
// none otherwise (the window is then centred).
std::optional<QPointF> restoredWindowPosition(const WindowProps& props, const QList<DesktopDisplay>& displays,
                                              double currentScale);
// The top left that centres `size` on the display under the cursor, else the primary one.
QPointF centredWindowPosition(QSizeF size, const QList<DesktopDisplay>& displays, QPointF cursor, double currentScale);

// Show, hide and toggle strictly in call order; each caller gets its own operation's result and
// a failed operation does not stop the queue. A hidden window comes back only through the tray
// (or a second start): while no tray icon is shown, a hide minimizes instead and stays on the
// taskbar, and the reason is logged once.
class WindowVisibilityController final {
 public:
  struct Operations {
    std::function<QCoro::Task<void>()> show;
    std::function<QCoro::Task<void>()> hide;
    std::function<QCoro::Task<void>()> focus;
    std::function<QCoro::Task<bool>()> isVisible;
    std::function<QCoro::Task<void>(bool)> setSkipTaskbar;
    // Whether a tray icon is shown now; none: hiding is always allowed.
    std::function<bool()> trayShown;
    std::function<QCoro::Task<void>()> minimize;
  };
  explicit WindowVisibilityController(Operations operations) : _ops(std::move(operations)) {}

  QCoro::Task<void> show();
  QCoro::Task<void> hide();
  QCoro::Task<void> toggle();
  // Whether the app last asked for the window to be shown.
  bool isShown() const { return _shown; }

 private:
  QCoro::Task<void> _show();
  QCoro::Task<void> _hide();
  QCoro::Task<void> _toggle();
  template <class F>
  QCoro::Task<void> enqueue(F operation);

  bool _canHide() const;

  Operations _ops;
  SharedFuture<void> _tail;
  bool _shown = false;
  bool _minimizeLogged = false;
};

// The process's main window (`appWindow()`).
class AppWindow final {
 public:
  // Size, minimum size, position and the close button; failures reach the caller.
  QCoro::Task<void> init(WindowProps props);
  // The window for the init-error app: 680 by 580, centred, shown; closing it ends the program.
  // A failure is logged as "show init failure window failed ".
  QCoro::Task<void> showInitFailure();
  QCoro::Task<void> show() { return visibility().show(); }
  QCoro::Task<void> hide() { return visibility().hide(); }
  QCoro::Task<void> toggle() { return visibility().toggle(); }
  // The window's normal geometry, or none while it is maximized, full screen or minimized.
  QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props);
  bool isShown() { return visibility().isShown(); }
  // The title the desktop shows for the window (task switcher, window list). Kept until a
  // window is given, and set on each window given later.
  void setTitle(const QString& title);
  // The program's top-level window (the runner's host), or none.
  void setWindow(QWindow* window);
  const QString& title() const { return _title; }

 private:
  WindowVisibilityController& visibility();
  void applyTitle();
  QPointer<QWindow> _window;
  QString _title;
  std::optional<WindowVisibilityController> _visibility;
  bool _positioned = false;
};

AppWindow& appWindow();

class WindowManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class WindowManagerState final : public ManagerState, public WindowListener {
 public:
  static constexpr std::chrono::milliseconds kCaptureDelay{120};

  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;

  void onWindowClose() override;
  void onWindowShouldTerminate() override;
  void onWindowMinimize() override;
  void onWindowMaximize() override;
  void onWindowUnmaximize() override;
  void onWindowRestore() override;
  void onWindowEnterFullScreen() override;
  void onWindowActivate() override;
  void onWindowScreensSeen() override;
  void onWindowScreensUnseen() override;

 private:
  void scheduleCapture();
  void cancelCapture();
  QCoro::Task<void> capture(qint64 generation);

  TimerHandle _captureTimer;
  qint64 _captureGeneration = 0;
  std::optional<QString> _title;
};

}  // namespace ov

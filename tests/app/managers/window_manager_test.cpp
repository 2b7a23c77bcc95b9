#include "app/manager/window_manager.h"

#include "app/common/function.h"
#include "app/common/future.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "tests/app/managers/manager_fixture.h"
#include "tests/app/providers/log_capture.h"

namespace ov::testing {
namespace {

DesktopDisplay display(QRectF workArea, double scale = 1, bool primary = false) {
  return DesktopDisplay{workArea, workArea, scale, primary};
}

WindowProps stored(double left, double top, double width = 800, std::optional<double> scale = std::nullopt) {
  WindowProps p;
  p.width = width;
  p.height = 600;
  p.left = left;
  p.top = top;
  p.scale = scale;
  return p;
}

TEST(WindowGeometry, TheDefaultSizeIsNineTenthsOfTheWorkAreaAtMost1280By880) {
  struct Case {
    std::optional<DesktopDisplay> primary;
    QSizeF size;
  };
  for (const Case& c : {Case{display(QRectF(0, 0, 1366, 728)), QSizeF(1229.4, 655.2)},
                        Case{display(QRectF(0, 0, 2560, 1400)), QSizeF(1280, 880)}, Case{std::nullopt, QSizeF(1280, 880)}}) {
    const QSizeF size = defaultWindowSize(c.primary);
    EXPECT_NEAR(size.width(), c.size.width(), 1e-9);
    EXPECT_NEAR(size.height(), c.size.height(), 1e-9);
  }
}

TEST(WindowGeometry, AStoredPositionIsRestoredWhileHalfItsTitleStripIsOnADisplay) {
  const QList<DesktopDisplay> one{display(QRectF(0, 0, 1920, 1040))};
  struct Case {
    const char* name;
    WindowProps props;
    QList<DesktopDisplay> displays;
    double scale;
    std::optional<QPointF> position;
  };
  const QList<Case> cases{
      {"fully on", stored(100, 50), one, 1, QPointF(100, 50)},
      {"exactly half off to the right", stored(1520, 50), one, 1, QPointF(1520, 50)},
      {"more than half off", stored(1521, 50), one, 1, std::nullopt},
      {"strip below the work area", stored(100, 1020), one, 1, std::nullopt},
      {"across two displays", stored(1700, 50),
       {display(QRectF(0, 0, 1920, 1040)), display(QRectF(1920, 0, 1280, 1040))}, 1, QPointF(1700, 50)},
      {"taken at 1.5, restored at 1.0", stored(100, 40, 800, 1.5), one, 1, QPointF(150, 60)},
      {"no display", stored(100, 50), {}, 1, std::nullopt},
      {"no stored top", WindowProps{800, 600, std::nullopt, 100.0, std::nullopt}, one, 1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(restoredWindowPosition(c.props, c.displays, c.scale), c.position) << c.name;
}

TEST(WindowGeometry, CentringUsesTheDisplayUnderTheCursorElseThePrimaryOne) {
  const QList<DesktopDisplay> displays{display(QRectF(0, 0, 1000, 800), 1, true), display(QRectF(1000, 0, 2000, 1000), 2)};
  // Under the cursor on the second display (scale 2 against 1): the size counts twice.
  EXPECT_EQ(centredWindowPosition(QSizeF(400, 300), displays, QPointF(1500, 10), 1), QPointF(1600, 200));
  // The right edge belongs to the next display; off every display the primary one is used.
  EXPECT_EQ(centredWindowPosition(QSizeF(400, 300), displays, QPointF(5000, 5000), 1), QPointF(300, 250));
  EXPECT_EQ(centredWindowPosition(QSizeF(400, 300), {}, QPointF(1, 1), 1), QPointF(0, 0));
}

// The window's native operations as fakes: each is recorded and may be held by a gate.
struct FakeWindow {
  QList<QString> calls;
  bool visible = false;
  bool skipTaskbar = false;
  bool minimized = false;
  bool failShow = false;
  std::optional<bool> trayShown;  // none: the controller is not told about a tray
  QList<Completer<void>> gates;

  QCoro::Task<void> step(QString name) {
    calls.append(name);
    Completer<void> gate;
    gates.append(gate);
    const SharedFuture<void> opened = gate.future();
    co_await opened;
  }
  WindowVisibilityController::Operations operations() {
    return {[this]() -> QCoro::Task<void> {
              co_await step(QStringLiteral("show"));
              if (failShow) throw std::runtime_error("no display");
              visible = true;
            },
            [this]() -> QCoro::Task<void> {
              co_await step(QStringLiteral("hide"));
              visible = false;
            },
            [this]() -> QCoro::Task<void> {
              calls.append(QStringLiteral("focus"));
              co_return;
            },
            [this]() -> QCoro::Task<bool> { co_return visible; },
            [this](bool skip) -> QCoro::Task<void> {
              skipTaskbar = skip;
              co_return;
            },
            trayShown ? std::function<bool()>([this] { return *trayShown; }) : std::function<bool()>(),
            [this]() -> QCoro::Task<void> {
              co_await step(QStringLiteral("minimize"));
              minimized = true;
            }};
  }
  // Lets every held operation go on, oldest first, until none is held.
  void release() {
    while (!gates.isEmpty()) gates.takeFirst().complete();
  }
};

TEST(WindowVisibility, ShowThenHideEndsHiddenAndOffTheTaskbarWhateverTheTiming) {
  FakeWindow window;
  WindowVisibilityController controller(window.operations());
  const SharedFuture<void> shown = share(controller.show());
  const SharedFuture<void> hidden = share(controller.hide());
  // The hide waits for the show.
  EXPECT_EQ(window.calls, QList<QString>{"show"});
  window.release();
  EXPECT_TRUE(shown.isReady() && hidden.isReady());
  EXPECT_EQ(window.calls, (QList<QString>{"show", "focus", "hide"}));
  EXPECT_FALSE(window.visible);
  EXPECT_TRUE(window.skipTaskbar);
  EXPECT_FALSE(controller.isShown());
}

TEST(WindowVisibility, AFailedShowRestoresTheShownFlagFailsItsCallerAndTheQueueGoesOn) {
  FakeWindow window;
  window.failShow = true;
  WindowVisibilityController controller(window.operations());
  const SharedFuture<void> shown = share(controller.show());
  EXPECT_TRUE(controller.isShown());
  const SharedFuture<void> toggled = share(controller.toggle());
  window.release();
  ASSERT_TRUE(shown.isReady());
  EXPECT_TRUE(shown.hasError());
  // The toggle saw a window that is not visible and showed it (failing again: still not shown).
  EXPECT_EQ(window.calls.count(QStringLiteral("show")), 2);
  EXPECT_FALSE(controller.isShown());
  window.failShow = false;
  const SharedFuture<void> again = share(controller.toggle());
  window.release();
  EXPECT_TRUE(again.isReady());
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(window.skipTaskbar);
}

TEST(WindowVisibility, WithoutATrayIconAHideMinimizesOnTheTaskbarAndLogsWhyOnce) {
  struct Case {
    const char* name;
    std::optional<bool> trayShown;
    QList<QString> calls;
    bool visible, minimized, skipTaskbar, logged;
  };
  const QList<Case> cases{
      {"tray icon shown", true, {"show", "focus", "hide", "hide"}, false, false, true, false},
      {"no tray icon", false, {"show", "focus", "minimize", "minimize"}, true, true, false, true},
      {"not asked about a tray", std::nullopt, {"show", "focus", "hide", "hide"}, false, false, true, false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    FakeWindow window;
    window.trayShown = c.trayShown;
    WindowVisibilityController controller(window.operations());
    const SharedFuture<void> shown = share(controller.show());
    const SharedFuture<void> hidden = share(controller.hide());
    const SharedFuture<void> again = share(controller.hide());
    window.release();
    EXPECT_TRUE(shown.isReady() && hidden.isReady() && again.isReady()) << c.name;
    EXPECT_EQ(window.calls, c.calls) << c.name;
    EXPECT_EQ(window.visible, c.visible) << c.name;
    EXPECT_EQ(window.minimized, c.minimized) << c.name;
    EXPECT_EQ(window.skipTaskbar, c.skipTaskbar) << c.name;
    EXPECT_FALSE(controller.isShown()) << c.name;
    EXPECT_EQ(log.lines.count(), c.logged ? 1 : 0) << c.name;
    if (c.logged) {
      EXPECT_TRUE(log.contains(QStringLiteral("No tray icon is shown"))) << c.name;
    }
  }
}

TEST(WindowVisibility, WithoutATrayIconTheToggleBringsAMinimizedWindowBack) {
  FakeWindow window;
  window.trayShown = false;
  WindowVisibilityController controller(window.operations());
  const SharedFuture<void> shown = share(controller.show());
  const SharedFuture<void> first = share(controller.toggle());
  const SharedFuture<void> second = share(controller.toggle());
  window.release();
  EXPECT_TRUE(shown.isReady() && first.isReady() && second.isReady());
  // The minimized window is still visible to the desktop: the second toggle shows it.
  EXPECT_EQ(window.calls, (QList<QString>{"show", "focus", "minimize", "show", "focus"}));
  EXPECT_TRUE(controller.isShown());
  // A tray icon shown later makes the toggle hide again.
  window.trayShown = true;
  const SharedFuture<void> third = share(controller.toggle());
  window.release();
  EXPECT_TRUE(third.isReady());
  EXPECT_EQ(window.calls.last(), QStringLiteral("hide"));
  EXPECT_TRUE(window.skipTaskbar);
}

class WindowManagerTest : public ManagerFixture {
 protected:
  WindowManagerTest() {
    auto record = [this](const char* name) { return [this, name] { calls.append(QString::fromLatin1(name)); }; };
    ports->handleClose = record("handleClose");
    ports->handleExit = record("handleExit");
    ports->setRoundedCorners = [this](bool rounded) { calls.append(rounded ? "rounded" : "square"); };
    ports->captureNormalGeometry = [this](WindowProps props) -> QCoro::Task<std::optional<WindowProps>> {
      calls.append(QStringLiteral("capture"));
      if (captureFails) throw std::runtime_error("no window");
      props.width = 1000;
      props.height = 700;
      co_return props;
    };
  }
  void mount() { tester.pumpWidget(tk::make<WindowManager>(tk::make<tk::SizedBox>(0.0, 0.0))); }
  void signal(WindowEvent e) { DesktopWindow::instance().dispatch(e); }
  double storedWidth() { return container().read(windowSettingProvider).width; }

  bool captureFails = false;
};

TEST_F(WindowManagerTest, WindowSignalsBecomeTheSystemActionsAndTheScreensFlag) {
  mount();
  signal(WindowEvent::close);
  signal(WindowEvent::shouldTerminate);
  signal(WindowEvent::minimize);
  EXPECT_EQ(calls, (QList<QString>{"handleClose", "handleExit", "savePreferencesDebounce"}));
  signal(WindowEvent::screensUnseen);
  EXPECT_FALSE(container().read(screensSeenProvider));
  signal(WindowEvent::screensSeen);
  EXPECT_TRUE(container().read(screensSeenProvider));
  // Disposed: the layer hears nothing more.
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  calls.clear();
  signal(WindowEvent::close);
  EXPECT_TRUE(calls.isEmpty());
}

// The window takes the title of the application root the layer sits in: once per title, and
// nothing without a root.
TEST_F(WindowManagerTest, TheWindowTakesTheTitleOfTheRootItSitsIn) {
  QStringList titles;
  ports->setWindowTitle = [&titles](const QString& title) { titles.append(title); };
  auto titled = [](const char* title) {
    return tk::make<tavik::ApplicationTitle>(QString::fromLatin1(title), tk::make<WindowManager>(tk::make<tk::SizedBox>(0.0, 0.0)));
  };
  mount();
  EXPECT_TRUE(titles.isEmpty());
  tester.pumpWidget(titled("Ostrel Veltra"));
  tester.pumpWidget(titled("Ostrel Veltra"));
  EXPECT_EQ(titles, QStringList{"Ostrel Veltra"});
  tester.pumpWidget(titled("Renamed"));
  EXPECT_EQ(titles, (QStringList{"Ostrel Veltra", "Renamed"}));
}

TEST_F(WindowManagerTest, TheAutostartEntryFollowsTheSettingOnceItSettles) {
  QList<bool> entries;
  ports->updateAutoLaunchStatus = [&entries](bool enabled) -> QCoro::Task<void> {
    entries.append(enabled);
    co_return;
  };
  mount();
  auto setAutoLaunch = [this](bool on) {
    container().notifier(appSettingProvider).update([on](AppSettingProps p) {
      p.autoLaunch = on;
      return p;
    });
  };
  setAutoLaunch(true);
  setAutoLaunch(false);
  setAutoLaunch(true);
  clock.advance(std::chrono::milliseconds(600));
  EXPECT_EQ(entries, QList<bool>{true});
  // Another setting changing leaves the entry alone.
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    p.openLogs = !p.openLogs;
    return p;
  });
  clock.advance(std::chrono::milliseconds(600));
  EXPECT_EQ(entries, QList<bool>{true});
}

TEST_F(WindowManagerTest, TheNormalGeometryIsStored120MsAfterItSettles) {
  mount();
  signal(WindowEvent::maximize);
  signal(WindowEvent::unmaximize);
  clock.advance(std::chrono::milliseconds(119));
  EXPECT_EQ(storedWidth(), 0);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(storedWidth(), 1000);
  EXPECT_EQ(calls, (QList<QString>{"square", "rounded", "capture"}));
}

TEST_F(WindowManagerTest, AMinimizeMaximizeOrFullScreenWithin120MsCancelsTheCapture) {
  for (WindowEvent cancel : {WindowEvent::minimize, WindowEvent::maximize, WindowEvent::enterFullScreen}) {
    mount();
    signal(WindowEvent::restore);
    clock.advance(std::chrono::milliseconds(60));
    signal(cancel);
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(calls.contains(QStringLiteral("capture"))) << int(cancel);
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
  EXPECT_EQ(storedWidth(), 0);
}

TEST_F(WindowManagerTest, AFailedCaptureOrADisposedLayerStoresNothing) {
  mount();
  captureFails = true;
  signal(WindowEvent::restore);
  clock.advance(std::chrono::milliseconds(120));
  EXPECT_EQ(calls, QList<QString>{"capture"});
  captureFails = false;
  signal(WindowEvent::restore);
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  clock.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(calls, QList<QString>{"capture"});
  EXPECT_EQ(storedWidth(), 0);
}

}  // namespace
}  // namespace ov::testing

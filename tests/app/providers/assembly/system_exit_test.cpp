// The system action: closing to the tray, the ordered exit with each step failing or hanging in
// turn, and the small toggles. The desktop is a recording fake on the fake clock.

#include "app/providers/actions/system.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/common/exception.h"
#include "app/orvane_api/api/system.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/providers/log_capture.h"

namespace ov {
namespace {

using testing::LogCapture;
using testing::Outcome;
using testing::watch;

class RecordingStore final : public SettingsStore {
 public:
  QCoro::Task<void> saveConfig(const Config& config) override {
    // Recorded before the throw, so a failing save counts as an attempt in saved too.
    saved.append(config);
    if (fail) throw MessageException(QStringLiteral("disk full"));
    co_return;
  }
  QList<Config> saved;
  bool fail = false;
};

// save has no desktop port: the fake step is not called with it, and a failing save is switched on
// through RecordingStore::fail. none matches no step.
enum class Step { none, save, hide, tray, systemProxy, window, core };

// A desktop step that records its call, and fails or never ends when told to.
struct FakeDesktop {
  QList<QString> calls;
  Step failing = Step::none;
  Step hanging = Step::none;
  Completer<void> never;  // what a hanging step waits for

  // The call is noted first, so steps that hang or break appear in calls as well. The name is
  // taken by value because the coroutine may still be suspended when the caller's string is gone.
  QCoro::Task<void> step(Step which, QString name) {
    calls.append(name);
    if (hanging == which) {
      const SharedFuture<void> forever = never.future();
      co_await forever;
    }
    if (failing == which) throw MessageException(name + QStringLiteral(" broke"));
  }
};

// The ports are shared with the container through one pointer, so a test can replace a single port
// after SetUp and the action uses the new one. The order of the steps shows in desktop.calls and
// the way the process ends in exitCodes.
class SystemExit : public ::testing::Test {
 protected:
  // Also called again by table tests: a fresh action, desktop and store for each case.
  void SetUp() override {
    // Subscriptions go before the container they were made from, and the old container goes before
    // its store and ports are replaced.
    keep.clear();
    container.reset();
    desktop.calls.clear();
    desktop.failing = desktop.hanging = Step::none;
    exitCodes.clear();
    store = std::make_shared<RecordingStore>();
    ports = std::make_shared<SystemPorts>();
    ports->settingsStore = store;
    ports->hideWindow = [this]() { return desktop.step(Step::hide, QStringLiteral("hide")); };
    ports->closeWindow = [this]() { return desktop.step(Step::window, QStringLiteral("close window")); };
    ports->shutdownTray = [this]() { return desktop.step(Step::tray, QStringLiteral("tray")); };
    ports->closeSystemProxy = [this]() { return desktop.step(Step::systemProxy, QStringLiteral("system proxy")); };
    ports->closeCore = [this]() { return desktop.step(Step::core, QStringLiteral("close core")); };
    ports->exitProcess = [this](int code) { exitCodes.append(code); };
    ports->setClipboardText = [this](QString text) { clipboard = text; };
    ports->localIpAddress = []() -> QCoro::Task<QString> { co_return QStringLiteral("192.168.1.7"); };
    container = std::make_unique<ProviderContainer>(QList<StateOverride>{systemPortsProvider.overrideWithValue(ports)});
    keep.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
  }

  SystemAction& action() { return *container->read(systemActionProvider); }

  void setMinimizeOnExit(bool on) {
    container->notifier(appSettingProvider).update([on](AppSettingProps s) {
      s.minimizeOnExit = on;
      return s;
    });
  }

  // Alternates between the event loop and the clock's queue, since work done in one may post to
  // the other. It does not move the fake time, which the checks at exactly 2999 ms and 3000 ms
  // rely on.
  void settle() {
    for (int i = 0; i < 50; ++i) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }

  FakeClock clock;
  ScopedAppClock clockScope{clock};
  FakeDesktop desktop;
  std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
  std::shared_ptr<SystemPorts> ports;
  std::unique_ptr<ProviderContainer> container;
  std::vector<ProviderSubscription> keep;
  QList<int> exitCodes;
  QString clipboard;
};

// Leaving needs both: the caller allows the exit and minimizing is off. With minimizing on, or
// with allowExit false, the window is hidden. The settings are saved once either way.
TEST_F(SystemExit, ClosingHidesToTheTrayWhenAskedOrSetAndExitsOtherwise) {
  struct Case {
    bool minimizeOnExit;
    bool allowExit;
    bool exits;
  };
  for (const Case c : {Case{true, true, false}, Case{false, false, false}, Case{false, true, true}}) {
    // A second exit on the same action would join the first, so a round needs a fresh one.
    SetUp();
    setMinimizeOnExit(c.minimizeOnExit);
    // Declared before the task that fills it, so that it outlives the task.
    Outcome<void> closed;
    auto closing = watch(action().handleClose(c.allowExit), &closed);
    settle();
    ASSERT_TRUE(closed.done);
    EXPECT_EQ(store->saved.size(), 1);
    EXPECT_EQ(exitCodes, c.exits ? QList<int>{0} : QList<int>{});
    EXPECT_EQ(desktop.calls.contains(QStringLiteral("hide")), !c.exits);
    EXPECT_EQ(desktop.calls.contains(QStringLiteral("close core")), c.exits);
  }
}

TEST_F(SystemExit, EachFailingStepIsLoggedTheRestStillRunAndTheExitCodeIsOne) {
  // Compared as a whole list, so this order is part of the check: the tray goes first and the core
  // last.
  const QList<QString> allSteps{QStringLiteral("tray"), QStringLiteral("system proxy"),
                                QStringLiteral("close window"), QStringLiteral("close core")};
  struct Case {
    Step failing;
    QString logged;
  };
  // The step that runs the system-proxy port is logged under the name cleanup, not under the
  // port's name.
  for (const Case& c : {Case{Step::none, QString()}, Case{Step::save, QStringLiteral("Preferences save failed")},
                        Case{Step::tray, QStringLiteral("Tray shutdown failed")},
                        Case{Step::systemProxy, QStringLiteral("Exit step \"cleanup\" failed")},
                        Case{Step::window, QStringLiteral("Exit step \"close window\" failed")},
                        Case{Step::core, QStringLiteral("Exit step \"close core\" failed")}}) {
    SetUp();
    LogCapture log;
    desktop.failing = c.failing;
    store->fail = c.failing == Step::save;
    Outcome<void> exited;
    auto exiting = watch(action().handleExit(), &exited);
    settle();
    ASSERT_TRUE(exited.done);
    EXPECT_EQ(desktop.calls, allSteps);
    EXPECT_EQ(store->saved.size(), 1);
    // Saving and the tray are the step's own business: logged, not a failed exit.
    const bool failedExit = c.failing == Step::systemProxy || c.failing == Step::window || c.failing == Step::core;
    // With window failing, for example, the core is still closed, the code is 1 and the error
    // reaches the caller. With tray failing the code is 0 and handleExit ends without an error.
    EXPECT_EQ(exitCodes, QList<int>{failedExit ? 1 : 0}) << c.logged.toStdString();
    EXPECT_EQ(bool(exited.error), failedExit);
    if (!c.logged.isEmpty()) {
      EXPECT_TRUE(log.contains(c.logged)) << c.logged.toStdString();
    }
    if (c.failing != Step::core) {
      EXPECT_TRUE(log.contains(QStringLiteral("exit")));
    }
  }
}

// Two limits act together: a watchdog of 3000 ms over the exit, and a separate bound on clearing
// the system proxy. The first part shows the watchdog alone, the second the clear outlasting it.
TEST_F(SystemExit, AHangingStepIsCutShortByTheWatchdogButTheProxyClearIsBoundedOnItsOwn) {
  // The core never closes: the process ends 3 s after the exit began, with code 1.
  {
    LogCapture log;
    desktop.hanging = Step::core;
    Outcome<void> exited;
    auto exiting = watch(action().handleExit(), &exited);
    settle();
    EXPECT_TRUE(exitCodes.isEmpty());
    clock.advance(std::chrono::milliseconds(2999));
    settle();
    EXPECT_TRUE(exitCodes.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(exitCodes, QList<int>{1});
    EXPECT_TRUE(log.contains(QStringLiteral("Exit step \"close core\" did not end within 3000 ms")));
  }
  // The system-proxy clear hangs while the tray took long: the watchdog waits for the clear's
  // own bound instead of cutting it short, and later steps still run.
  SetUp();
  desktop.hanging = Step::systemProxy;
  Completer<void> slowTray;
  // This replacement does not record itself in desktop.calls. It captures slowTray by reference,
  // which outlives the exit that waits on it.
  ports->shutdownTray = [&]() -> QCoro::Task<void> {
    const SharedFuture<void> done = slowTray.future();
    co_await done;
  };
  Outcome<void> exited;
  auto exiting = watch(action().handleExit(), &exited);
  settle();
  clock.advance(std::chrono::milliseconds(2500));
  slowTray.complete();  // the clear starts 2.5 s into the exit
  settle();
  clock.advance(std::chrono::milliseconds(600));  // the watchdog fires at 3 s
  settle();
  EXPECT_TRUE(exitCodes.isEmpty());
  // 600 ms of the clear have passed, so this step brings it to 600 + bound - 601, which is 1 ms
  // short of its bound.
  clock.advance(SystemAction::kSystemProxyClearBound - std::chrono::milliseconds(601));
  settle();
  EXPECT_TRUE(exitCodes.isEmpty());
  clock.advance(std::chrono::milliseconds(1));  // the clear's bound ends
  settle();
  // A clear that uses up its bound makes the exit code 1, yet the core is closed after it.
  EXPECT_EQ(exitCodes, QList<int>{1});
  EXPECT_TRUE(desktop.calls.contains(QStringLiteral("close core")));
}

// The clear takes 4 s, longer than the watchdog but within its own bound. A core that hangs
// afterwards is given 3000 ms counted from the end of the clear, so the exit ends at 4000 + 3000 =
// 7000 ms.
TEST_F(SystemExit, AClearSlowerThanTheWatchdogIsNoFailureAndTheStepsAfterItGetAFullTimeOut) {
  struct Case {
    const char* name;
    bool coreHangs;
    QList<int> codes;  // after the clear ends 4 s in, and 3 s after that
  };
  for (const Case& c : {Case{"every step ends", false, {0}}, Case{"the core hangs", true, {1}}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    LogCapture log;
    if (c.coreHangs) desktop.hanging = Step::core;
    Completer<void> clear;
    // Set inside the loop because SetUp builds new ports for a round.
    ports->closeSystemProxy = [&]() -> QCoro::Task<void> {
      const SharedFuture<void> done = clear.future();
      co_await done;
    };
    Outcome<void> exited;
    auto exiting = watch(action().handleExit(), &exited);
    settle();
    clock.advance(std::chrono::milliseconds(4000));  // the watchdog fired at 3 s
    settle();
    EXPECT_TRUE(exitCodes.isEmpty());
    clear.complete();
    settle();
    EXPECT_TRUE(desktop.calls.contains(QStringLiteral("close core")));
    if (!c.coreHangs) {
      EXPECT_EQ(exitCodes, c.codes);
      // The watchdog going off during the clear must leave no time-out line, since no step overran
      // its limit.
      EXPECT_FALSE(log.contains(QStringLiteral("did not end within")));
      continue;
    }
    clock.advance(std::chrono::milliseconds(2999));
    settle();
    EXPECT_TRUE(exitCodes.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(exitCodes, c.codes);
    EXPECT_TRUE(log.contains(QStringLiteral("Exit step \"close core\" did not end within 3000 ms")));
  }
}

// The second request joins the running exit and its true is ignored. Both callers see their task
// end, while the core is closed once and one exit code is given.
TEST_F(SystemExit, ExitAskedTwiceRunsOneSequenceAndAClearedAppSavesNothing) {
  Outcome<void> first, second;
  auto a = watch(action().handleExit(false), &first);
  auto b = watch(action().handleExit(true), &second);
  settle();
  EXPECT_TRUE(first.done && second.done);
  EXPECT_EQ(desktop.calls.count(QStringLiteral("close core")), 1);
  EXPECT_EQ(exitCodes, QList<int>{0});
  EXPECT_TRUE(store->saved.isEmpty());  // the first request said not to save
}

TEST_F(SystemExit, TogglesFlipOneSettingAndTheProxyCommandIsTheShellForm) {
  const bool proxy = container->read(networkSettingProvider).systemProxy;
  action().updateSystemProxy();
  EXPECT_EQ(container->read(networkSettingProvider).systemProxy, !proxy);
  const PatchClashConfig before = container->read(patchClashConfigProvider);
  action().updateTun();
  PatchClashConfig after = container->read(patchClashConfigProvider);
  EXPECT_EQ(after.tun.enable, !before.tun.enable);
  // Putting the one toggled field back makes the two equal again, which shows that nothing else
  // was changed.
  after.tun.enable = before.tun.enable;
  EXPECT_EQ(after, before);
  action().updateAutoLaunch();
  EXPECT_TRUE(container->read(appSettingProvider).autoLaunch);

  container->notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
    p.mixedPort = 7899;
    return p;
  });
  action().copyProxyEnv();
  EXPECT_EQ(clipboard, QStringLiteral("export all_proxy=http://127.0.0.1:7899 http_proxy=http://127.0.0.1:7899 "
                                      "https_proxy=http://127.0.0.1:7899"));
  EXPECT_EQ(clipboard, proxyEnvCommand(7899));
}

// No settle comes between the call and the first check, so the old address must be cleared before
// updateLocalIp first gives up control. The new address shows at 300 ms, not at 299.
TEST_F(SystemExit, TheLocalAddressReadsNoneForAMomentThenTheNewOne) {
  keep.push_back(container->listen(localIpProvider, [](const auto&, const auto&) {}));
  container->notifier(localIpProvider).setValue(QStringLiteral("10.0.0.1"));
  Outcome<void> done;
  auto updating = watch(action().updateLocalIp(), &done);
  EXPECT_FALSE(container->read(localIpProvider));
  clock.advance(std::chrono::milliseconds(299));
  settle();
  EXPECT_FALSE(container->read(localIpProvider));
  clock.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_EQ(container->read(localIpProvider), std::optional<QString>(QStringLiteral("192.168.1.7")));
}

TEST_F(SystemExit, AnEmptyTrafficHistoryUpdatesTheTrayWithAZeroSample) {
  // An optional tells a call with a zero sample from no call at all.
  std::optional<Traffic> sent;
  ports->updateTray = [&](Traffic latest, TrayState) -> QCoro::Task<void> {
    sent = latest;
    co_return;
  };
  Outcome<void> done;
  auto updating = watch(action().updateTray(), &done);
  settle();
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, Traffic{});
}

}  // namespace
}  // namespace ov

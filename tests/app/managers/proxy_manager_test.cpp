/*
 * Feeds ProxyState values to a SystemProxyQueue and compares the texts its set and clear
 * operations leave in a fake desktop. Most tests drive the queue directly and use the fake's gate
 * to hold one operation while further changes or a close line up behind it. The last one mounts
 * ProxyManager, whose port records each state before handing it to the same kind of queue. No
 * event loop is run for the queue: its continuations run inside the completion of the gate, so
 * results are checked right after it.
 */
#include "app/manager/proxy_manager.h"

#include "app/common/future.h"
#include "app/common/print.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/managers/manager_fixture.h"
#include "tests/app/providers/log_capture.h"

namespace ov::testing {
namespace {

// The desktop's proxy as fake operations: each call is recorded; `gate` (when set) holds the
// next operation until it is completed; `refuse` makes operations report failure.
struct FakeDesktopProxy {
  // Written as an operation starts, before it waits at the gate, so a held operation already shows
  // here.
  QList<QString> calls;
  bool refuse = false;
  std::optional<Completer<void>> gate;

  // Both operations capture this object's address: the fake must stay in place and outlive the
  // queue that holds them.
  SystemProxyQueue::Operations operations() {
    return {[this](quint32 port, QList<QString>, std::optional<QString>) -> QCoro::Task<bool> {
              calls.append(QStringLiteral("set ") + QString::number(port));
              // Kept in a local, so the operation goes on waiting for the gate it started with
              // after a test takes that gate out. Without a gate the future is invalid and the
              // operation ends without suspending.
              const SharedFuture<void> opened = gate ? gate->future() : SharedFuture<void>();
              if (opened.isValid()) co_await opened;
              // Read after the wait: the value at the moment of release decides the answer, not
              // the value at the call.
              co_return !refuse;
            },
            [this]() -> QCoro::Task<bool> {
              calls.append(QStringLiteral("clear"));
              const SharedFuture<void> opened = gate ? gate->future() : SharedFuture<void>();
              if (opened.isValid()) co_await opened;
              co_return !refuse;
            }};
  }
};

// The default port is the one in the expected "set 7890" texts; fields not given here keep their
// own defaults.
ProxyState state(bool isStart, bool systemProxy, qint64 port = 7890) {
  ProxyState s;
  s.isStart = isStart;
  s.systemProxy = systemProxy;
  s.port = port;
  return s;
}

// Runs `task` to its end and answers its failure's text ("" when it succeeded).
QString outcome(QCoro::Task<void> task) {
  // Shared with the coroutine below, which may still be suspended when this function returns and
  // would then write to it later.
  auto text = std::make_shared<QString>(QStringLiteral("pending"));
  // The lambda captures nothing and takes what it needs as parameters: those live in the
  // coroutine's frame, while captures would go with the temporary lambda.
  [](QCoro::Task<void> task, std::shared_ptr<QString> text) -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    *text = failure ? compactError(failure) : QString();
  }(std::move(task), text);
  // Read at once, without waiting. A task still held answers "pending", so a comparison with the
  // empty text proves both that it ended and that it did not fail.
  return *text;
}

// Each case is a sequence of states and the operations it may cause. In "on, then started" the
// first state is not running and causes nothing; the second has both flags on and gives "set
// 7890". Stopping again after a clear adds no second clear, as nothing is set any more.
TEST(SystemProxyQueue, SetsOnlyWhileRunningWithTheSettingOnAndClearsOnlyWhatItSet) {
  struct Case {
    const char* name;
    QList<ProxyState> states;
    QList<QString> calls;
  };
  const QList<Case> cases{
      {"setting on while stopped", {state(false, true)}, {}},
      {"running with the setting off", {state(true, false)}, {}},
      {"on, then started", {state(false, true), state(true, true)}, {"set 7890"}},
      {"set, then stopped", {state(true, true), state(false, true)}, {"set 7890", "clear"}},
      {"set, then the setting off", {state(true, true), state(true, false)}, {"set 7890", "clear"}},
      {"stopped twice after a set clears once", {state(true, true), state(false, true), state(false, false)}, {"set 7890", "clear"}},
      {"a new port is set again", {state(true, true, 7890), state(true, true, 7891)}, {"set 7890", "set 7891"}},
  };
  for (const Case& c : cases) {
    // A new desktop and queue for each case, since the queue remembers whether it has set a proxy.
    FakeDesktopProxy desktop;
    SystemProxyQueue queue(desktop.operations());
    for (const ProxyState& s : c.states) EXPECT_EQ(outcome(queue.apply(s)), QString()) << c.name;
    EXPECT_EQ(desktop.calls, c.calls) << c.name;
  }
}

TEST(SystemProxyQueue, ChangesRunInCallOrderAndAFailedOneDoesNotStopTheQueue) {
  FakeDesktopProxy desktop;
  desktop.gate.emplace();
  SystemProxyQueue queue(desktop.operations());
  desktop.refuse = true;
  const SharedFuture<void> first = share(queue.apply(state(true, true)));
  const SharedFuture<void> second = share(queue.apply(state(false, true)));
  // The second waits for the first, whatever the first's outcome.
  EXPECT_EQ(desktop.calls, QList<QString>{"set 7890"});
  desktop.refuse = false;
  // Taken out before it is completed: the clear starts inside complete() and must find no gate to
  // finish in the same call.
  std::optional<Completer<void>> open = std::exchange(desktop.gate, std::nullopt);
  open->complete();
  EXPECT_TRUE(first.isReady());
  EXPECT_TRUE(second.isReady());
  // A refused set may still have changed the desktop: the next state clears it.
  EXPECT_EQ(desktop.calls, (QList<QString>{"set 7890", "clear"}));
  EXPECT_FALSE(queue.isActive());
}

// The queue counts as active from the attempt to set, not from its success, so a clear follows
// even a refused set. Only a clear that succeeds ends the active state.
TEST(SystemProxyQueue, ARefusalOrAFailingStepIsLoggedNotPassedOnAndTheClearIsTriedAgain) {
  LogCapture log;
  FakeDesktopProxy desktop;
  desktop.refuse = true;
  SystemProxyQueue queue(desktop.operations());
  // The refusal is logged by the queue; the caller's task ends normally.
  EXPECT_EQ(outcome(queue.apply(state(true, true))), QString());
  EXPECT_TRUE(queue.isActive());
  // A refused clear leaves the queue active: the exit's clear tries again.
  EXPECT_EQ(outcome(queue.apply(state(false, true))), QString());
  EXPECT_TRUE(queue.isActive());
  // Lines of the app log begin "[APP] ".
  EXPECT_EQ(log.lines, (QList<QString>{"[APP] update system proxy failed", "[APP] update system proxy failed"}));
  desktop.refuse = false;
  EXPECT_TRUE(queue.close().isReady());
  EXPECT_FALSE(queue.close().hasError());
  // One clear refused earlier and one from the first close(); the second close() adds none.
  EXPECT_EQ(desktop.calls, (QList<QString>{"set 7890", "clear", "clear"}));
  EXPECT_FALSE(queue.isActive());

  // A step that throws is logged with its error and the queue goes on.
  log.lines.clear();
  bool throwing = true;
  // The throw happens inside a coroutine, so it reaches the queue through the awaited task and not
  // from the call itself.
  SystemProxyQueue failing({[&](quint32, QList<QString>, std::optional<QString>) -> QCoro::Task<bool> {
                              if (throwing) throw std::runtime_error("no settings tool");
                              co_return true;
                            },
                            []() -> QCoro::Task<bool> { co_return true; }});
  EXPECT_EQ(outcome(failing.apply(state(true, true))), QString());
  // Stops the test here if nothing was logged, as the next lines index the list.
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("[APP] update system proxy failed: "))) << log.lines[0].toStdString();
  EXPECT_TRUE(log.lines[0].contains(QStringLiteral("no settings tool")));
  // Marked active before the call: the exit still clears.
  EXPECT_TRUE(failing.isActive());
  EXPECT_TRUE(failing.close().isReady());
  EXPECT_FALSE(failing.isActive());
}

// The close queues behind the held set, so it is not ready until the gate opens, and then clears
// what that set did. Afterwards a state with port 9999 ends without an error and without a "set
// 9999", and a second close adds no clear.
TEST(SystemProxyQueue, CloseClearsBehindQueuedChangesOnceAndIgnoresLaterOnes) {
  FakeDesktopProxy desktop;
  desktop.gate.emplace();
  SystemProxyQueue queue(desktop.operations());
  const SharedFuture<void> setting = share(queue.apply(state(true, true)));
  const SharedFuture<void> closing = queue.close();
  EXPECT_FALSE(closing.isReady());
  std::optional<Completer<void>> open = std::exchange(desktop.gate, std::nullopt);
  open->complete();
  EXPECT_TRUE(closing.isReady());
  EXPECT_EQ(outcome(queue.apply(state(true, true, 9999))), QString());
  queue.close();
  EXPECT_EQ(desktop.calls, (QList<QString>{"set 7890", "clear"}));
}

// Only the change already running when close() is called reaches the desktop. In "off then on"
// neither the waiting off nor port 7892 runs: the single "clear" after "set 7890" is the close's
// own.
TEST(SystemProxyQueue, ChangesWaitingBehindTheCloseAreDroppedSoTheExitNeverTurnsTheProxyOn) {
  struct Case {
    const char* name;
    QList<ProxyState> waiting;  // queued behind a running change, before the close
    QList<QString> calls;
  };
  const QList<Case> cases{
      {"an on-switch", {state(true, true, 7891)}, {"set 7890", "clear"}},
      {"off then on", {state(false, true), state(true, true, 7892)}, {"set 7890", "clear"}},
  };
  for (const Case& c : cases) {
    FakeDesktopProxy desktop;
    desktop.gate.emplace();
    SystemProxyQueue queue(desktop.operations());
    // Running, held by the desktop.
    const SharedFuture<void> running = share(queue.apply(state(true, true)));
    QList<SharedFuture<void>> waiting;
    for (const ProxyState& s : c.waiting) waiting.append(share(queue.apply(s)));
    const SharedFuture<void> closing = queue.close();
    std::optional<Completer<void>> open = std::exchange(desktop.gate, std::nullopt);
    open->complete();
    EXPECT_TRUE(running.isReady() && closing.isReady()) << c.name;
    // A dropped change still completes, and without an error, so whoever awaits it is not left
    // hanging.
    for (const SharedFuture<void>& w : waiting) EXPECT_TRUE(w.isReady() && !w.hasError()) << c.name;
    EXPECT_EQ(desktop.calls, c.calls) << c.name;
    EXPECT_FALSE(queue.isActive()) << c.name;
  }
}

// The clear depends on an earlier set, so a proxy the user configured outside the program is not
// touched. With nothing to undo, the close is ready at once.
TEST(SystemProxyQueue, CloseWithoutAProxySetLeavesTheDesktopAlone) {
  FakeDesktopProxy desktop;
  SystemProxyQueue queue(desktop.operations());
  queue.apply(state(false, true));
  EXPECT_TRUE(queue.close().isReady());
  EXPECT_TRUE(desktop.calls.isEmpty());
}

// Puts a real queue over the fake desktop behind the manager's port, so a test sees both the
// states handed on and the operations they lead to.
class ProxyManagerTest : public ManagerFixture {
 protected:
  ProxyManagerTest() {
    ports->applySystemProxy = [this](ProxyState s) -> QCoro::Task<void> {
      // Copied into the list before the state is moved into the queue.
      applied.append(s);
      return queue.apply(std::move(s));
    };
  }
  void mount() { tester.pumpWidget(tk::make<ProxyManager>(tk::make<tk::SizedBox>(0.0, 0.0))); }
  void setSystemProxy(bool on) {
    container().notifier(networkSettingProvider).update([on](NetworkProps p) {
      p.systemProxy = on;
      return p;
    });
  }

  FakeDesktopProxy desktop;
  // Declared after the desktop, whose address its operations hold: it is built later and destroyed
  // first.
  SystemProxyQueue queue{desktop.operations()};
  QList<ProxyState> applied;
};

TEST_F(ProxyManagerTest, EveryRealChangeOfTheProxyStateReachesTheQueueFromTheFirst) {
  // Fixes the setting before the mount, so the first state handed on is known and switching it on
  // later is a real change.
  setSystemProxy(false);
  mount();
  ASSERT_EQ(applied.size(), 1);
  EXPECT_FALSE(applied[0].isStart);
  // Turned on while stopped: the state changes, nothing is set.
  setSystemProxy(true);
  ASSERT_EQ(applied.size(), 2);
  EXPECT_TRUE(applied[1].systemProxy);
  EXPECT_TRUE(desktop.calls.isEmpty());
  // Started: set on the mixed port.
  container().notifier(runTimeProvider).setValue(0);
  // A run time of 0 already counts as running.
  ASSERT_EQ(applied.size(), 3);
  // The port is taken from the state handed on, so the test does not depend on the configured
  // default.
  EXPECT_EQ(desktop.calls, QList<QString>{QStringLiteral("set ") + QString::number(applied[2].port)});
  // An equal state is not handed on.
  setSystemProxy(true);
  EXPECT_EQ(applied.size(), 3);
  // Disposing the layer leaves the proxy set: only the exit clears it.
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  EXPECT_TRUE(queue.isActive());
}

}  // namespace
}  // namespace ov::testing

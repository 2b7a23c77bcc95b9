// The lifecycle against the real HarbexCore, started directly, over the real pipe; waits and
// time-outs run on the fake clock.

#include <signal.h>
#include <unistd.h>

#include "lifecycle_fixture.h"

namespace ov::testing {
namespace {

using Lifecycle = LifecycleFixture;

// Forwards everything to the lease the launcher handed out; each case overrides one call.
class ForwardingLease : public CoreProcessLease {
 public:
  explicit ForwardingLease(CoreLease inner) : _inner(std::move(inner)) {}
  const QString& sessionId() const override { return _inner->sessionId(); }
  qint64 pid() const override { return _inner->pid(); }
  CoreProcessOwner owner() const override { return _inner->owner(); }
  QCoro::Task<CoreProcessStopResult> stop() override { return _inner->stop(); }
  CoreLease _inner;
};

// Reports another pid than the launched process's own.
class WrongPidLease final : public ForwardingLease {
 public:
  using ForwardingLease::ForwardingLease;
  qint64 pid() const override { return _inner->pid() + 1000000; }
};

// A lease whose stop fails; the launched process is still the test's to end.
class RefusingStopLease final : public ForwardingLease {
 public:
  using ForwardingLease::ForwardingLease;
  QCoro::Task<CoreProcessStopResult> stop() override {
    throw std::runtime_error("the stop was refused");
    co_return CoreProcessStopResult{};
  }
};

// Launches through `inner` and hands each lease out wrapped in a `Lease`; keeps the real one.
template <typename Lease>
class WrappingLauncher final : public CoreProcessLauncher {
 public:
  explicit WrappingLauncher(std::shared_ptr<CoreProcessLauncher> inner) : _inner(std::move(inner)) {}
  QCoro::Task<CoreLease> start(QString address, QString sessionId) override {
    auto starting = _inner->start(address, sessionId);
    CoreLease lease = co_await starting;
    launched = lease;
    co_return std::make_shared<Lease>(lease);
  }
  std::shared_ptr<CoreProcessLauncher> _inner;
  CoreLease launched;
};

TEST_F(Lifecycle, StartsRestartsAndCloses) {
  auto first = service->start();
  auto second = service->start();
  ASSERT_TRUE(settle(second));
  EXPECT_EQ(outcomeOf(first), CoreLifecycleOutcome::coalesced);
  EXPECT_EQ(outcomeOf(second), CoreLifecycleOutcome::applied);
  EXPECT_EQ(resolver->resolved, 1) << "two starts launch one core";
  EXPECT_EQ(service->lifecycle().state().phase, DesktopCorePhase::running);
  EXPECT_TRUE(coreAnswers());
  const qint64 firstPid = livePid();
  ASSERT_GT(firstPid, 0);
  EXPECT_EQ(::getpgid(pid_t(firstPid)), pid_t(firstPid)) << "a direct core leads a process group of its own";

  // A restart replaces the core; a start made meanwhile is satisfied by the new one.
  auto restart = service->restart();
  auto start = service->start();
  ASSERT_TRUE(settle(start));
  EXPECT_EQ(outcomeOf(restart), CoreLifecycleOutcome::coalesced);
  EXPECT_EQ(outcomeOf(start), CoreLifecycleOutcome::applied);
  const qint64 secondPid = livePid();
  EXPECT_NE(secondPid, firstPid);
  EXPECT_TRUE(processGone(firstPid)) << "the replaced core was stopped";
  EXPECT_TRUE(coreAnswers());
  EXPECT_TRUE(states.contains(DesktopCorePhase::stopping));

  auto closing = service->close();
  EXPECT_EQ(service->close(), closing) << "close is made once";
  ASSERT_TRUE(settle(closing));
  EXPECT_EQ(outcomeOf(closing), CoreLifecycleOutcome::applied);
  EXPECT_EQ(service->lifecycle().state().phase, DesktopCorePhase::closed);
  EXPECT_TRUE(processGone(secondPid));
  auto late = service->start();
  ASSERT_TRUE(late.isReady()) << "refused at once";
  EXPECT_EQ(failureCode(errorOf(late)), u"lifecycle_closed"_qs);
  EXPECT_TRUE(failures.isEmpty());
}

TEST_F(Lifecycle, ACoreKilledFromOutsideIsReportedOnceAndRecoversOnTheNextStart) {
  LogLines log;
  auto start = service->start();
  ASSERT_TRUE(settle(start));
  const qint64 pid = livePid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);

  // The socket's end and the reaped exit arrive in either order.
  const QString exited = QStringLiteral("Core ") + QString::number(pid) + QStringLiteral(" exited on its own");
  ASSERT_TRUE(pumpUntil([&] { return !failures.isEmpty() && !crashes.crashes.isEmpty() && log.has(exited); }));
  EXPECT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0].code, u"unexpected_disconnect"_qs);
  EXPECT_EQ(failures[0].phase, DesktopCorePhase::running);
  EXPECT_EQ(failures[0].pid, pid);
  EXPECT_EQ(failures[0].owner, CoreProcessOwner::direct);
  EXPECT_EQ(service->lifecycle().state().phase, DesktopCorePhase::failed);
  EXPECT_EQ(crashes.crashes.size(), 1);
  EXPECT_TRUE(log.has(u"Core session lost: DesktopCoreFailure(unexpected_disconnect, running"_qs));

  // No relaunch by itself.
  pumpUntil([] { return false; }, 300);
  EXPECT_EQ(resolver->resolved, 1);
  EXPECT_FALSE(service->lifecycle().liveLease());

  auto again = service->start();
  ASSERT_TRUE(settle(again));
  EXPECT_EQ(outcomeOf(again), CoreLifecycleOutcome::applied);
  EXPECT_NE(livePid(), pid);
  EXPECT_TRUE(coreAnswers());
  EXPECT_EQ(failures.size(), 1);
}

TEST_F(Lifecycle, AConnectionFromAnotherProcessIsRefusedAndTheLaunchedCoreStopped) {
  LogLines log;
  auto wrong = std::make_shared<WrappingLauncher<WrongPidLease>>(resolver->launcher);
  resolver->launcher = wrong;
  auto start = service->start();
  ASSERT_TRUE(pumpUntil([&] { return wrong->launched && log.has(u"IPC refused a client"_qs); }));
  EXPECT_FALSE(start.isReady());
  const qint64 launchedPid = wrong->launched->pid();
  // The connection wait runs out on the fake clock.
  for (int i = 0; i < 12 && !start.isReady(); ++i) {
    clock.advance(1s);
    pumpUntil([] { return false; }, 20);
  }
  ASSERT_TRUE(settle(start));
  const std::exception_ptr error = errorOf(start);
  EXPECT_EQ(failureCode(error), u"start_failed"_qs);
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure& f) {
    EXPECT_EQ(f.phase, DesktopCorePhase::starting);
    EXPECT_EQ(f.pid, launchedPid + 1000000);
  }
  EXPECT_EQ(service->lifecycle().state().phase, DesktopCorePhase::failed);
  EXPECT_TRUE(processGone(launchedPid)) << "the launched core is stopped before the failure is reported";
}

TEST_F(Lifecycle, CloseDuringAStartSupersedesIt) {
  auto start = service->start();
  auto closing = service->close();
  ASSERT_TRUE(settle(closing));
  ASSERT_TRUE(settle(start));
  EXPECT_EQ(outcomeOf(start), CoreLifecycleOutcome::superseded);
  EXPECT_EQ(outcomeOf(closing), CoreLifecycleOutcome::applied);
  EXPECT_EQ(service->lifecycle().state().phase, DesktopCorePhase::closed);
}

TEST_F(Lifecycle, CallsAfterCloseFailAsDisconnected) {
  auto closing = service->close();
  ASSERT_TRUE(settle(closing));
  Outcome<bool> init;
  watch(service->isInit(), &init);
  pumpUntil([&] { return init.done; });
  ASSERT_TRUE(init.error);
}

TEST_F(Lifecycle, AStopThatFailsWhileClosingIsLoggedAndTheCloseGoesOn) {
  auto refusing = std::make_shared<WrappingLauncher<RefusingStopLease>>(resolver->launcher);
  resolver->launcher = refusing;
  auto start = service->start();
  ASSERT_TRUE(settle(start));
  ASSERT_EQ(outcomeOf(start), CoreLifecycleOutcome::applied);
  const qint64 pid = livePid();
  LogLines log;
  auto closing = service->close();
  ASSERT_TRUE(settle(closing));
  EXPECT_EQ(outcomeOf(closing), CoreLifecycleOutcome::applied);
  EXPECT_EQ(service->lifecycle().state().phase, DesktopCorePhase::closed);
  EXPECT_TRUE(log.has(QStringLiteral("Core ") + QString::number(pid) +
                      QStringLiteral(" not confirmed stopped while closing: ")))
      << log.lines.join(u'\n').toStdString();
  // The core is still running: the test ends it through the lease it was launched with.
  Outcome<CoreProcessStopResult> stopped;
  watch(refusing->launched->stop(), &stopped);
  ASSERT_TRUE(pumpUntil([&] { return stopped.done; }));
  EXPECT_TRUE(processGone(pid));
}

TEST_F(Lifecycle, AMissingCoreFailsToStart) {
  resolver->launcher = std::make_shared<DirectCoreLauncher>(home->path() + QStringLiteral("/no-such-core"), clock);
  auto start = service->start();
  ASSERT_TRUE(settle(start));
  const std::exception_ptr error = errorOf(start);
  EXPECT_EQ(failureCode(error), u"start_failed"_qs);
  EXPECT_EQ(launchOsError(error), ENOENT);
  EXPECT_FALSE(isPolicyBlockedLaunch(error));
}

TEST(CoreSessionIds, AreFreshLowerCaseHex) {
  const QString a = createCoreSessionId();
  const QString b = createCoreSessionId();
  EXPECT_EQ(a.size(), 32);
  EXPECT_NE(a, b);
  for (QChar c : a) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
}

}  // namespace
}  // namespace ov::testing

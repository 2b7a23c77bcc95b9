// A direct lease tells a core's exit on its own once: whether the exit came before the stop, or
// was under way when the stop came (the core's pipe ends before its exit can be reaped). A core
// the stop kills is not said to have exited on its own.

#include "lifecycle_fixture.h"
#include "tests/support/pump.h"

namespace ov::testing {
namespace {

struct ExitCase {
  const char* name;
  const char* mode;  // what the stand-in core does (exiting_core.c)
  int told;          // lines telling its exit on its own
  friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

class DirectLeaseExit : public ::testing::TestWithParam<ExitCase> {
 protected:
  bool pumpUntil(const std::function<bool()>& done, int limitMs = 20000) {
    return ov::testing::pumpWithClock(clock, done, limitMs);
  }
  FakeClock clock;
};

TEST_P(DirectLeaseExit, AnExitOnItsOwnIsToldOnce) {
  const ExitCase& c = GetParam();
  LogLines log;
  DirectCoreLauncher launcher(QStringLiteral(OV_EXITING_CORE), clock);
  Outcome<CoreLease> started;
  watch(launcher.start(QString::fromLatin1(c.mode), QStringLiteral("session")), &started);
  ASSERT_TRUE(pumpUntil([&] { return started.done; }));
  ASSERT_FALSE(started.error) << failureCode(started.error).toStdString();
  CoreLease lease = *started.value;
  const qint64 pid = lease->pid();
  const QString told = QStringLiteral("Core ") + QString::number(pid) + QStringLiteral(" exited on its own");
  auto toldLines = [&] {
    return std::count_if(log.lines.begin(), log.lines.end(), [&](const QString& l) { return l.contains(told); });
  };

  const QLatin1String mode(c.mode);
  if (mode == QLatin1String("exit")) {
    ASSERT_TRUE(pumpUntil([&] { return log.has(told); }));
  } else if (mode == QLatin1String("main-thread-exits")) {
    // Its main thread gone, the process shows as a zombie that cannot be reaped yet.
    ASSERT_TRUE(pumpUntil([&] { return processGone(pid); }));
  }

  Outcome<CoreProcessStopResult> stopped;
  watch(lease->stop(), &stopped);
  ASSERT_TRUE(pumpUntil([&] { return stopped.done; }));
  ASSERT_FALSE(stopped.error) << failureCode(stopped.error).toStdString();
  EXPECT_TRUE(stopped.value->exited);
  lease.reset();
  EXPECT_EQ(toldLines(), c.told);
}

INSTANTIATE_TEST_SUITE_P(DirectLease, DirectLeaseExit,
                         ::testing::Values(ExitCase{"ExitedBeforeTheStop", "exit", 1},
                                           ExitCase{"OnItsWayOutWhenStopped", "main-thread-exits", 1},
                                           ExitCase{"KilledByTheStop", "wait", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::testing

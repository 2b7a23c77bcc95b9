// The polling loop on a fake clock: when polls run, how a stop cuts a poll in flight off, and
// that the interval is the pause after a poll rather than its period.
#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include <stdexcept>
#include <vector>

#include "app/common/clock.h"
#include "app/common/polling/poll_loop.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

// A loop whose poll waits `wait` for a pretend core, then records whether it was still current.
struct LoopFixture {
  FakeClock clock;
  std::chrono::milliseconds wait{0};
  std::chrono::milliseconds interval{1000};
  bool mounted = true;
  bool fails = false;
  std::vector<qint64> startedAt;  // ms since the fixture began
  std::vector<bool> answeredCurrent;
  qint64 t0 = clock.nowMillis();
  PollLoop loop{hooks()};

  PollLoop::Hooks hooks() {
    PollLoop::Hooks h;
    h.clock = &clock;
    h.name = QStringLiteral("_TestState");
    h.ownerAllows = [this] { return mounted; };
    h.interval = [this] { return interval; };
    h.poll = [this](PollLoop::IsCurrent isCurrent) -> QCoro::Task<void> {
      startedAt.push_back(clock.nowMillis() - t0);
      if (wait.count() > 0) co_await delay(wait, clock);
      answeredCurrent.push_back(isCurrent());
      if (fails) throw std::runtime_error("core away");
    };
    return h;
  }
  void advance(std::chrono::milliseconds by) { clock.advance(by); }
};

TEST(PollLoop, PollsOnlyWhileResumedActiveAndMounted) {
  LoopFixture f;
  f.loop.syncPolling();  // never resumed: nothing
  f.advance(5s);
  EXPECT_TRUE(f.startedAt.empty());

  f.loop.setResumed(true);  // a change syncs: first poll at once
  f.clock.advance(0ms);
  ASSERT_EQ(f.startedAt.size(), 1u);
  f.advance(2500ms);
  EXPECT_EQ(f.startedAt, (std::vector<qint64>{5000, 6000, 7000}));

  f.loop.setResumed(false);  // backgrounded: the pending timer goes
  EXPECT_FALSE(f.loop.hasPendingTimer());
  f.advance(5s);
  EXPECT_EQ(f.startedAt.size(), 3u);
  f.loop.setResumed(true);  // back: one poll at once
  EXPECT_EQ(f.startedAt.back(), 12500);

  EXPECT_FALSE(f.loop.setActive(false));  // inactive page: stops at once
  f.advance(5s);
  EXPECT_EQ(f.startedAt.size(), 4u);
  EXPECT_TRUE(f.loop.setActive(true));  // the owner syncs after the next frame
  EXPECT_EQ(f.startedAt.size(), 4u);
  f.loop.syncPolling();
  EXPECT_EQ(f.startedAt.size(), 5u);

  f.mounted = false;
  f.loop.syncPolling();
  f.advance(5s);
  EXPECT_EQ(f.startedAt.size(), 5u);
}

TEST(PollLoop, IntervalIsThePauseAfterEachPoll) {
  LoopFixture f;
  f.wait = 300ms;
  f.loop.setResumed(true);
  f.advance(3000ms);
  // 0..300 poll, pause 1000, 1300..1600 poll, pause, 2600..
  EXPECT_EQ(f.startedAt, (std::vector<qint64>{0, 1300, 2600}));
  f.interval = 2000ms;  // read at the next arming
  f.advance(4000ms);
  EXPECT_EQ(f.startedAt, (std::vector<qint64>{0, 1300, 2600, 3900, 6200}));
}

TEST(PollLoop, StopDuringAPollDropsItsAnswerAndArmsNothing) {
  LoopFixture f;
  f.wait = 500ms;
  f.loop.setResumed(true);
  f.advance(200ms);
  f.loop.stopPolling();
  f.advance(400ms);  // the old poll answers now
  EXPECT_EQ(f.answeredCurrent, (std::vector<bool>{false}));
  EXPECT_FALSE(f.loop.hasPendingTimer());
  f.advance(5s);
  EXPECT_EQ(f.startedAt.size(), 1u);

  // A start right after a stop begins a new chain at once, untouched by the old poll.
  f.advance(100ms);
  f.loop.startPolling();
  f.loop.stopPolling();
  f.loop.startPolling();
  f.advance(500ms);
  EXPECT_EQ(f.answeredCurrent, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(f.loop.hasPendingTimer());
}

TEST(PollLoop, AFailingPollIsFollowedByTheNext) {
  LoopFixture f;
  f.fails = true;
  f.loop.setResumed(true);
  f.advance(2100ms);
  EXPECT_EQ(f.startedAt, (std::vector<qint64>{0, 1000, 2000}));
}

TEST(PollLoop, RestartRaisesTheGenerationAndPollsAtOnce) {
  LoopFixture f;
  f.loop.setResumed(true);
  const int g = f.loop.generation();
  f.advance(400ms);
  f.loop.restartPolling();
  EXPECT_EQ(f.loop.generation(), g + 2);
  EXPECT_EQ(f.startedAt, (std::vector<qint64>{0, 400}));
  f.loop.dispose();
  EXPECT_FALSE(f.loop.polling());
  EXPECT_FALSE(f.loop.resumed());
  f.advance(5s);
  EXPECT_EQ(f.startedAt.size(), 2u);
}

TEST(PollLoop, ATickerWaitsOneIntervalAndTicksAtOnceOnReturn) {
  FakeClock clock;
  int ticks = 0, refreshes = 0;
  PollLoop::Hooks h;
  h.clock = &clock;
  h.firstPollAtOnce = false;
  h.interval = [] { return std::chrono::milliseconds(60000); };
  h.poll = [&](PollLoop::IsCurrent) -> QCoro::Task<void> {
    ++ticks;
    co_return;
  };
  h.onResumedToPoll = [&] { ++refreshes; };
  PollLoop loop(std::move(h));
  loop.initResumed(true);  // set-up: no refresh, the first tick an interval later
  loop.syncPolling();
  EXPECT_EQ(refreshes, 0);
  clock.advance(59s);
  EXPECT_EQ(ticks, 0);
  clock.advance(1s);
  EXPECT_EQ(ticks, 1);
  clock.advance(30s);
  loop.setResumed(false);
  loop.setResumed(true);  // at 90 s: a refresh at once, the next tick one interval later
  EXPECT_EQ(refreshes, 1);
  clock.advance(59s);
  EXPECT_EQ(ticks, 1);
  clock.advance(1s);
  EXPECT_EQ(ticks, 2);
  loop.setActive(false);
  loop.setActive(true);
  loop.syncPolling();  // an inactive page coming back: no refresh, first tick an interval later
  EXPECT_EQ(refreshes, 1);
  clock.advance(60s);
  EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace ov

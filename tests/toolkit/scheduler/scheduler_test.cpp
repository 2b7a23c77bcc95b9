#include "toolkit/scheduler/frame_clock.h"
#include "toolkit/scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace tk;

namespace {

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override { Scheduler::instance().setClock(&clock); }
  void TearDown() override { Scheduler::instance().setClock(nullptr); }
  ManualFrameClock clock;
};

// Three callbacks due in one frame, a, b and c in that order; one of them cancels another.
struct CancelCase {
  const char* name;
  int canceller;  // index of the callback that cancels
  int cancelled;  // index of the callback it cancels
  std::string ran;
  friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class FrameCallbackCancel : public SchedulerTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(FrameCallbackCancel, ACancelledCallbackNeverRuns) {
  const CancelCase& c = GetParam();
  Scheduler& s = Scheduler::instance();
  std::string ran;
  int ids[3] = {};
  for (int i = 0; i < 3; ++i) {
    ids[i] = s.scheduleFrameCallback([&, i](Duration) {
      ran += char('a' + i);
      if (i == c.canceller) s.cancelFrameCallback(ids[c.cancelled]);
    });
  }
  clock.pump(16ms);
  EXPECT_EQ(ran, c.ran);
  EXPECT_EQ(s.transientCallbackCount(), 0);
  clock.pump(16ms);
  EXPECT_EQ(ran, c.ran) << "nothing of the batch is left for the next frame";
}

INSTANTIATE_TEST_SUITE_P(Scheduler, FrameCallbackCancel,
                         ::testing::Values(CancelCase{"EarlierCancelsTheNext", 0, 1, "ac"},
                                           CancelCase{"EarlierCancelsTheLast", 0, 2, "ab"},
                                           CancelCase{"MiddleCancelsTheLast", 1, 2, "ab"},
                                           CancelCase{"LaterCancelsOneThatRan", 2, 0, "abc"},
                                           CancelCase{"OneCancelsItself", 1, 1, "abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The count is of callbacks for the next frame: while a frame's callbacks run, the ones of the
// running batch that are still to come are not counted, the ones they schedule are.
TEST_F(SchedulerTest, TheCountMidFrameIsOfTheNextFrameOnly) {
  Scheduler& s = Scheduler::instance();
  std::vector<int> seen;
  int next = 0;
  s.scheduleFrameCallback([&](Duration) {
    seen.push_back(s.transientCallbackCount());
    next = s.scheduleFrameCallback([&](Duration) { seen.push_back(-1); });
    seen.push_back(s.transientCallbackCount());
  });
  s.scheduleFrameCallback([&](Duration) { seen.push_back(s.transientCallbackCount()); });
  EXPECT_EQ(s.transientCallbackCount(), 2);
  clock.pump(16ms);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 1})) << "the one scheduled mid-frame waits for the next frame";
  EXPECT_EQ(s.transientCallbackCount(), 1);
  s.cancelFrameCallback(next);
  clock.pump(16ms);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 1}));
}

// A callback that cancels one of the next frame's and schedules another in the same frame.
TEST_F(SchedulerTest, CancellingMidFrameReachesTheNextFramesCallbacksToo) {
  Scheduler& s = Scheduler::instance();
  std::string ran;
  int later = 0;
  s.scheduleFrameCallback([&](Duration) {
    later = s.scheduleFrameCallback([&](Duration) { ran += 'x'; });
    s.scheduleFrameCallback([&](Duration) { ran += 'y'; });
  });
  s.scheduleFrameCallback([&](Duration) { s.cancelFrameCallback(later); });
  clock.pump(16ms);
  clock.pump(16ms);
  EXPECT_EQ(ran, "y");
}

}  // namespace

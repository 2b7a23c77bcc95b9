/*
 * Checks the run-time counter on a fake clock and the lifetime of action objects. A pure function
 * picks the next second to show; a ticker feeds it from the clock, writes the result into the
 * container while it runs, and leaves no value after stop. The fake clock moves only when a test
 * advances it, so the exact values are repeatable.
 */
#include "app/providers/actions/run_time.h"

#include <gtest/gtest.h>

#include "app/providers/actions/action.h"
#include "app/providers/app_state.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

TEST(RunTimeTick, RoundsAndAdvancesBySeconds) {
  struct Case {
    std::optional<qint64> previous;
    qint64 elapsedMs;
    qint64 shown;
  };
  const Case cases[] = {
      {std::nullopt, 1499, 1000}, {std::nullopt, 1500, 2000}, {5000, 5800, 6000},
      {5000, 6900, 6000},         {5000, 7200, 7000},         {std::nullopt, 0, 0},
  };
  // 6900 ms would round to 7000, but after 5000 the display steps to 6000; at 7200 it skips ahead
  // to 7000. The function takes microseconds, hence the factor.
  for (const Case& c : cases)
    EXPECT_EQ(nextRunTime(c.previous, c.elapsedMs * 1000), c.shown) << c.elapsedMs;
}

TEST(RunTimeTick, TheTickerWritesTheRunTimeOnTheClock) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  ProviderContainer container;
  RunTimeTicker ticker(container);
  ticker.start(clock.monotonicMicros());
  EXPECT_EQ(container.read(runTimeProvider), 0);
  clock.advance(milliseconds(1000));
  EXPECT_EQ(container.read(runTimeProvider), 1000);
  clock.advance(milliseconds(3000));
  EXPECT_EQ(container.read(runTimeProvider), 4000);
  ticker.stop();
  EXPECT_EQ(container.read(runTimeProvider), std::nullopt);
  clock.advance(milliseconds(3000));
  EXPECT_EQ(container.read(runTimeProvider), std::nullopt);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

class CountingAction final : public Action {
 public:
  explicit CountingAction(Ref& ref) : Action(ref) { ++made; }
  static inline int made = 0;
};
const ActionProvider<CountingAction> countingActionProvider = actionProvider<CountingAction>("countingActionProvider");

TEST(ActionProviders, ReadingAnActionTwiceGivesTheSameObject) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  ProviderContainer container;
  auto first = container.read(countingActionProvider);
  // The flush would dispose an unobserved auto-dispose value, so the same pointer afterwards shows
  // that the action stays alive.
  clock.flush();
  auto second = container.read(countingActionProvider);
  EXPECT_EQ(first, second);
  EXPECT_EQ(CountingAction::made, 1);
}

}  // namespace
}  // namespace ov

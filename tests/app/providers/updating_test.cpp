#include "app/providers/actions/updating.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/common/clock.h"
#include "app/providers/progress.h"
#include "log_capture.h"

namespace ov {
namespace {

using std::chrono::seconds;

class UpdatingWatchdogTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
  std::shared_ptr<UpdatingAction> watchdog = container->read(updatingActionProvider);

  UpdatingKeys& keys() { return container->notifier(updatingKeysProvider); }
  bool marked(const QString& key) { return keys().value().contains(key); }
};

TEST_F(UpdatingWatchdogTest, CoreKeysAreDroppedOnTheSixthTickAndLocalKeysNever) {
  testing::LogCapture log;
  clock.advance(seconds(10));
  keys().start("geo", UpdatingScope::core);
  keys().start("provider_a", UpdatingScope::core);
  keys().start("profile_1");  // local: the app ends it itself
  clock.advance(seconds(170));  // five ticks: 150 s seen
  EXPECT_TRUE(marked("geo"));
  EXPECT_TRUE(marked("provider_a"));
  EXPECT_FALSE(log.contains("discard stale"));

  clock.advance(seconds(30));  // the sixth tick
  EXPECT_FALSE(marked("geo"));
  EXPECT_FALSE(marked("provider_a"));
  EXPECT_TRUE(marked("profile_1"));
  // Both in one warning line.
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [](const QString& l) { return l.contains("discard stale"); }), 1);
  EXPECT_TRUE(log.contains("discard stale updating state: geo, provider_a")) << log.lines.join('\n').toStdString();

  clock.advance(seconds(3600));
  EXPECT_TRUE(marked("profile_1"));
  EXPECT_TRUE(watchdog->isSweeping());
}

TEST_F(UpdatingWatchdogTest, AKeyThatLeavesAndComesBackStartsFromZero) {
  keys().start("keep");  // keeps the sweep running meanwhile
  qint64 token = keys().start("geo", UpdatingScope::core);
  clock.advance(seconds(100));  // three ticks: 90 s seen
  keys().stop("geo", token);
  token = keys().start("geo", UpdatingScope::core);
  clock.advance(seconds(140));  // ticks at 120 … 240 s: 150 s seen since it came back
  EXPECT_TRUE(marked("geo"));
  clock.advance(seconds(30));
  EXPECT_FALSE(marked("geo"));
}

TEST_F(UpdatingWatchdogTest, TheSweepRunsOnlyWhileKeysAreMarked) {
  EXPECT_FALSE(watchdog->isSweeping());
  const qint64 token = keys().start("geo", UpdatingScope::core);
  EXPECT_TRUE(watchdog->isSweeping());
  clock.advance(seconds(45));
  keys().stop("geo", token);
  EXPECT_FALSE(watchdog->isSweeping());
  EXPECT_EQ(clock.pendingTimers(), 0);

  // A new key starts a new timer from its own change, and ages from zero.
  clock.advance(seconds(7));
  keys().start("geo", UpdatingScope::core);
  EXPECT_TRUE(watchdog->isSweeping());
  clock.advance(seconds(179));
  EXPECT_TRUE(marked("geo"));
  clock.advance(seconds(1));
  EXPECT_FALSE(marked("geo"));
  // The change that emptied the set stopped the sweep.
  EXPECT_FALSE(watchdog->isSweeping());
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(UpdatingWatchdogTest, DisposalStopsTheTimer) {
  keys().start("geo", UpdatingScope::core);
  watchdog.reset();
  container.reset();
  EXPECT_EQ(clock.pendingTimers(), 0);
  clock.advance(seconds(600));  // nothing left to tick into
}

}  // namespace
}  // namespace ov

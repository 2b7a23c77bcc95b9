/*
 * Steps a fake clock and the core status by hand, so the timing of the busy flag and the life of
 * the updating keys are checked exactly, without real waiting. The tests change state through
 * notifiers and read it back through the same container. Flag tests place start and stop at chosen
 * milliseconds, while key tests hold on to the token a start returned and pass it to the matching
 * stop.
 */
#include "app/providers/progress.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/providers/app_state.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

class ProgressTest : public ::testing::Test {
 protected:
  FakeClock clock;
  // Declared after the clock it refers to and before the container, so destruction runs container
  // first, then this scope, then the clock.
  ScopedAppClock scopedClock{clock};
  ProviderContainer container;
  Loading& loading() { return container.notifier(loadingProvider(LoadingTag::profiles)); }
  bool busy() { return container.read(loadingProvider(LoadingTag::profiles)); }
  UpdatingKeys& keys() { return container.notifier(updatingKeysProvider); }
};

// Stop comes at 200 ms, yet the flag is still up at 999 ms and falls at 1000 ms, counted from the
// start and not from the stop.
TEST_F(ProgressTest, TheBusyFlagStaysUpForASecondAfterTheStart) {
  loading().start();
  clock.advance(milliseconds(200));
  loading().stop();
  EXPECT_TRUE(busy());
  clock.advance(milliseconds(799));
  EXPECT_TRUE(busy());
  clock.advance(milliseconds(1));
  EXPECT_FALSE(busy());
}

TEST_F(ProgressTest, ANewStartOwnsTheFlag) {
  loading().start();
  clock.advance(milliseconds(200));
  loading().stop();
  clock.advance(milliseconds(500));
  // This start at 700 ms cancels the lowering due at 1000 ms. At 1700 ms its own second is over,
  // so the next stop lowers the flag without a further step of the clock.
  loading().start();
  clock.advance(milliseconds(1000));  // the first pending stop would have fired by now
  EXPECT_TRUE(busy());
  loading().stop();
  EXPECT_FALSE(busy());
}

TEST_F(ProgressTest, StopWithoutStartLowersAtOnceAndTagsAreSeparate) {
  container.notifier(loadingProvider(LoadingTag::proxies)).start();
  loading().stop();
  EXPECT_FALSE(busy());
  EXPECT_TRUE(container.read(loadingProvider(LoadingTag::proxies)));
  EXPECT_EQ(&loadingProvider(LoadingTag::proxies), &loadingProvider(LoadingTag::proxies));
}

TEST_F(ProgressTest, OverlappingUpdatesOfOneKeyEndWithTheLastToken) {
  const qint64 first = keys().start("profile_1");
  const qint64 second = keys().start("profile_1");
  EXPECT_EQ(second, first + 1);
  EXPECT_TRUE(container.read(isUpdatingProvider("profile_1")));
  keys().stop("profile_1", first);
  EXPECT_TRUE(container.read(isUpdatingProvider("profile_1")));
  keys().stop("profile_1", first);  // already stopped
  keys().stop("unknown", 9);
  EXPECT_TRUE(container.read(isUpdatingProvider("profile_1")));
  keys().stop("profile_1", second);
  EXPECT_FALSE(container.read(isUpdatingProvider("profile_1")));
  EXPECT_EQ(keys().scopeOf("profile_1"), std::nullopt);
}

TEST_F(ProgressTest, CoreKeysGoWhenTheCoreStopsBeingConnected) {
  auto& status = container.notifier(coreStatusProvider);
  status.setValue(CoreStatus::connecting);
  keys().start("provider_a", UpdatingScope::core);
  // Started without the core scope, so this key must outlive the disconnect below.
  keys().start("profile_1");
  EXPECT_EQ(keys().scopeOf("provider_a"), UpdatingScope::core);
  status.setValue(CoreStatus::connected);  // a change to connected removes nothing
  EXPECT_EQ(container.read(updatingKeysProvider).size(), 2);
  status.setValue(CoreStatus::disconnected);
  const auto value = container.read(updatingKeysProvider);
  EXPECT_FALSE(value.contains("provider_a"));
  EXPECT_TRUE(value.contains("profile_1"));
}

TEST_F(ProgressTest, StopKeysWithNothingPresentDoesNotReplaceTheValue) {
  keys().start("a");
  int heard = 0;
  // Counts replacements of the value: absent keys and an empty list give none, and one present key
  // among absent ones gives one.
  auto sub = container.listen(updatingKeysProvider, [&](const auto&, const OrderedSet<QString>&) { ++heard; });
  keys().stopKeys({"x", "y"});
  keys().stopKeys({});
  EXPECT_EQ(heard, 0);
  keys().stopKeys({"a", "x"});
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace ov

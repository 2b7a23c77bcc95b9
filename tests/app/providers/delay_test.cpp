/*
 * Drives the delay providers through their notifiers and reads the results back from one
 * ProviderContainer. The fixture subscribes to the pending tests before a test body runs, so
 * `published` counts notifications from then on. The remaining tests add their own listener on the
 * provider they look at. Most checks pair a value with a notification count, so a needless
 * publication fails a test just as a wrong value does.
 */
#include "app/providers/delay.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"

namespace ov {
namespace {

using Step = PendingDelayTests::Step;

class DelayStateTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  ProviderContainer container;
  int published = 0;
  // Declared after `published` and `container`, which it refers to, and so destroyed before them.
  // Listening does not call the callback at once: the count is still 0 until a step changes
  // something.
  ProviderSubscription sub = container.listen(
      pendingDelayTestsProvider, [this](const auto&, const OrderedMap<QString, DelayTestPhase>&) { ++published; });

  // Null means the key has no entry. The map is held in a local so that the found pointer stays
  // valid until the phase is copied out.
  std::optional<DelayTestPhase> phaseOf(const QString& key) {
    const auto phases = container.read(pendingDelayTestsProvider);
    const DelayTestPhase* phase = phases.find(key);
    return phase ? std::optional(*phase) : std::nullopt;
  }
  PendingDelayTests& pending() { return container.notifier(pendingDelayTestsProvider); }
};

const QString k = delayTestKey(QStringLiteral("http://t"), QStringLiteral("proxy"));

TEST_F(DelayStateTest, ATestGoesQueuedRunningThenAway) {
  EXPECT_EQ(k, QStringLiteral("http://t") + QChar(u'\0') + QStringLiteral("proxy"));
  pending().apply(Step{.acquired = {k}});
  EXPECT_EQ(phaseOf(k), DelayTestPhase::queued);
  pending().apply(Step{.started = {k}});
  EXPECT_EQ(phaseOf(k), DelayTestPhase::running);
  pending().apply(Step{.finished = {k}});
  EXPECT_EQ(phaseOf(k), std::nullopt);
  EXPECT_EQ(published, 3);
}

TEST_F(DelayStateTest, CountsDecideThePhase) {
  // Starting a key that holds no acquisition leaves no entry and publishes nothing.
  pending().apply(Step{.started = {k}});  // never acquired
  EXPECT_EQ(phaseOf(k), std::nullopt);
  EXPECT_EQ(published, 0);

  // The same key twice in one step counts as two acquisitions: 2 less one finished leaves 1, so
  // the key is still queued, and the release takes it to 0.
  pending().apply(Step{.acquired = {k, k}});
  pending().apply(Step{.finished = {k}});
  EXPECT_EQ(phaseOf(k), DelayTestPhase::queued);  // one acquisition left, nothing started
  pending().apply(Step{.released = {k}});
  EXPECT_EQ(phaseOf(k), std::nullopt);

  published = 0;
  pending().apply(Step{.acquired = {k}, .started = {k}});
  EXPECT_EQ(phaseOf(k), DelayTestPhase::running);
  EXPECT_EQ(published, 1);  // straight to running in one publication
}

TEST_F(DelayStateTest, ClearPublishesOnlyWhenSomethingWasPending) {
  pending().clear();
  EXPECT_EQ(published, 0);
  pending().apply(Step{.acquired = {k}});
  pending().clear();
  EXPECT_EQ(published, 2);
  EXPECT_EQ(phaseOf(k), std::nullopt);
}

TEST_F(DelayStateTest, SetDelaysPublishesOnlyARealChange) {
  int heard = 0;
  auto delays = container.listen(delayDataSourceProvider, [&](const auto&, const DelayMap&) { ++heard; });
  auto& source = container.notifier(delayDataSourceProvider);
  source.setDelays({Delay{"a", "u", std::nullopt, {}}});  // absent over absent
  EXPECT_EQ(heard, 0);
  // Two changed proxies in one call make one notification.
  source.setDelays({Delay{"a", "u", 120, {}}, Delay{"b", "u", 80, {}}});
  EXPECT_EQ(heard, 1);
  // The list is merged, not substituted: "b" is not named here and still reads 80 at the end.
  source.setDelays({Delay{"a", "u", 120, {}}});
  EXPECT_EQ(heard, 1);
  source.setDelays({Delay{"a", "u", std::nullopt, {}}});
  EXPECT_EQ(heard, 2);
  const DelayMap map = container.read(delayDataSourceProvider);
  EXPECT_EQ(map.value("u").value("b"), 80);
  // A null delay is stored as an entry, which the value alone would not tell apart from a missing
  // one.
  EXPECT_TRUE(map.value("u").contains("a"));
  EXPECT_EQ(map.value("u").value("a"), std::nullopt);
}

// Why a test failed stays until a test measures a delay or fails without a reason.
TEST_F(DelayStateTest, AFailuresReasonStaysUntilATestSaysOtherwise) {
  int heard = 0;
  auto failures = container.listen(delayFailuresProvider, [&](const auto&, const QHash<QString, QString>&) { ++heard; });
  auto& source = container.notifier(delayFailuresProvider);
  const auto reason = [&](const char* name) { return container.read(delayFailuresProvider).value(delayTestKey("u", name)); };
  source.take({Delay{"a", "u", -2, "connect to 127.0.0.1:9: Connection refused"}, Delay{"b", "u", -1, "no answer within 5000 ms"}});
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(reason("a"), "connect to 127.0.0.1:9: Connection refused");
  EXPECT_EQ(reason("b"), "no answer within 5000 ms");
  source.take({Delay{"a", "u", -2, "connect to 127.0.0.1:9: Connection refused"}});
  EXPECT_EQ(heard, 1) << "the same reason again publishes nothing";
  // Both ways to clear a reason in one call: "a" now has a measured delay, "b" fails with an empty
  // reason.
  source.take({Delay{"a", "u", 120, {}}, Delay{"b", "u", -2, {}}});
  EXPECT_EQ(heard, 2);
  EXPECT_TRUE(container.read(delayFailuresProvider).isEmpty());
}

TEST_F(DelayStateTest, GroupsUnderTestAndTheSortNumber) {
  auto& groups = container.notifier(delayTestingGroupsProvider);
  EXPECT_TRUE(groups.start("G"));
  // A group already under test is refused.
  EXPECT_FALSE(groups.start("G"));
  int heard = 0;
  auto s = container.listen(delayTestingGroupsProvider, [&](const auto&, const OrderedSet<QString>&) { ++heard; });
  groups.stop("other");
  EXPECT_EQ(heard, 0);
  groups.stop("G");
  EXPECT_FALSE(container.read(delayTestingGroupsProvider).contains("G"));

  auto& sortNum = container.notifier(sortNumProvider);
  // Returns the number from before the increment.
  EXPECT_EQ(sortNum.add(), 0);
  EXPECT_EQ(container.read(sortNumProvider), 1);
}

}  // namespace
}  // namespace ov

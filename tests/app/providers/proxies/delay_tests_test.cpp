// The delay tests: which proxies are tested under which URL, and against the real HarbexCore
// how runs reach the core (at most 32 at once), how their results and markers reach the state
// (one batch at the end when no flush fell due), and how cancelling, a lost core and the page
// group's search end or shape them.

#include <algorithm>
#include <csignal>

#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/providers/proxies/proxies_fixture.h"

namespace ov {
namespace {

using namespace std::chrono_literals;
using testing::LogLines;
using testing::Outcome;
using testing::watch;

Proxy proxy(const QString& name, const QString& type = u"Socks5"_qs) { return Proxy{name, type, std::nullopt, std::nullopt}; }
// Members are made as Socks5 proxies even when they name another group, so resolving has to look
// the name up in the group list instead of trusting the member's type.
Group group(const QString& name, const QList<QString>& members, std::optional<QString> testUrl = std::nullopt,
            GroupType type = GroupType::Selector, std::optional<QString> now = std::nullopt) {
  Group g;
  g.name = name;
  g.type = type;
  g.testUrl = std::move(testUrl);
  g.now = std::move(now);
  for (const QString& m : members) g.all.append(proxy(m));
  return g;
}

TEST(DelayTestTargets, MembersResolveThroughSelectionsUnderTheInnermostTestUrlAndRepeatsGo) {
  // Outer (url O) -> Inner (url I) -> a; Plain (no url) -> b; Auto picks c itself; Empty
  // has no selection.
  const QList<Group> groups{group(u"Outer"_qs, {u"Inner"_qs, u"a"_qs}, u" http://o/ "_qs),
                            group(u"Inner"_qs, {u"a"_qs, u"b"_qs}, u"http://i/"_qs),
                            group(u"Plain"_qs, {u"b"_qs}),
                            group(u"Auto"_qs, {u"b"_qs, u"c"_qs}, std::nullopt, GroupType::URLTest, u"c"_qs),
                            group(u"Empty"_qs, {})};
  // Auto and Empty have no entry here: Auto falls back to its own now, c, and Empty has nothing to
  // follow.
  const OrderedMap<QString, QString> picks{{u"Outer"_qs, u"Inner"_qs}, {u"Inner"_qs, u"a"_qs}, {u"Plain"_qs, u"b"_qs}};
  const QString global = u"http://g/"_qs;
  // Builds the expected target with the same key function as the code under test; the URL comes
  // before the name in that call.
  auto t = [](const QString& name, const QString& url) { return DelayTestTarget{name, url, delayTestKey(url, name)}; };

  struct Case {
    const char* what;
    QList<DelayTestRequest> requests;
    QList<DelayTestTarget> targets;
  };
  const Case cases[] = {
      {"a proxy twice under one URL is tested once",
       {{{proxy(u"a"_qs), proxy(u"b"_qs)}, std::nullopt}, {{proxy(u"a"_qs)}, u"  "_qs}},
       {t(u"a"_qs, global), t(u"b"_qs, global)}},
      {"under two group URLs it is tested once per URL",
       {{{proxy(u"a"_qs)}, u"http://x/"_qs}, {{proxy(u"a"_qs)}, u"http://y/"_qs}},
       {t(u"a"_qs, u"http://x/"_qs), t(u"a"_qs, u"http://y/"_qs)}},
      {"a nested chain takes the innermost group's URL",
       {{{proxy(u"Outer"_qs)}, u"http://x/"_qs}},
       {t(u"a"_qs, u"http://i/"_qs)}},
      {"a group without a URL of its own leaves the request's",
       {{{proxy(u"Plain"_qs)}, u"http://x/"_qs}},
       {t(u"b"_qs, u"http://x/"_qs)}},
      {"a core-chosen group follows its now; a group without a selection is tested by name",
       {{{proxy(u"Auto"_qs), proxy(u"Empty"_qs)}, std::nullopt}},
       {t(u"c"_qs, global), t(u"Empty"_qs, global)}},
      {"an empty name is skipped", {{{proxy(QString())}, std::nullopt}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveDelayTestTargets(c.requests, groups, picks, global), c.targets) << c.what;
  EXPECT_EQ(resolveDelayTestTargets({{{proxy(u"a"_qs)}, std::nullopt}}, groups, picks, QString()),
            QList<DelayTestTarget>{t(u"a"_qs, QString())})
      << "without any URL the core's own test URL applies";
}

// Adds the settings, groups and counters that the live delay tests share. Answers come from the
// fixture's origin, where /ok replies and /stall stays silent, so a test chooses its outcome by
// choosing the URL.
class DelayTests : public testing::ProxiesFixture {
 protected:
  void SetUp() override {
    // The base set-up replaces the container, so it has to run before the subscriptions below;
    // made earlier they would belong to the old one.
    ProxiesFixture::SetUp();
    keep.push_back(container().listen(delayTestingGroupsProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(groupsProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(appSettingProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(queryProvider(QueryTag::proxies), [](const auto&, const auto&) {}));
    keep.push_back(container().listen(coreStatusProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    // Groups loaded by these tests carry no URL of their own, so this one applies until a test
    // sets another.
    setGlobalTestUrl(originUrl("/ok"));
  }
  void setGlobalTestUrl(const QString& url) {
    // Copies the whole value and changes one field, so the other settings stay as they were.
    PatchClashConfig patch = container().read(patchClashConfigProvider);
    patch.testUrl = url;
    container().notifier(patchClashConfigProvider).setValue(patch);
  }
  void setDelayTestTimeout(qint64 ms) {
    AppSettingProps settings = container().read(appSettingProvider);
    settings.delayTestTimeout = ms;
    container().notifier(appSettingProvider).setValue(settings);
  }
  // One group of `count` proxies, loaded and read back.
  void loadOneGroup(int count) {
    // With a count of 3 the list reads "p1, p2, p3", matching the names that socksProxies gives.
    QString members;
    for (int i = 1; i <= count; ++i) members += (i > 1 ? QStringLiteral(", p") : QStringLiteral("p")) + QString::number(i);
    loadProfile(socksProxies(count) + QStringLiteral("proxy-groups:\n  - {name: G, type: select, proxies: [") + members +
                QStringLiteral("]}\nrules:\n  - MATCH,G\n"));
    // Loading the profile changes only the core; this call brings the new groups into
    // groupsProvider, where the tests look them up.
    run(proxies().updateGroups());
  }
  QList<Group> groups() { return container().read(groupsProvider); }
  OrderedMap<QString, DelayTestPhase> phases() { return container().read(pendingDelayTestsProvider); }
  // Counts the pending targets in one phase; finished targets have left the map and are not
  // counted in any.
  qint64 countPhase(DelayTestPhase phase) {
    qint64 n = 0;
    for (const auto& [key, p] : phases()) n += p == phase;
    return n;
  }
  DelayMap delays() { return container().read(delayDataSourceProvider); }
  // Requests the origin saw for a path.
  qsizetype requestsTo(const QByteArray& path) const {
    qsizetype n = 0;
    // The trailing space is the one after the path in the request line, "GET /ok HTTP/1.1", so a
    // longer path that merely begins the same is not counted.
    for (const QByteArray& r : origin.requests) n += r.contains(path + " ");
    return n;
  }
  qsizetype stalled() const { return requestsTo("/stall"); }
};

// The profile is loaded with p3 picked for Inner, so testing Main reaches p3 only through that
// pick.
TEST_F(DelayTests, AGroupRunTestsEachTargetOnceAndPublishesOneBatchAtItsEnd) {
  loadProfile(socksProxies(3) + QStringLiteral(R"(proxy-groups:
  - {name: Main, type: select, proxies: [Inner, p1, p2]}
  - {name: Inner, type: select, proxies: [p2, p3]}
  - {name: Other, type: select, proxies: [p1, p2]}
rules:
  - MATCH,Main
)"),
              {{u"Inner"_qs, u"p3"_qs}});
  run(proxies().updateGroups());
  QList<Group> tested;
  // The core's own GLOBAL group is left out, so the targets come from the three groups of the
  // profile alone.
  for (const Group& g : groups())
    if (g.name != u"GLOBAL"_qs) tested.append(g);
  ASSERT_EQ(tested.size(), 3);

  // The counters are compared with their values before the run, since loading and set-up may
  // already have moved them.
  const int updatesBefore = delayUpdates;
  const qint64 sortBefore = container().read(sortNumProvider);
  const auto okBefore = requestsTo("/ok");
  run(proxies().delayTestGroups(tested));

  EXPECT_EQ(delayUpdates - updatesBefore, 1) << "no flush fell due on the fake clock: one batch at the end";
  EXPECT_EQ(container().read(sortNumProvider), sortBefore + 1);
  EXPECT_TRUE(phases().isEmpty());
  // Main's Inner through its pick p3, then p1 and p2; Inner's and Other's members are the same
  // proxies under the same URL and are not tested again.
  const OrderedMap<QString, std::optional<qint64>> got = delays().value(originUrl("/ok"));
  QList<QString> names = got.keys();
  // Answers arrive in no fixed order, so the names are sorted before the lists are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (QList<QString>{u"p1"_qs, u"p2"_qs, u"p3"_qs}));
  // A missing value becomes 0 and fails the check, as do the negative failure markers.
  for (const auto& [name, value] : got) EXPECT_GT(value.value_or(0), 0) << name.toStdString();
  // A lower bound, because one measurement may take more than one request.
  EXPECT_GE(requestsTo("/ok") - okBefore, 3);
}

TEST_F(DelayTests, AtMostThirtyTwoRunAtOnceAndCancellingDropsTheLateAnswers) {
  loadOneGroup(40);
  setGlobalTestUrl(originUrl("/stall"));
  setDelayTestTimeout(1500);
  // Sets the status to connected first, so that the later step to disconnected is a real change
  // that listeners hear.
  container().notifier(coreStatusProvider).setValue(CoreStatus::connected);

  Outcome<void> outcome;
  // Starts the run without waiting for it. The phases are checked straight after, with no event
  // loop turn between, so all 40 targets must be marked before the run first suspends: 32 running
  // and 8 queued.
  auto watching = watch(proxies().delayTestGroups({*getGroup(groups(), u"G"_qs)}), &outcome);
  EXPECT_EQ(countPhase(DelayTestPhase::running), 32);
  EXPECT_EQ(countPhase(DelayTestPhase::queued), 8);
  // Waits until the origin holds all 32 requests. Cancelling earlier would leave the later count
  // of exactly 32 to chance.
  ASSERT_TRUE(pumpUntil([&] { return stalled() >= 32; }, 20000)) << stalled();

  // The core going away cancels every run: nothing shows pending, answers are dropped.
  container().notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  // Checked before any events are pumped, so the markers must be cleared within the status change
  // itself.
  EXPECT_TRUE(phases().isEmpty());
  // Cancelling does not end the run at once: the calls already in the core still have to return,
  // which the 1500 ms time-out keeps short.
  ASSERT_TRUE(pumpUntil([&] { return outcome.done; }, 30000));
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(stalled(), 32) << "the targets still waiting for a slot were skipped";
  EXPECT_TRUE(phases().isEmpty());
  // Not even a failure marker may be recorded for a cancelled run.
  EXPECT_FALSE(delays().contains(originUrl("/stall")));
}

TEST_F(DelayTests, ALostCoreStopsTheRestOfTheRunAndReleasesItsKeys) {
  loadOneGroup(40);
  setGlobalTestUrl(originUrl("/stall"));
  // Long enough that the 32 tests are still waiting when the core is killed, so it is the lost
  // core that ends them and not their own time-out.
  setDelayTestTimeout(20000);
  LogLines log;

  Outcome<void> outcome;
  auto watching = watch(proxies().delayTestGroups({*getGroup(groups(), u"G"_qs)}), &outcome);
  ASSERT_TRUE(pumpUntil([&] { return stalled() >= 32; }, 20000)) << stalled();
  const qint64 pid = livePid();
  // Must hold before the kill: a pid of 0 or below would signal a whole process group, the test's
  // own among them for 0.
  ASSERT_GT(pid, 0);
  ::kill(pid_t(pid), SIGKILL);

  ASSERT_TRUE(pumpUntil([&] { return outcome.done; }, 30000));
  // The 8 queued targets must not be sent to a core that is gone, so the count stays where it was
  // before the kill.
  EXPECT_EQ(stalled(), 32);
  EXPECT_TRUE(phases().isEmpty()) << phases().size();
  EXPECT_TRUE(log.has(u"Delay test failed for p"_qs));
}

TEST_F(DelayTests, APageGroupTestTakesTheSearchedProxiesAndIgnoresARepeatWhileRunning) {
  loadOneGroup(3);
  origin.routes.insert("/page", {ov::test::httpResponse(204, "No Content", {}, "")});
  setGlobalTestUrl(originUrl("/page"));
  // The upper-case query has to find p2, so the search ignores case.
  container().notifier(queryProvider(QueryTag::proxies)).setValue(u"P2"_qs);
  Outcome<void> first;
  auto watching = watch(proxies().delayTestPageGroup(u"G"_qs), &first);
  EXPECT_TRUE(container().read(delayTestingGroupsProvider).contains(u"G"_qs));
  Outcome<void> repeat;
  // The repeat must be done when the call returns, with no events pumped, while the first run goes
  // on and keeps its mark on the group.
  auto repeating = watch(proxies().delayTestPageGroup(u"G"_qs), &repeat);
  EXPECT_TRUE(repeat.done) << "a group under test is not tested again";
  ASSERT_TRUE(pumpUntil([&] { return first.done; }, 20000));
  EXPECT_FALSE(container().read(delayTestingGroupsProvider).contains(u"G"_qs));
  // Of the group's three members only the searched one has a result.
  EXPECT_EQ(delays().value(originUrl("/page")).keys(), QList<QString>{u"p2"_qs});

  // No match: no core call, and the mark is released.
  const qsizetype requests = requestsTo("/page");
  container().notifier(queryProvider(QueryTag::proxies)).setValue(u"nothing"_qs);
  run(proxies().delayTestPageGroup(u"G"_qs));
  EXPECT_EQ(requestsTo("/page"), requests);
  EXPECT_FALSE(container().read(delayTestingGroupsProvider).contains(u"G"_qs));

  // One proxy's test does not re-sort; results queued by events flush after 300 ms.
  const qint64 sort = container().read(sortNumProvider);
  run(proxies().proxyDelayTest(proxy(u"p3"_qs)));
  EXPECT_EQ(container().read(sortNumProvider), sort);
  // The address is only a key for the result here and is not contacted. The result is still held
  // back at 299 ms and appears at 300 ms.
  proxies().setDelay(Delay{u"p1"_qs, u"http://event/"_qs, 42, {}});
  advance(299ms);
  EXPECT_FALSE(delays().contains(u"http://event/"_qs));
  advance(1ms);
  EXPECT_EQ(delays().value(u"http://event/"_qs).value(u"p1"_qs), 42);
}

// A test that measured nothing is recorded as the core tells it: failed (-2), or timed out (-1)
// when the test's time-out ended it, so its card shows it.
TEST_F(DelayTests, ATestThatMeasuresNothingRecordsFailedOrOnceItsTimeOutPassedTimedOut) {
  // 40 proxies at a closed loopback port: every test fails at once.
  const quint16 closed = freePort();
  QString yaml = u"proxies:\n"_qs, members;
  for (int i = 1; i <= 40; ++i) {
    yaml += u"  - {name: c%1, type: socks5, server: 127.0.0.1, port: %2}\n"_qs.arg(i).arg(closed);
    members += (i > 1 ? u", c"_qs : u"c"_qs) + QString::number(i);
  }
  loadProfile(yaml + u"proxy-groups:\n  - {name: G, type: select, proxies: ["_qs + members + u"]}\nrules:\n  - MATCH,G\n"_qs);
  run(proxies().updateGroups());
  // All the refusals must arrive within this time, or they would be recorded as -1 and not -2. The
  // second half of the test relies on the same value.
  setDelayTestTimeout(1500);
  // With 40 targets and 32 slots, the last 8 run only if a failed test gives its slot back.
  run(proxies().delayTestGroups({*getGroup(groups(), u"G"_qs)}));
  const OrderedMap<QString, std::optional<qint64>> failed = delays().value(originUrl("/ok"));
  EXPECT_EQ(failed.size(), 40);
  for (const auto& [name, value] : failed) EXPECT_EQ(value, -2) << name.toStdString();
  EXPECT_TRUE(phases().isEmpty());

  // A working proxy to an origin that never answers: the core gives up at the time-out.
  loadOneGroup(1);
  // p1 itself works, so nothing but the silent origin can end this test, and the result is the
  // time-out marker.
  setGlobalTestUrl(originUrl("/stall"));
  Outcome<void> outcome;
  auto watching = watch(proxies().proxyDelayTest(proxy(u"p1"_qs)), &outcome);
  // Seeing the request at the origin proves that the proxy was reached, which rules out a refused
  // connection as the cause.
  ASSERT_TRUE(pumpUntil([&] { return stalled() >= 1; }, 20000));
  ASSERT_TRUE(pumpUntil([&] { return outcome.done; }, 30000));
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(delays().value(originUrl("/stall")).value(u"p1"_qs), -1);
}

}  // namespace
}  // namespace ov

/*
 * Checks the state the app holds in memory while it runs, such as logs, connections, external
 * providers, core status and the current page. Each test makes its own ProviderContainer, changes
 * state through a notifier and reads it back through the container; where notifications matter, a
 * listener records what it hears. Fetches are replaced by overrides that wait on a fake clock, so
 * they finish when the test advances it. Some values depend on others: a core status change clears
 * the stop reason or fetches the rules again, and a full setup empties several lists at once.
 */
#include "app/providers/app_state.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/providers/delay.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

class RuntimeTest : public ::testing::Test {
 protected:
  FakeClock clock;
  // Takes `clock` in its constructor, so it has to be declared after it. Members are destroyed in
  // reverse order, so this one also ends before the clock it refers to.
  ScopedAppClock scopedClock{clock};
};

TEST_F(RuntimeTest, TheLogKeepsTheNewest5000Lines) {
  ProviderContainer container;
  auto& logs = container.notifier(logsProvider);
  // Adds the numbers 0 to 5000, one more than fits. The line "0" drops out, so the list starts
  // with "1" and ends with "5000".
  for (int i = 0; i < 5001; ++i) logs.add(Log::app(QString::number(i)));
  const QList<Log> lines = container.read(logsProvider).list();
  ASSERT_EQ(lines.size(), 5000);
  EXPECT_TRUE(lines.first().payload.endsWith(QStringLiteral("1")));
  EXPECT_TRUE(lines.last().payload.endsWith(QStringLiteral("5000")));
}

TEST_F(RuntimeTest, EveryAppendNotifiesAndClearingAnEmptyListStillGivesANewValue) {
  ProviderContainer container;
  int heard = 0;
  // The subscription is kept in `sub` because listening lasts as long as that object does.
  auto sub = container.listen(trafficsProvider, [&](const auto&, const FixedList<Traffic>&) { ++heard; });
  container.notifier(trafficsProvider).addTraffic(Traffic{});
  container.notifier(trafficsProvider).addTraffic(Traffic{});
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(container.read(trafficsProvider).size(), 2);
  container.notifier(trafficsProvider).clear();
  container.notifier(trafficsProvider).clear();
  // Two appends and two clears make four. The second clear finds an empty list and is still heard,
  // so listeners can't take a notification as a sign that the content differs.
  EXPECT_EQ(heard, 4);
  EXPECT_TRUE(container.read(trafficsProvider).isEmpty());
  // Clearing empties the list but keeps its capacity; a plain new list without it would change how
  // many entries are held afterwards.
  EXPECT_EQ(container.read(trafficsProvider).maxLength(), kTrafficsCapacity);
}

// A connection "c1" the core announced just now, in the container's log.
TrackerInfo announced(Requests& requests) {
  // The caller gets a copy of the announced record, from which it can build the closing record
  // with the same id.
  TrackerInfo info;
  info.id = QStringLiteral("c1");
  info.start = DateTime::now();
  requests.addRequest(info);
  return info;
}

TEST_F(RuntimeTest, APollBegunBeforeAFullSetupIsDropped) {
  ProviderContainer container;
  auto& requests = container.notifier(requestsProvider);
  announced(requests);
  // Stands for the log as a poll saw it when it began. poll() gets it back at the end and can tell
  // by it whether the log was replaced in between.
  const ConnectionLog captured = container.read(requestsProvider);

  resetRuntimeForFullSetup(container);
  const ConnectionLog fresh = container.read(requestsProvider);
  TrackerPollBatch batch;
  // The reset put a new log in place, so the old poll is refused with false and the new log stays
  // as it was. Applying it would bring connections from before the setup back.
  EXPECT_FALSE(requests.poll(batch, captured, DateTime::now()));
  EXPECT_EQ(container.read(requestsProvider), fresh);
  TrackerPollBatch next;
  EXPECT_TRUE(requests.poll(next, fresh, DateTime::now())) << "one begun on the new log applies";
}

TEST_F(RuntimeTest, ClosingConnectionsThatAreNotOpenNotifiesNobody) {
  ProviderContainer container;
  int heard = 0;
  auto sub = container.listen(requestsProvider, [&](const auto&, const ConnectionLog&) { ++heard; });
  // The log is empty, so neither an unknown id nor closeAll() has anything to end, and no new
  // value may be published.
  container.notifier(requestsProvider).close({QStringLiteral("nope")});
  container.notifier(requestsProvider).closeAll();
  EXPECT_EQ(heard, 0);
}

// The core ends each close it makes with "core"; for a close the user asked for, the log keeps
// "local". An ask ends with its connection's record, a refusal, or the core going away.
TEST_F(RuntimeTest, AConnectionTheUserAskedToCloseEndsLocally) {
  // What happens between the user's ask and the core's record. A refusal and the loss of the core
  // both cancel the ask, so a later record is taken as the core tells it.
  enum class Then { nothing, refused, coreGone };
  struct Case {
    const char* name;
    bool asked;
    Then then;
    ConnectionEndReason told;  // by the core's record
    ConnectionEndReason kept;
  };
  const Case cases[] = {
      {"asked, closed by the core", true, Then::nothing, ConnectionEndReason::core, ConnectionEndReason::local},
      {"asked, but the remote closed first", true, Then::nothing, ConnectionEndReason::remote, ConnectionEndReason::remote},
      {"closed by the core unasked", false, Then::nothing, ConnectionEndReason::core, ConnectionEndReason::core},
      {"asked, refused", true, Then::refused, ConnectionEndReason::core, ConnectionEndReason::core},
      {"asked, the core gone before its record", true, Then::coreGone, ConnectionEndReason::core, ConnectionEndReason::core},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderContainer container;
    auto& requests = container.notifier(requestsProvider);
    const TrackerInfo info = announced(requests);
    // The ask also names "c2", which the log does not hold; such an id must not disturb the one
    // that is there.
    if (c.asked) requests.closeAsked({info.id, QStringLiteral("c2")});
    if (c.then == Then::refused) requests.closeFailed({info.id});
    if (c.then == Then::coreGone) requests.closeAll();
    TrackerInfo record = info;
    record.closedAt = DateTime::now();
    record.end.emplace();
    record.end->reason = c.told;
    record.end->endedAt = DateTime::now();
    record.end->message = QStringLiteral("closed by the core");
    // This overload takes the core's own records. It comes last in each case, after the ask and
    // after a refusal or the loss of the core, since the reason is settled when the record
    // arrives.
    requests.close(QList<ClosedRequest>{ClosedRequest{info.id, record}});
    const std::optional<TrackerInfo> logged = container.read(requestsProvider)[info.id];
    ASSERT_TRUE(logged && logged->end);
    EXPECT_EQ(logged->end->reason, c.kept);
  }
}

TEST_F(RuntimeTest, SetProviderReplacesOnlyAKnownProvider) {
  ExternalProvider a;
  a.name = QStringLiteral("a");
  ExternalProvider b;
  b.name = QStringLiteral("b");
  // Seeds the list through an override, so no fetch is needed and the listener below starts at
  // zero.
  ProviderContainer container({providersProvider.overrideWithValue({a, b})});
  int heard = 0;
  auto sub = container.listen(providersProvider, [&](const auto&, const QList<ExternalProvider>&) { ++heard; });
  auto& providers = container.notifier(providersProvider);
  providers.setProvider(std::nullopt);
  ExternalProvider unknown;
  unknown.name = QStringLiteral("z");
  providers.setProvider(unknown);
  // Neither nullopt nor the unknown "z" changes the list: setProvider() updates entries and never
  // adds one.
  EXPECT_EQ(heard, 0);
  ExternalProvider updated = b;
  updated.count = 12;
  // The entry is found by its name, "b", and replaced where it stands, so index 1 shows the new
  // count and index 0 is untouched.
  providers.setProvider(updated);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(container.read(providersProvider)[1].count, 12);
  EXPECT_EQ(container.read(providersProvider)[0].name, QStringLiteral("a"));
}

// The parameters are taken by value because the body goes on after the delay, when the caller's
// temporaries are gone. `fail` is thus fixed at the call, and the exception comes out where the
// result is awaited.
QCoro::Task<QList<ExternalProvider>> providersLater(QList<ExternalProvider> list, bool fail) {
  co_await delay(milliseconds(10));
  if (fail) throw std::runtime_error("provider.list failed");
  co_return list;
}

TEST_F(RuntimeTest, SyncProvidersReplacesTheListOrLeavesItOnFailure) {
  ExternalProvider a;
  a.name = QStringLiteral("a");
  bool fail = false;
  // The lambda captures `fail` by reference and reads it at each fetch, so setting it to true
  // later makes the second sync fail with the same container.
  ProviderContainer container({externalProvidersFetchProvider.overrideWithValue(
      [&] { return providersLater({a}, fail); })});
  bool done = false;
  // Named: a coroutine lambda must outlive its suspensions.
  auto run1 = [&]() -> QCoro::Task<void> {
    co_await container.notifier(providersProvider).syncProviders();
    done = true;
  };
  // A QCoro task starts running when it is called and goes on when the returned object is dropped.
  // It stops at the 10 ms delay until the clock is advanced.
  run1();
  clock.advance(milliseconds(10));
  EXPECT_TRUE(done);
  EXPECT_EQ(container.read(providersProvider).size(), 1);

  fail = true;
  bool failed = false;
  // Named: a coroutine lambda must outlive its suspensions.
  auto run2 = [&]() -> QCoro::Task<void> {
    try {
      co_await container.notifier(providersProvider).syncProviders();
    } catch (const std::runtime_error&) {
      failed = true;
    }
  };
  run2();
  clock.advance(milliseconds(10));
  EXPECT_TRUE(failed);
  // The error reaches the caller, but the list from the first sync remains; a failed fetch must
  // not empty it.
  EXPECT_EQ(container.read(providersProvider).size(), 1);
}

TEST_F(RuntimeTest, TheStopReasonShowsOnlyWhileTheCoreIsDown) {
  ProviderContainer container;
  auto& status = container.notifier(coreStatusProvider);
  status.setValue(CoreStatus::connected);
  status.setValue(CoreStatus::disconnected);
  container.notifier(coreStopReasonProvider).setValue(QStringLiteral("core crashed"));
  EXPECT_EQ(container.read(coreStopReasonProvider), QStringLiteral("core crashed"));
  // `connecting` is enough to clear the reason; it does not wait until the core is connected.
  status.setValue(CoreStatus::connecting);
  EXPECT_EQ(container.read(coreStopReasonProvider), std::nullopt);
}

QCoro::Task<RuleTable> rulesLater(int* fetches) {
  // Counts before the first suspension, so the test sees a fetch as soon as it starts, without
  // advancing the clock.
  ++*fetches;
  co_await delay(milliseconds(5));
  co_return RuleTable::fromJson(Json::parse(R"({"rules":[{"type":"MATCH","payload":""}]})"));
}

TEST_F(RuntimeTest, TheRuleTableIsFetchedAgainEachTimeTheCoreConnects) {
  int fetches = 0;
  ProviderContainer container({rulesFetchProvider.overrideWithValue([&] { return rulesLater(&fetches); })});
  // The listener keeps the provider in use. The first fetch starts with it, and later changes
  // fetch again at once instead of waiting for the next read.
  auto sub = container.listen(activeRulesProvider, [](const auto&, const AsyncValue<RuleTable>&) {});
  EXPECT_EQ(fetches, 1);
  clock.advance(milliseconds(5));
  EXPECT_EQ(container.read(activeRulesProvider).value().size(), 1);
  auto& status = container.notifier(coreStatusProvider);
  status.setValue(CoreStatus::connected);
  EXPECT_EQ(fetches, 2);
  status.setValue(CoreStatus::connected);  // a repeat is no change
  EXPECT_EQ(fetches, 2);
  // Going down fetches nothing by itself: the count goes from 2 to 3 across both lines, for the
  // new connection alone.
  status.setValue(CoreStatus::disconnected);
  status.setValue(CoreStatus::connected);
  EXPECT_EQ(fetches, 3);
  // A setup invalidates it too.
  container.invalidate(activeRulesProvider);
  EXPECT_EQ(fetches, 4);
  clock.advance(milliseconds(5));  // the fetches still under way end before the container
  EXPECT_EQ(container.read(activeRulesProvider).value().size(), 1);
}

TEST_F(RuntimeTest, SeedingFromTheInitialAppState) {
  const AppState state = AppState::initial(Brightness::light, 10);
  const auto overrides = buildAppStateOverrides(state);
  // Counts the overrides, so this number has to change together with the list that
  // buildAppStateOverrides() returns.
  EXPECT_EQ(overrides.size(), 20);
  ProviderContainer container(overrides);
  // The seeded status and brightness differ from the starting values checked on `plain`, so a lost
  // override would show here.
  EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connecting);
  EXPECT_EQ(container.read(versionProvider), 10);
  EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light);
  EXPECT_EQ(container.read(logsProvider).maxLength(), 5000);
  // Without seeding, the notifiers' own starting values.
  ProviderContainer plain;
  EXPECT_EQ(plain.read(coreStatusProvider), CoreStatus::disconnected);
  EXPECT_EQ(plain.read(systemBrightnessProvider), Brightness::dark);
}

TEST_F(RuntimeTest, ViewModeThresholds) {
  struct Case {
    double width;
    ViewMode mode;
  };
  // The upper bounds belong to the smaller mode: 600 is still mobile and 600.5 is laptop, 840 is
  // still laptop and 841 is desktop. NaN compares false with any number and ends up as desktop.
  const Case cases[] = {{0, ViewMode::mobile},      {600, ViewMode::mobile},   {600.5, ViewMode::laptop},
                        {840, ViewMode::laptop},    {841, ViewMode::desktop},  {std::nan(""), ViewMode::desktop}};
  ProviderContainer container;
  for (const Case& c : cases) {
    container.notifier(viewSizeProvider).setValue(QSizeF(c.width, 500));
    EXPECT_EQ(container.read(viewModeProvider), c.mode) << c.width;
    EXPECT_EQ(container.read(isMobileViewProvider), c.mode == ViewMode::mobile) << c.width;
  }
}

TEST_F(RuntimeTest, TheAppIsVisibleWhenShownAndOnScreen) {
  ProviderContainer container;
  QList<bool> heard;
  auto sub = container.listen(appVisibleProvider, [&](const auto&, bool v) { heard.append(v); });
  container.notifier(screensSeenProvider).setValue(false);
  container.notifier(appVisibleProvider).shown(AppVisible::shownIn(QStringLiteral("resumed")));
  EXPECT_FALSE(container.read(appVisibleProvider));
  container.notifier(screensSeenProvider).setValue(true);  // no lifecycle event needed
  EXPECT_TRUE(container.read(appVisibleProvider));
  container.notifier(appVisibleProvider).shown(AppVisible::shownIn(QStringLiteral("hidden")));
  EXPECT_FALSE(container.read(appVisibleProvider));
  // Four steps give three notifications. "resumed" arrives while the screens are off, so the value
  // stays false and nobody is told; turning the screens on then gives true without another event.
  EXPECT_EQ(heard, (QList<bool>{false, true, false}));
}

TEST_F(RuntimeTest, ToProfilesWhileOnProfilesNotifiesNobody) {
  ProviderContainer container;
  int heard = 0;
  auto sub = container.listen(currentPageLabelProvider, [&](const auto&, PageLabel) { ++heard; });
  container.notifier(currentPageLabelProvider).toProfiles();
  container.notifier(currentPageLabelProvider).toProfiles();
  // The first call changes the page and is heard; the second finds it already there.
  EXPECT_EQ(heard, 1);
}

TEST_F(RuntimeTest, SearchesAndSelectionsGoWhenTheirViewCloses) {
  ProviderContainer container;
  {
    // Both subscriptions live in this inner block, and leaving it stands for closing the view.
    auto view = container.listen(itemsProvider(QStringLiteral("rules")), [](const auto&, const QSet<QString>&) {});
    container.notifier(itemsProvider(QStringLiteral("rules"))).setValue({QStringLiteral("1"), QStringLiteral("2")});
    auto search = container.listen(queryProvider(QueryTag::proxies), [](const auto&, const QString&) {});
    // The proxies sheet saves the search, clears it while open and puts it back.
    auto& query = container.notifier(queryProvider(QueryTag::proxies));
    query.setValue(QStringLiteral("hk"));
    const QString saved = query.value();
    // The search is empty for a moment while its listener stays, so the state is not dropped and
    // the saved text can be put back.
    query.setValue({});
    query.setValue(saved);
    EXPECT_EQ(container.read(queryProvider(QueryTag::proxies)), QStringLiteral("hk"));
  }
  // Runs the work still pending after the listeners have gone. The read below then finds a new,
  // empty selection, not the two ids set before.
  clock.flush();
  EXPECT_TRUE(container.read(itemsProvider(QStringLiteral("rules"))).isEmpty());
}

// The download reports its progress often; listeners hear only a different state.
TEST_F(RuntimeTest, AnUpdateDownloadNotifiesOnlyWhenItsStateChanges) {
  ProviderContainer container;
  QList<std::optional<UpdateDownload>> heard;
  auto sub = container.listen(updateDownloadStateProvider,
                              [&](const auto&, const std::optional<UpdateDownload>& v) { heard.append(v); });
  EXPECT_FALSE(container.read(updateDownloadStateProvider).has_value());
  auto& state = container.notifier(updateDownloadStateProvider);
  const QString tag = QStringLiteral("v1.2.0");
  state.setValue(UpdateDownloading{tag, 0, 0});
  state.setValue(UpdateDownloading{tag, 0, 0});
  state.setValue(UpdateDownloading{tag, 4096, 8192});
  state.setValue(UpdateReady{tag, QStringLiteral("/cache/update/setup.exe")});
  state.setValue(UpdateReady{tag, QStringLiteral("/cache/update/setup.exe")});
  state.setValue(std::nullopt);
  // Six values are set, but the repeated 0 of 0 and the repeated ready state are equal to the ones
  // before them. That leaves 0 of 0, 4096 of 8192, ready and nullopt.
  ASSERT_EQ(heard.size(), 4);
  EXPECT_EQ(std::get<UpdateDownloading>(*heard[1]).received, 4096);
  EXPECT_TRUE(std::holds_alternative<UpdateReady>(*heard[2]));
  EXPECT_FALSE(heard[3].has_value());
}

TEST_F(RuntimeTest, AFullSetupResetsTheRuntimeLists) {
  ProviderContainer container;
  container.notifier(logsProvider).add(Log::app(QStringLiteral("x")));
  container.notifier(dnsQueryCountProvider).update([](qint64 n) { return n + 1; });
  container.notifier(requestCountProvider).update([](qint64 n) { return n + 1; });
  container.notifier(dnsQueriesProvider).addQuery(DnsQuery{});
  // Resets lists and counters together, so a counter can't go on from entries that are no longer
  // in its list. The emptied query list keeps its limit of 3000.
  resetRuntimeForFullSetup(container);
  EXPECT_TRUE(container.read(logsProvider).isEmpty());
  EXPECT_TRUE(container.read(dnsQueriesProvider).isEmpty());
  EXPECT_EQ(container.read(dnsQueriesProvider).maxLength(), 3000);
  EXPECT_EQ(container.read(dnsQueryCountProvider), 0);
  EXPECT_EQ(container.read(requestCountProvider), 0);
}

}  // namespace
}  // namespace ov

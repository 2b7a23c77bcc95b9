#include "app/manager/core_manager.h"

#include "app/providers/app_state.h"
#include "app/providers/progress.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "tests/app/managers/manager_fixture.h"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

class CoreManagerTest : public ManagerFixture {
 protected:
  CoreManagerState& mount() {
    tester.pumpWidget(tk::make<CoreManager>(tk::make<tk::SizedBox>(0.0, 0.0)));
    auto* state = tester.findState<CoreManagerState>();
    EXPECT_NE(state, nullptr);
    return *state;
  }
  void setStatus(CoreStatus status) { container().notifier(coreStatusProvider).setValue(status); }
  static Log log(LogLevel level, const QString& text) {
    Log l;
    l.logLevel = level;
    l.payload = text;
    return l;
  }
  static TrackerInfo request(const QString& id) {
    TrackerInfo info;
    info.id = id;
    return info;
  }
};

TEST_F(CoreManagerTest, ErrorLogsShowOneBannerPerThreeSecondsAndAllReachTheList) {
  auto& state = mount();
  state.onLog(log(LogLevel::info, QStringLiteral("plain")));
  for (int i = 0; i < 10; ++i) {
    state.onLog(log(LogLevel::error, QStringLiteral("bad %1").arg(i)));
    clock.advance(100ms);
  }
  EXPECT_EQ(banners, QList<QString>{QStringLiteral("bad 0")});
  EXPECT_EQ(container().read(logsProvider).size(), 11);

  clock.advance(2s);  // 3 s after the first
  state.onLog(log(LogLevel::error, QStringLiteral("again")));
  EXPECT_EQ(banners, (QList<QString>{QStringLiteral("bad 0"), QStringLiteral("again")}));
}

TEST_F(CoreManagerTest, ACrashCountsOnlyWhileConnectedAndShowsItsBannerOnlyWhenResumed) {
  auto& state = mount();
  state.onCrash(QStringLiteral("ignored"));
  EXPECT_EQ(container().read(coreStatusProvider), CoreStatus::disconnected);
  EXPECT_EQ(container().read(coreStopReasonProvider), std::nullopt);
  EXPECT_EQ(count(QStringLiteral("onCoreLost")), 0);

  struct Case {
    tk::AppLifecycleState lifecycle;
    int banners;
  };
  for (const Case& c : {Case{tk::AppLifecycleState::hidden, 0}, Case{tk::AppLifecycleState::resumed, 1}}) {
    banners.clear();
    tk::setAppLifecycleState(c.lifecycle);
    setStatus(CoreStatus::connected);
    state.onCrash(QStringLiteral("core died"));
    EXPECT_EQ(container().read(coreStatusProvider), CoreStatus::disconnected);
    EXPECT_EQ(container().read(coreStopReasonProvider), QStringLiteral("core died"));
    EXPECT_EQ(banners.size(), c.banners);
  }
  EXPECT_EQ(count(QStringLiteral("onCoreLost")), 2);
}

TEST_F(CoreManagerTest, RequestsAndDnsQueriesAreListedAndCounted) {
  auto& state = mount();
  state.onRequest(request(QStringLiteral("a")));
  state.onRequest(request(QStringLiteral("b")));
  state.onRequestTraffic({{QStringLiteral("a"), TrafficFigures{10, 5}}});
  EXPECT_EQ(container().read(requestCountProvider), 2);
  auto log = container().read(requestsProvider);
  EXPECT_EQ(log.activeCount(), 2);
  EXPECT_EQ(log[QStringLiteral("a")]->download, 10);

  state.onRequestsClosed({ClosedRequest{QStringLiteral("a"), std::nullopt}});
  EXPECT_EQ(container().read(requestsProvider).activeCount(), 1);

  DnsQuery query;
  query.domain = QStringLiteral("example.test");
  state.onDns(query);
  EXPECT_EQ(container().read(dnsQueryCountProvider), 1);
  EXPECT_EQ(container().read(dnsQueriesProvider).size(), 1);
}

TEST_F(CoreManagerTest, ABurstOfDelaysRefreshesTheGroupsOnceFiveSecondsAfterTheLast) {
  QList<QString> delays;
  ports->setDelay = [&](const Delay& d) { delays.append(d.name); };
  auto& state = mount();
  for (int i = 0; i < 5; ++i) {
    Delay d;
    d.name = QStringLiteral("p%1").arg(i);
    state.onDelay(d);
    clock.advance(1s);
  }
  EXPECT_EQ(delays.size(), 5);
  clock.advance(3900ms);
  EXPECT_EQ(count(QStringLiteral("updateGroupsDebounce")), 0);
  clock.advance(200ms);
  EXPECT_EQ(count(QStringLiteral("updateGroupsDebounce")), 1);
}

TEST_F(CoreManagerTest, ALoadedProviderRefreshesTheGroupsOnlyWhileMounted) {
  auto& state = mount();
  state.onLoaded(QStringLiteral("rules"));
  clock.flush();
  EXPECT_EQ(core->methods, QList<QString>{QStringLiteral("provider.get")});
  clock.advance(5s);
  EXPECT_EQ(count(QStringLiteral("updateGroupsDebounce")), 1);

  state.onLoaded(QStringLiteral("rules"));
  clock.flush();
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the stack goes before the quiet time ends
  clock.advance(5s);
  EXPECT_EQ(count(QStringLiteral("updateGroupsDebounce")), 1);
}

TEST_F(CoreManagerTest, AFailedProviderLookupChangesNothing) {
  core->failing = true;
  auto& state = mount();
  state.onLoaded(QStringLiteral("rules"));
  clock.advance(6s);
  EXPECT_EQ(count(QStringLiteral("updateGroupsDebounce")), 0);
}

TEST_F(CoreManagerTest, DialerLoopsShowOneBannerPerThreeSeconds) {
  auto& state = mount();
  state.onDialerLoop(QStringLiteral("relay"));
  state.onDialerLoop(QStringLiteral("relay"));
  EXPECT_EQ(banners, QList<QString>{dialerProxyLoopStopped(QStringLiteral("relay"))});
  EXPECT_TRUE(banners[0].startsWith(QStringLiteral("Dialing through relay leads back")));
  clock.advance(3s);
  state.onDialerLoop(QStringLiteral("relay"));
  EXPECT_EQ(banners.size(), 2);
}

TEST_F(CoreManagerTest, SwitchingProfilesRunsOneFullSetupAfterTheFrame) {
  mount();
  container().notifier(currentProfileIdProvider).setValue(7);
  EXPECT_EQ(count(QStringLiteral("fullSetup")), 0);
  clock.flush();
  EXPECT_EQ(count(QStringLiteral("fullSetup")), 1);
  container().notifier(currentProfileIdProvider).setValue(7);
  clock.flush();
  EXPECT_EQ(count(QStringLiteral("fullSetup")), 1);
}

TEST_F(CoreManagerTest, TurningMitmOnRunsTheModulesUpdateOnce) {
  mount();
  auto setMitm = [&](bool enable) {
    container().notifier(patchClashConfigProvider).update([enable](PatchClashConfig patch) {
      patch.mitm.enable = enable;
      return patch;
    });
  };
  setMitm(false);
  setMitm(true);
  setMitm(false);
  EXPECT_EQ(count(QStringLiteral("mitmAutoUpdate")), 1);
}

TEST_F(CoreManagerTest, TheLogStreamFollowsTheConnectionAndTheSetting) {
  mount();
  setStatus(CoreStatus::connected);
  clock.flush();
  EXPECT_EQ(core->methods, QList<QString>{QStringLiteral("log.stop")});

  container().notifier(requestsProvider).addRequest(request(QStringLiteral("x")));
  setStatus(CoreStatus::disconnected);
  EXPECT_EQ(container().read(requestsProvider).activeCount(), 0);

  core->methods.clear();
  container().notifier(appSettingProvider).update([](AppSettingProps s) {
    s.openLogs = true;
    return s;
  });
  clock.flush();
  EXPECT_TRUE(core->methods.isEmpty());
  setStatus(CoreStatus::connected);
  clock.flush();
  EXPECT_EQ(core->methods, QList<QString>{QStringLiteral("log.start")});
}

TEST_F(CoreManagerTest, SettingsChangesReachTheSetup) {
  mount();
  // A live field goes out as an update; a field the profile's set-up depends on re-applies it.
  container().notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
    patch.mixedPort = 7999;
    return patch;
  });
  EXPECT_EQ(count(QStringLiteral("updateConfigDebounce")), 1);
  EXPECT_EQ(count(QStringLiteral("applyProfileDebounce")), 0);
  container().notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
    patch.mitm.enable = true;
    return patch;
  });
  EXPECT_EQ(count(QStringLiteral("applyProfileDebounce")), 1);
}

TEST_F(CoreManagerTest, TheLayerListensToCoreEventsOnlyWhileMounted) {
  auto& state = mount();
  CoreEventListener* listener = &state;
  // Registered: removing it once takes the one registration out, so a second removal is a no-op.
  coreEventManager().removeListener(listener);
  coreEventManager().addListener(listener);
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  EXPECT_EQ(tester.findState<CoreManagerState>(), nullptr);
}

// Nothing else reads the watchdog: the manager's start creates it, and it runs from then on.
TEST_F(CoreManagerTest, ItsStartSetsTheWatchdogOfStaleUpdatingMarksGoing) {
  mount();
  container().notifier(updatingKeysProvider).start(QStringLiteral("geo"), UpdatingScope::core);
  clock.advance(180s);
  EXPECT_FALSE(container().read(updatingKeysProvider).contains(QStringLiteral("geo")));
}

TEST_F(CoreManagerTest, ChangedAddedRulesApplyTheCurrentProfileAgainUnlessItIsBuiltFieldByField) {
  struct Case {
    const char* name;
    std::optional<Profile> current;
    int applies;
  };
  for (const Case& c : std::initializer_list<Case>{{"a URL profile", Profile::normal(QStringLiteral("Sub")), 1},
                                                   {"a custom profile", Profile::custom(QStringLiteral("Mine")), 0},
                                                   {"no profile", std::nullopt, 0}}) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{coreHandlerProvider.overrideWithValue(std::static_pointer_cast<CoreHandlerInterface>(core)),
                             managerPortsProvider.overrideWithValue(ports), currentProfileProvider.overrideWithValue(c.current)}));
    calls.clear();
    mount();
    // The first load of the stored rules is no change.
    container().notifier(globalRulesProvider).setValue(QList<Rule>{Rule::parse(u"DOMAIN,a.test,DIRECT", 1)});
    EXPECT_EQ(count(QStringLiteral("applyProfileDebounce")), 0) << c.name;
    container().notifier(globalRulesProvider).setValue(
        QList<Rule>{Rule::parse(u"DOMAIN,blocked.test,REJECT", 2), Rule::parse(u"DOMAIN,a.test,DIRECT", 1)});
    EXPECT_EQ(count(QStringLiteral("applyProfileDebounce")), c.applies) << c.name;
  }
}

}  // namespace
}  // namespace ov::testing

/*
 * Checks the state derived from profiles, service settings and the core's replies, with the
 * database readers and the core replaced by fakes. Tests write inputs through notifiers and read
 * the derived providers back; where recomputation matters, a counter in the fake or in a listener
 * shows whether it took place. Asynchronous providers are awaited by small coroutines that need a
 * flush of the fake clock before their result is read.
 */
#include "app/providers/profile_state.h"

#include <gtest/gtest.h>

#include "app/core/core_handler_interface.h"
#include "app/providers/config.h"
#include "app/providers/service_status.h"
#include "state_fixture.h"

namespace ov {
namespace {

// Database reads answered from memory, counting each.
struct FakeReads {
  int normal = 0;
  int custom = 0;
  // The returned readers capture this object, so it has to outlive the container that uses them;
  // the fixture declares it first for that reason.
  SetupReaders readers() {
    SetupReaders r;
    r.normal = [this](qint64 id, std::optional<qint64> scriptId) -> QCoro::Task<SetupReaders::Normal> {
      ++normal;
      SetupReaders::Normal read;
      read.addedRules = {Rule::parse(u"DOMAIN,added.test,DIRECT", id)};
      if (scriptId == 5) read.script = Script{};  // script 6 was deleted
      co_return read;
    };
    r.custom = [this](qint64) -> QCoro::Task<SetupReaders::Custom> {
      ++custom;
      SetupReaders::Custom read;
      CustomProxy p;
      p.id = 1;
      read.appProxies = {p};
      read.proxyDialers.insert(1, QStringLiteral("Out"));
      co_return read;
    };
    return r;
  }
};

class ProfileStateTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  FakeReads reads;
  ProviderContainer container{{setupReadersProvider.overrideWithValue(reads.readers())}};

  // If the setup has not settled after one flush, value() throws, so a stuck or failed read fails
  // the test and does not hang it.
  SetupState setupOf(std::optional<qint64> id) {
    std::optional<SetupState> state;
    auto run = [&]() -> QCoro::Task<void> { state = co_await container.future(setupStateProvider(id)); };
    auto task = run();
    clock.flush();
    return state.value();
  }
  void setProfiles(QList<Profile> profiles) { container.notifier(profilesProvider).setValue(std::move(profiles)); }
};

Profile profile(qint64 id, ProfileType type, const QString& label, const QString& url = QString()) {
  Profile p;
  p.id = id;
  p.type = type;
  p.label = label;
  p.url = url;
  return p;
}

TEST_F(ProfileStateTest, SetupStatesReadWhatTheirProfileKindNeeds) {
  const SetupState none = setupOf(std::nullopt);
  EXPECT_EQ(none.profileType, ProfileType::file);
  EXPECT_TRUE(none.addedRules.isEmpty() && none.appProxies.isEmpty() && !none.script);
  // Without a profile the state is built from defaults and the database is left alone.
  EXPECT_EQ(reads.normal + reads.custom, 0);

  // The two kinds use different readers: the url profile gets its added rules from the normal one,
  // the custom profile its proxies and dialers from the custom one.
  Profile url = profile(1, ProfileType::url, "Main", "https://sub.example.test/a");
  url.scriptId = 6;
  Profile custom = profile(2, ProfileType::custom, "Mine");
  setProfiles({url, custom});
  const SetupState a = setupOf(1);
  EXPECT_EQ(a.addedRules.size(), 1);
  EXPECT_FALSE(a.script);  // its script is gone
  EXPECT_TRUE(a.profileProviders.isEmpty());
  const SetupState b = setupOf(2);
  EXPECT_EQ(b.profileType, ProfileType::custom);
  EXPECT_EQ(b.appProxies.size(), 1);
  EXPECT_TRUE(b.addedRules.isEmpty());
  EXPECT_EQ(b.proxyDialers.value(1), QStringLiteral("Out"));
  // Only the custom profile is offered other profiles as providers, and it does not list itself.
  EXPECT_EQ(b.profileProviders.keys(), QList<QString>{QStringLiteral("Main")});
  EXPECT_TRUE(b.mitmModules.isEmpty());
}

TEST_F(ProfileStateTest, ProviderLabelsAndOverridesFollowTheProfiles) {
  // Four cases at once: " Same " is trimmed and so collides with profile 3, the custom profile is
  // left out, and the empty label of profile 4 is replaced by the host of its URL.
  setProfiles({profile(1, ProfileType::url, " Same ", "https://a.example.test/x"),
               profile(2, ProfileType::custom, "Custom"), profile(3, ProfileType::file, "Same"),
               profile(4, ProfileType::url, "", "https://host.example.test/sub")});
  const auto labels = container.read(profileProvidersProvider);
  EXPECT_EQ(labels.keys(), (QList<QString>{"Same", "host.example.test"}));
  EXPECT_EQ(labels.value(QStringLiteral("Same")), 3);  // the later namesake

  container.notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
    // Of these three keys only nameserver reaches the profile's overrides; enable and fakeIpRange
    // are dropped.
    p.dnsOverrideKeys = {DnsOverrideKey::enable, DnsOverrideKey::fakeIpRange, DnsOverrideKey::nameserver};
    return p;
  });
  EXPECT_EQ(container.read(profileOverridesProvider(1)).dnsOverrideKeys,
            OrderedSet<DnsOverrideKey>{DnsOverrideKey::nameserver});

  container.notifier(currentProfileIdProvider).setValue(3);
  EXPECT_EQ(container.read(currentProfileProvider)->id, 3);
  int currentChanges = 0;
  // Profile 3 is current and profile 1 is the one renamed, so the list changes while the selected
  // profile compares equal and the listener stays quiet.
  auto sub = container.listen(currentProfileProvider, [&](const auto&, const auto&) { ++currentChanges; });
  container.notifier(profilesProvider).update([](QList<Profile> list) {
    list[0].label = QStringLiteral("Renamed");
    return list;
  });
  EXPECT_EQ(currentChanges, 0);  // another profile changed
}

TEST(ServiceTargets, OrderAndEnabledTargetsFollowTheSettings) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  ProviderContainer container;
  EXPECT_EQ(container.read(serviceTargetsProvider), allServiceTargets());
  container.notifier(appSettingProvider).update([](AppSettingProps s) {
    // An unknown id is skipped and a repeated one counts once. The targets not named follow in
    // their default order, so google comes second and the total stays 13.
    s.serviceOrder = {QStringLiteral("github"), QStringLiteral("nothing"), QStringLiteral("github")};
    return s;
  });
  const auto ordered = container.read(serviceTargetsProvider);
  EXPECT_EQ(ordered.first(), ServiceTarget::github);
  EXPECT_EQ(ordered[1], ServiceTarget::google);
  EXPECT_EQ(ordered.size(), 13);
  container.notifier(appSettingProvider).update([](AppSettingProps s) {
    // Disabling every target does not leave an empty list: the enabled targets fall back to all
    // 13.
    for (ServiceTarget t : allServiceTargets()) s.disabledServices.append(serviceTargetId(t));
    return s;
  });
  EXPECT_EQ(container.read(enabledServiceTargetsProvider).size(), 13);
  EXPECT_EQ(container.read(shownServiceCountProvider), 2);
  EXPECT_EQ(serviceTargetLabel(ServiceTarget::disneyPlus), QStringLiteral("Disney+"));
}


// Answers "probe.services" with one available item per name sent, and keeps the names.
class EchoServicesCore final : public CoreHandlerInterface {
 public:
  QList<Json> sent;

 protected:
  QCoro::Task<std::any> _call(CoreMethod, Json arguments, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    sent.append(arguments);
    Json items = Json::array();
    // Each name returns exactly as it was sent, so the provider has to map it back to a target; a
    // name it did not recognize would be missing from the answers.
    for (const Json& name : arguments["names"])
      items.push_back(Json{{"name", name}, {"status", "available"}, {"core-epoch", 3}, {"route-version", 4}});
    co_return std::any(items);
  }
};

TEST(ServiceTargets, EachTargetIsProbedUnderTheNameTheCoreKnows) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  auto core = std::make_shared<EchoServicesCore>();
  ProviderContainer container{{coreHandlerProvider.overrideWithValue(core)}};
  // Gives the provider a listener for the whole loop, so its state does not depend on the single
  // probes.
  auto keep = container.listen(serviceStatusProvider, [](const auto&, const auto&) {});
  struct Case {
    ServiceTarget target;
    const char* id;
    const char* icon;
  };
  const Case cases[] = {{ServiceTarget::disneyPlus, "disney-plus", "assets/images/services/disneyplus.svg"},
                        {ServiceTarget::primeVideo, "prime-video", "assets/images/services/primevideo.svg"},
                        {ServiceTarget::google, "google", "assets/images/services/google.svg"},
                        {ServiceTarget::chatgpt, "chatgpt", "assets/images/services/openai.svg"}};  // a picture not named by the id
  for (const Case& c : cases) {
    EXPECT_EQ(serviceTargetId(c.target), QLatin1String(c.id));
    EXPECT_EQ(serviceTargetIcon(c.target), QLatin1String(c.icon));
    RouteState route;
    // A proxied route with nothing else filled in; the request then carries an empty proxy name.
    route.proxied = true;
    std::optional<OrderedMap<ServiceTarget, ServiceProbeAnswer>> answers;
    auto run = [&]() -> QCoro::Task<void> {
      answers = co_await container.notifier(serviceStatusProvider).probe(c.target, route);
    };
    auto task = run();
    // The probe runs on the fake clock's queue, so the answers are there only after this flush.
    clock.flush();
    ASSERT_TRUE(answers) << c.id;
    ASSERT_TRUE(answers->contains(c.target)) << c.id;
    EXPECT_EQ(answers->find(c.target)->value->status, ServiceProbeStatus::available) << c.id;
    EXPECT_EQ(answers->find(c.target)->routeVersion, std::optional<qint64>(4));
    EXPECT_EQ(core->sent.last()["names"], Json::array({c.id}));
    EXPECT_EQ(core->sent.last()["proxy-name"], "");
  }
  // Only "prime-video" is a known id. "disneyPlus" is skipped like any unknown string, so second
  // place goes to google, the first of the default order.
  EXPECT_EQ(orderServiceTargets({QStringLiteral("prime-video"), QStringLiteral("disneyPlus")}).first(), ServiceTarget::primeVideo);
  EXPECT_EQ(orderServiceTargets({QStringLiteral("prime-video"), QStringLiteral("disneyPlus")})[1], ServiceTarget::google)
      << "the old spelling is no id";
}

// Answers "profile.base" with the given match lines, or fails while `failing` is set.
class FakeBaseCore final : public CoreHandlerInterface {
 public:
  QList<QString> matchRules;
  bool failing = false;
  int calls = 0;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    // Failed calls count too, since this comes before the throw.
    ++calls;
    if (failing) throw CoreMethodException(QStringLiteral("profile_invalid"), coreMethodWireName(method));
    Json lines = Json::array();
    for (const QString& line : matchRules) lines.push_back(line.toStdString());
    co_return std::any(Json{{"config", Json::object()}, {"digest", "d"}, {"match-rules", lines}});
  }
};

TEST(ProfileMatchTarget, TheLastMatchRuleOfTheCoresReadingWithoutAScript) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  auto core = std::make_shared<FakeBaseCore>();
  // The last rule with a target decides: "MATCH," names none, so Fallback wins over the earlier
  // Proxy.
  core->matchRules = {QStringLiteral("MATCH,Proxy"), QStringLiteral("MATCH,Fallback"), QStringLiteral("MATCH,")};
  ProviderContainer container{{coreHandlerProvider.overrideWithValue(core)}};
  // The outer optional tells that the future completed, the inner one whether the profile has a
  // target. A future that failed or is still pending makes value() throw.
  auto targetOf = [&](qint64 id) {
    std::optional<std::optional<QString>> target;
    auto run = [&]() -> QCoro::Task<void> { target = co_await container.future(profileMatchTargetProvider(id)); };
    auto task = run();
    clock.flush();
    return target.value();
  };
  container.notifier(profilesProvider).setValue({profile(1, ProfileType::url, "Remote"), profile(2, ProfileType::custom, "Mine")});
  // Keeps the result for profile 1 alive between reads, so the call count below shows real
  // recomputations and not a provider started anew.
  auto watching = container.listen(profileMatchTargetProvider(1), [](const auto&, const auto&) {});
  EXPECT_EQ(targetOf(1), std::optional<QString>(QStringLiteral("Fallback")));  // the empty target is passed over
  EXPECT_EQ(targetOf(2), std::nullopt);   // custom: the core is not asked
  EXPECT_EQ(targetOf(9), std::nullopt);   // no such profile
  EXPECT_EQ(core->calls, 1);

  container.notifier(profilesProvider).update([](QList<Profile> list) {
    list[0].label = QStringLiteral("Renamed");  // neither type nor update time
    return list;
  });
  // Gives a recomputation the chance to run, so the unchanged count means that none was triggered.
  clock.flush();
  EXPECT_EQ(core->calls, 1);
  // A new answer in the core is not noticed by itself; it is read once the profile's update time
  // moves.
  core->matchRules = {QStringLiteral("MATCH,DIRECT")};
  container.notifier(profilesProvider).update([](QList<Profile> list) {
    list[0].lastUpdateDate = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000);
    return list;
  });
  EXPECT_EQ(targetOf(1), std::optional<QString>(QStringLiteral("DIRECT")));
  EXPECT_EQ(core->calls, 2);

  core->failing = true;
  container.notifier(profilesProvider).update([](QList<Profile> list) {
    // 100 seconds later than the previous update time, so the target is computed again, this time
    // against the failing core.
    list[0].lastUpdateDate = DateTime::fromMillisecondsSinceEpoch(1'700'000'100'000);
    return list;
  });
  // The listener alone drives this recomputation. targetOf() is no use here, because awaiting the
  // failed future would leave its result empty and value() would throw.
  clock.flush();
  EXPECT_TRUE(container.read(profileMatchTargetProvider(1)).hasError());
}

}  // namespace
}  // namespace ov

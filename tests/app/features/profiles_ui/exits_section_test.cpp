/*
 * Tests the section that lists the exits named by a profile's rules and lets a target be picked
 * for them. A fake core, or the groups and custom proxies of a custom profile, supply the choices;
 * the rule lists are set by hand after the section is mounted. A row is read as lines of text: the
 * title, an optional hint of what applies, the modules that use the exit, and the chosen target or
 * Default. The order is useContainer(), then the profile and rules, then open().
 */
#include "app/features/profiles/ui/exits_section.h"

#include "app/common/ui/scaffold/scaffold.h"
#include "app/core/core_handler_interface.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/models/script.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/mitm.h"
#include "app/providers/profile_state.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "toolkit/scrolling/scroll_view.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// The core's reading of a profile: its outbounds (a group "Out" and a proxy "HK 01"), its
// configuration for a script, and its last MATCH rule.
class OutboundsCore final : public CoreHandlerInterface {
 protected:
  // The parameters are ignored, so any profile gets the same answer. Methods other than the two
  // below get an empty object.
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    switch (method) {
      case CoreMethod::profileOutbounds:
        co_return std::any(Json{{"proxy-groups", Json::array({Json{{"name", "Out"}, {"type", "select"}, {"proxies", {"HK 01"}}}})},
                                {"proxies", Json::array({Json{{"name", "HK 01"}, {"type", "ss"}}})}});
      case CoreMethod::profileBase:
        co_return std::any(Json{{"config", Json::object()}, {"digest", "d"}, {"match-rules", Json::array({"MATCH,Out"})}});
      default: co_return std::any(Json::object());
    }
  }
};

// The section alone on a page, over a container whose core reads as above and whose modules
// declare `moduleExits`; the lists the section watches are written by the tests.
class ExitsSectionTest : public ProfilesViewTest {
 protected:
  // Replaces the container as a whole, so it has to run before a test stores a profile or opens
  // the section. The environment is read from the old container first, and the old subscriptions
  // are emptied before the swap.
  void useContainer(OrderedMap<QString, QList<QString>> moduleExits = {}) {
    auto environment = container().read(profilesEnvironmentProvider);
    profilesBinding = ProviderSubscription();
    currentIdWatch = ProviderSubscription();
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(std::make_shared<OutboundsCore>())),
        mitmModuleExitsProvider.overrideWith([moduleExits](Ref&) -> QCoro::Task<OrderedMap<QString, QList<QString>>> {
          co_return moduleExits;
        })}));
    currentIdWatch = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
    profilesBinding = bindProfilesCopy(container(), *profiles);
  }
  void open(qint64 id, bool modulesOnly) {
    mount(tk::make<Scaffold>(tk::make<tk::SingleChildScrollView>(tk::make<ExitsSection>(id, modulesOnly))));
    // Written after mounting, when the section is already watching these lists, so it has to
    // rebuild with the new values.
    container().notifier(profileRulesProvider(id)).setValue(rules);
    container().notifier(globalRulesProvider).setValue(QList<Rule>{});
    container().notifier(profileDisabledRuleIdsProvider(id)).setValue(QList<qint64>{});
    tester.pumpAndSettle();
  }
  static Rule exitRule(const QString& exit) {
    Rule r = Rule::parse(u"DOMAIN,video.example,"_s + exit);
    // Without the flag, the last field would be an ordinary target and not the name of an exit.
    r.customExit = true;
    return r;
  }
  // The row of `exit`: its label holds the title, the subtitle lines and the trailing text.
  QString rowText(const QString& exit) {
    const auto node = probe.named(exit);
    return node ? node->label : QString();
  }
  void pickFor(const QString& exit) {
    ASSERT_TRUE(tap(exit)) << probe.describe();
    tester.pumpAndSettle();
  }
  // A tap on a choice of the open picker, and what it stores.
  void choose(const QString& name) {
    ASSERT_TRUE(tapSettled(name)) << probe.describe();
    settleView();
  }
  // open() hands this list to the container, so a test fills it beforehand.
  QList<Rule> rules;
};

TEST_F(ExitsSectionTest, ACustomProfileOffersItsGroupsAndNamedCustomProxiesWithItsMatchTargetAsHint) {
  useContainer({{u"Streaming"_s, {u"Media"_s}}});
  const qint64 id = action().addCustomProfile(u"Mine"_s);
  settle();
  ProxyGroup group;
  group.name = u"Auto"_s;
  group.type = GroupType::URLTest;
  group.profileId = id;
  rules = {exitRule(u"Streaming"_s), Rule::parse(u"MATCH,Auto"_s)};
  open(id, true);
  // No hint line yet: the three lines are the title, the module and the target. Once the groups
  // and proxies are set, the hint moves in as the second line.
  EXPECT_EQ(rowText(u"Streaming"_s).split(u'\n'), (QList<QString>{u"Streaming"_s, u"From modules: Media"_s, u"Default"_s}))
      << "no hint before the groups and the custom proxies have loaded";

  container().notifier(profileProxyGroupsProvider(id)).setValue(QList<ProxyGroup>{group});
  container().notifier(customProxiesProvider)
      .setValue(QList<CustomProxy>{CustomProxy::fromDefinition(Json{{"name", "JP 02"}, {"type", "vmess"}}),
                                   CustomProxy::fromDefinition(Json{{"name", 7}, {"type", "ss"}}),
                                   CustomProxy::fromDefinition(Json{{"type", "ss"}})});
  tester.pumpAndSettle();
  // The hint comes from the profile's own rule "MATCH,Auto": Auto is among its groups and so can
  // be what applies while nothing is chosen.
  EXPECT_EQ(rowText(u"Streaming"_s).split(u'\n'),
            (QList<QString>{u"Streaming"_s, u"Auto"_s, u"From modules: Media"_s, u"Default"_s}))
      << "the profile's last MATCH target applies";

  pickFor(u"Streaming"_s);
  EXPECT_TRUE(shows(u"Auto"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"URLTest"_s)) << "the group's type as its subtitle\n" << probe.describe();
  EXPECT_TRUE(shows(u"JP 02"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"vmess"_s));
  choose(u"Auto"_s);
  EXPECT_EQ(stored(id).exitTargets, (OrderedMap<QString, QString>{{u"Streaming"_s, u"Auto"_s}}));
}

TEST_F(ExitsSectionTest, ARemovedTargetShowsTheFallbackAndAnExitNamedAfterAGroupHintsItself) {
  useContainer();
  Profile p = Profile::normal(u"Home"_s);
  // Gone is neither the core's group Out nor its proxy HK 01, so the stored target no longer
  // exists.
  p.exitTargets = OrderedMap<QString, QString>{{u"Video"_s, u"Gone"_s}};
  action().putProfile(p);
  settle();
  rules = {exitRule(u"Video"_s), exitRule(u"Out"_s)};
  open(p.id, false);
  // The core's reading arrives from a worker.
  ASSERT_TRUE(pumpUntil([&] { return rowText(u"Out"_s).split(u'\n').size() == 3; })) << probe.describe();
  // The stored name stays visible at the end of the row, while the hint takes Out from the core's
  // "MATCH,Out".
  EXPECT_EQ(rowText(u"Video"_s).split(u'\n'), (QList<QString>{u"Video"_s, u"Out"_s, u"Gone"_s}))
      << "the core's MATCH target stands in for the removed one";
  // The first Out is the exit itself and the second is the group of that name. Default still says
  // that nothing has been chosen.
  EXPECT_EQ(rowText(u"Out"_s).split(u'\n'), (QList<QString>{u"Out"_s, u"Out"_s, u"Default"_s}))
      << "the group bearing the exit's name applies";

  pickFor(u"Out"_s);
  // The choice is looked up by its two lines, Default and below it the name that would apply.
  EXPECT_TRUE(shows(u"Default\nOut"_s)) << "the empty choice names what applies\n" << probe.describe();
  EXPECT_TRUE(shows(u"HK 01"_s)) << probe.describe();
}

TEST_F(ExitsSectionTest, AFailingScriptShowsItsFailureWhoseButtonClearsTheTarget) {
  if (!OrvaneLib::instance().isInitialized()) {  // the native side runs the script
    ov::testing::Outcome<void> outcome;
    ov::testing::watch(OrvaneLib::instance().init(), &outcome);
    ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
  }
  useContainer();
  Script script;
  script.id = 21;
  script.label = u"Boom"_s;
  // The result of save() is assigned back, so the script given to the provider below is the one
  // that was saved.
  script = script.save(u"function main(config) { throw new Error('no outbounds today'); }"_s);
  // The profile has a target from the start, so that the button on the failure page has something
  // to clear.
  Profile p = Profile::normal(u"Home"_s);
  p.scriptId = script.id;
  p.exitTargets = OrderedMap<QString, QString>{{u"Video"_s, u"Out"_s}};
  action().putProfile(p);
  settle();
  rules = {exitRule(u"Video"_s)};
  open(p.id, false);
  container().notifier(scriptsProvider).setValue(QList<Script>{script});
  // The row is checked after the script's error has reached the provider. Checked earlier, a
  // missing hint could simply mean that the script was still running.
  ASSERT_TRUE(pumpUntil([&] { return container().read(scriptOutboundsProvider(p.id)).hasError(); }));
  tester.pumpAndSettle();
  EXPECT_EQ(rowText(u"Video"_s).split(u'\n'), (QList<QString>{u"Video"_s, u"Out"_s})) << "the row stays, without a hint";

  pickFor(u"Video"_s);
  EXPECT_TRUE(showsText(u"The script failed"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"no outbounds today"_s)) << probe.describe();
  EXPECT_FALSE(tester.findState<SelectionSheetState<QString>>()) << "no choices without outbounds";
  // This Default is the button on the failure page, as the check above has ruled out a list of
  // choices.
  choose(u"Default"_s);
  EXPECT_TRUE(stored(p.id).exitTargets.isEmpty());
  EXPECT_FALSE(showsText(u"The script failed"_s)) << "the page closed";
}

}  // namespace
}  // namespace ov::test

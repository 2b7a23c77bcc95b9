/*
 * Drives the providers that derive what the proxies page shows from the mode, the groups, the
 * user's picks, the recorded delays and the search query. The fixture tests write to a source
 * provider through the shared container, read a derived provider and compare names in order, so
 * the order of members matters as much as their presence. The same small set of groups recurs:
 * Proxy picks Auto, Auto picks JP-2, and A and B pick each other. The group search is also called
 * directly, without a container, and held against a plain loop. The last test turns to the state
 * the system proxy is started from.
 */
#include "app/providers/proxy_view_state.h"

#include <gtest/gtest.h>

#include "app/providers/core_options.h"
#include "state_fixture.h"

namespace ov {
namespace {

using testing::StateFixture;

QList<QString> namesOf(const QList<Group>& groups) {
  QList<QString> names;
  for (const Group& g : groups) names.append(g.name);
  return names;
}
// An unknown group gives an empty list, just as a group without members does, so a test that
// expects {} can't tell the two apart.
QList<QString> membersOf(const QList<Group>& groups, const QString& name) {
  QList<QString> names;
  for (const Group& g : groups)
    if (g.name == name)
      for (const Proxy& p : g.all) names.append(p.name);
  return names;
}

class ProxyViewStateTest : public ::testing::Test, public StateFixture {};

TEST_F(ProxyViewStateTest, TheModeDecidesWhichGroupsAreShownAndPicksAreStripped) {
  struct Case {
    Mode mode;
    QList<QString> shown;
  };
  // Direct shows nothing, rule leaves out Hidden and NoFlag, and global shows those two as well,
  // in their place between Auto and A.
  const Case cases[] = {
      {Mode::direct, {}},
      {Mode::rule, {"Proxy", "Auto", "A", "B"}},
      {Mode::global, {"Proxy", "Auto", "Hidden", "NoFlag", "A", "B"}},
  };
  for (const Case& c : cases) {
    setMode(c.mode);
    const QList<Group> groups = container.read(currentGroupsStateProvider).value;
    EXPECT_EQ(namesOf(groups), c.shown) << enumName(c.mode).toStdString();
    for (const Group& g : groups) {
      // The groups come without their picks, so that a new pick leaves the shown lists equal;
      // ThePageStateFollowsTheQueryAndTheProfile relies on this. Picks are read through the
      // selection providers instead.
      EXPECT_EQ(g.now, QString());
      // A member that is itself a group may carry a pick too; unset and empty both count as
      // stripped.
      for (const Proxy& p : g.all) EXPECT_TRUE(!p.now || p.now->isEmpty()) << p.name.toStdString();
    }
    // The search starts from the groups of the current mode: "hk" finds something in rule and
    // global mode, but nothing in direct mode, where there is no group to search.
    EXPECT_EQ(container.read(filterGroupsStateProvider(QStringLiteral("hk"))).value.isEmpty(), c.shown.isEmpty());
  }
}

TEST_F(ProxyViewStateTest, SelectionsResolveThroughNestedGroupsAndStopAtALoop) {
  const SelectedProxyState proxy = container.read(realSelectedProxyStateProvider(QStringLiteral("Proxy")));
  EXPECT_EQ(proxy.proxyName, QStringLiteral("JP-2"));  // Proxy -> Auto, whose own choice is JP-2
  EXPECT_TRUE(proxy.group);
  // The test URL comes from the last group on the way, Auto, and not from Proxy, where the walk
  // began.
  EXPECT_EQ(proxy.testUrl, testing::kAutoUrl);

  // A selects B and B selects A: the walk ends instead of going round.
  const SelectedProxyState loop = container.read(realSelectedProxyStateProvider(QStringLiteral("A")));
  EXPECT_TRUE(loop.group);
  EXPECT_TRUE(loop.proxyName == QStringLiteral("A") || loop.proxyName == QStringLiteral("B"));
  // A loop leads to no real proxy, so there is no delay to show for it.
  EXPECT_EQ(container.read(delayProvider(DelayKey{QStringLiteral("A"), std::nullopt})), std::nullopt);

  // This provider takes a single step: Proxy gives Auto here, while the real selection above gives
  // JP-2. A name that is no group gives nothing, not an empty string.
  EXPECT_EQ(container.read(selectedProxyNameProvider(QStringLiteral("Auto"))), QStringLiteral("JP-2"));
  EXPECT_EQ(container.read(selectedProxyNameProvider(QStringLiteral("Proxy"))), QStringLiteral("Auto"));
  EXPECT_EQ(container.read(selectedProxyNameProvider(QStringLiteral("Nowhere"))), std::nullopt);
  EXPECT_EQ(container.read(proxyNameProvider(QStringLiteral("Proxy"))), QStringLiteral("Auto"));
}

TEST_F(ProxyViewStateTest, AGroupsDelayIsThatOfTheProxyItLeadsToUnderTheLastGroupsUrl) {
  // One proxy gets two delays under two URLs, so the number that comes back shows which URL was
  // used. Proxy leads through Auto to JP-2 and reads 120; JP-2 asked for by itself passes through
  // no group and reads 999 under the default URL.
  setDelays(testing::kAutoUrl, {{"JP-2", 120}});
  setDelays(defaultTestUrl(), {{"JP-2", 999}});
  EXPECT_EQ(container.read(delayProvider(DelayKey{QStringLiteral("Proxy"), std::nullopt})), 120);
  EXPECT_EQ(container.read(delayProvider(DelayKey{QStringLiteral("JP-2"), std::nullopt})), 999);

  // A pending test is keyed by URL and proxy name together. The key made here has Auto's URL, so
  // Proxy shows as queued, while JP-2 by itself is looked up under the default URL and shows no
  // phase.
  container.notifier(pendingDelayTestsProvider)
      .apply({.acquired = {delayTestKey(testing::kAutoUrl, QStringLiteral("JP-2"))}});
  EXPECT_EQ(container.read(delayTestPhaseProvider(DelayKey{QStringLiteral("Proxy"), std::nullopt})),
            DelayTestPhase::queued);
  EXPECT_EQ(container.read(delayTestPhaseProvider(DelayKey{QStringLiteral("JP-2"), std::nullopt})), std::nullopt);
}

TEST_F(ProxyViewStateTest, TimedOutProxiesHideAgainstTheLastBatch) {
  container.notifier(proxiesStyleSettingProvider).update([](ProxiesStyleProps p) {
    p.hideTimeoutProxies = true;
    return p;
  });
  // The subscription is held to the end of the test, so the reads below are of one listened-to
  // provider whose snapshot of the delays carries over from step to step.
  auto sub = container.listen(visibleGroupsStateProvider, [](const auto&, const auto&) {});
  // Both -1 and 0 count as timed out here; neither is a usable delay.
  setDelays(defaultTestUrl(), {{"HK-1", -1}, {"JP-2", 0}});
  // Delays that arrive during a batch change nothing until the batch ends.
  EXPECT_EQ(membersOf(container.read(visibleGroupsStateProvider).value, "Proxy"),
            (QList<QString>{"HK-1", "JP-2", "Auto", "REJECT"}));
  // Raising the sort number marks the end of a batch: from here the delays stored above are used
  // for hiding.
  container.notifier(sortNumProvider).add();
  // Proxy's pick is Auto (a group, kept); REJECT never times out; both real proxies are gone.
  EXPECT_EQ(membersOf(container.read(visibleGroupsStateProvider).value, "Proxy"), (QList<QString>{"Auto", "REJECT"}));
  // Auto tests under its own URL, where nothing is recorded yet: all its members stay.
  EXPECT_EQ(membersOf(container.read(visibleGroupsStateProvider).value, "Auto"), (QList<QString>{"HK-1", "JP-2"}));
  // The same two results under Auto's own URL, which is what its members are judged by.
  setDelays(testing::kAutoUrl, {{"HK-1", -1}, {"JP-2", 0}});
  container.notifier(sortNumProvider).add();
  // Its own choice JP-2 stays although its delay is 0.
  EXPECT_EQ(membersOf(container.read(visibleGroupsStateProvider).value, "Auto"), (QList<QString>{"JP-2"}));
  // A group whose members would all go keeps them all.
  setDelays(defaultTestUrl(), {{"HK-1", -1}});
  // Hidden is left out in rule mode, so the mode has to be global to see its members. Its one
  // member HK-1 has timed out, and hiding it would leave the group empty.
  setMode(Mode::global);
  container.notifier(sortNumProvider).add();
  EXPECT_EQ(membersOf(container.read(visibleGroupsStateProvider).value, "Hidden"), (QList<QString>{"HK-1"}));
  setMode(Mode::rule);

  // A member with no recorded delay is shown.
  setDelays(defaultTestUrl(), {{"HK-1", std::nullopt}});
  // HK-1 is back because its delay was cleared. JP-2 stays hidden: its 0 from the earlier call
  // still stands, as setDelays changes just the names it is given.
  container.notifier(sortNumProvider).add();
  EXPECT_EQ(membersOf(container.read(visibleGroupsStateProvider).value, "Proxy"),
            (QList<QString>{"HK-1", "Auto", "REJECT"}));

  // Clearing every delay takes the snapshot again at once.
  container.notifier(delayDataSourceProvider).setValue({});
  // All four members are back without a new sort number, unlike in the steps above.
  EXPECT_EQ(membersOf(container.read(visibleGroupsStateProvider).value, "Proxy").size(), 4);
}

TEST_F(ProxyViewStateTest, TheSearchKeepsMembersHoldingEveryTerm) {
  struct Case {
    QString query;
    QList<QString> proxyMembers;
    QList<QString> groups;
  };
  // A query of blanks has no terms and keeps everything. Otherwise a group stays if at least one
  // member matches, and its own name and type don't count: "urltest" finds Auto as a member of
  // Proxy, but the group Auto goes because neither HK-1 nor JP-2 has that type. "hk vmess" shows
  // that one matching term is not enough.
  const Case cases[] = {
      {"   ", {"HK-1", "JP-2", "Auto", "REJECT"}, {"Proxy", "Auto", "A", "B"}},
      {"hk", {"HK-1"}, {"Proxy", "Auto"}},
      {"HK  shadow", {"HK-1"}, {"Proxy", "Auto"}},  // name and type together, any case
      {"hk vmess", {}, {}},
      {"urltest", {"Auto"}, {"Proxy"}},
  };
  for (const Case& c : cases) {
    const QList<Group> groups = container.read(filterGroupsStateProvider(c.query)).value;
    EXPECT_EQ(namesOf(groups), c.groups) << c.query.toStdString();
    EXPECT_EQ(membersOf(groups, "Proxy"), c.proxyMembers) << c.query.toStdString();
  }
}

TEST(ProxyGroupSearch, NarrowAndBroadSearchesKeepEveryMatchInItsPlace) {
  // Groups with their own rotations of 200 members (and two sharing one list), so a narrow query
  // goes through the places of its matches and a broad one through every member.
  QList<Proxy> proxies;
  // Odd numbers are HK and even ones JP; multiples of 3 are Vmess and the rest Trojan. So 17 is
  // "HK 17" of type Trojan, and 18 is "JP 18" of type Vmess.
  for (int i = 0; i < 200; ++i)
    proxies.append(Proxy{QStringLiteral("%1 %2").arg(QLatin1String(i % 2 ? "HK" : "JP")).arg(i),
                         QLatin1String(i % 3 ? "Trojan" : "Vmess"), std::nullopt, std::nullopt});
  QList<Group> groups;
  for (int g = 0; g < 12; ++g) {
    Group group;
    group.name = QStringLiteral("G%1").arg(g);
    group.type = GroupType::Selector;
    // Group g starts at member g * 17 and wraps at 200: G2 begins with number 34. G11 uses 0 as
    // its shift and so has the same list as G0.
    for (int i = 0; i < 200; ++i) group.all.append(proxies[(i + (g == 11 ? 0 : g) * 17) % 200]);
    groups.append(group);
  }
  // The reference result: a plain pass over every member, which keeps the group's own order and
  // drops groups left empty.
  auto naive = [&](const QList<QString>& terms) {
    QList<Group> out;
    // Taken by value, since the member list is replaced below and the source groups must stay
    // whole for the next query.
    for (Group g : groups) {
      QList<Proxy> kept;
      for (const Proxy& p : g.all) {
        // The line break keeps the end of the name and the start of the type from reading as one
        // word.
        const QString text = (p.name + u'\n' + p.type).toLower();
        if (std::all_of(terms.cbegin(), terms.cend(), [&](const QString& t) { return text.contains(t); })) kept << p;
      }
      if (kept.isEmpty()) continue;
      g.all = kept;
      out << g;
    }
    return out;
  };
  // The queries range from no match to many: in each group "199" finds one member, "hk 17" seven
  // (17, 117 and the odd numbers from 171 to 179), "hk" 100 and "trojan" 133.
  for (const char* query : {"hk 17", "jp 1 vmess", "hk", "trojan", "199", "nothing"}) {
    const QList<QString> terms = queryTerms(QString::fromLatin1(query));
    EXPECT_EQ(filterGroups(groups, terms), naive(terms)) << query;
  }
}

// New groups from the core while a search is open: the search index takes the texts of members
// it had from the index before, and each arrival is still searched as it stands, a member's text
// following its name and type.
TEST_F(ProxyViewStateTest, GroupsArrivingUnderAnOpenSearchAreSearchedAsTheyStand) {
  auto group = [](const char* name, QList<Proxy> members) {
    Group g;
    g.name = QString::fromLatin1(name);
    g.type = GroupType::Selector;
    g.hidden = false;
    g.all = std::move(members);
    return g;
  };
  auto proxy = [](const char* name, const char* type) {
    return Proxy{QString::fromLatin1(name), QString::fromLatin1(type), std::nullopt, std::nullopt};
  };
  struct Step {
    const char* name;
    QList<Group> groups;
    QList<QString> shown;  // group/member
  };
  // The query needs "hk" from the name and "trojan" from the type, so a change to either must move
  // a member in or out. In the second step HK 1 turns Vmess and A disappears; an index that kept
  // the old text for that name would still show it.
  const Step steps[] = {
      {"first", {group("A", {proxy("HK 1", "Trojan"), proxy("JP 2", "Trojan")})}, {"A/HK 1"}},
      {"a type changed, a group added",
       {group("A", {proxy("HK 1", "Vmess"), proxy("JP 2", "Trojan")}), group("B", {proxy("HK 3", "Trojan")})},
       {"B/HK 3"}},
      {"the type back, a member renamed in",
       {group("A", {proxy("HK 1", "Trojan"), proxy("HK 2", "Trojan")}), group("B", {proxy("HK 3", "Trojan")})},
       {"A/HK 1", "A/HK 2", "B/HK 3"}},
      {"renamed away", {group("B", {proxy("JP 3", "Trojan")})}, {}},
  };
  container.notifier(queryProvider(QueryTag::proxies)).setValue(QStringLiteral("hk trojan"));
  // Keeps the list listened to while the groups are replaced, as on an open page; the steps build
  // on one another and their order matters.
  auto sub = container.listen(proxiesListStateProvider, [](const auto&, const auto&) {});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    container.notifier(groupsProvider).setValue(step.groups);
    QList<QString> shown;
    for (const Group& g : container.read(proxiesListStateProvider).groups)
      for (const Proxy& p : g.all) shown.append(g.name + u'/' + p.name);
    EXPECT_EQ(shown, step.shown);
  }
}

TEST_F(ProxyViewStateTest, ThePageStateFollowsTheQueryAndTheProfile) {
  container.notifier(queryProvider(QueryTag::proxies)).setValue(QStringLiteral("jp"));
  const ProxiesListState list = container.read(proxiesListStateProvider);
  // A and B have no member matching "jp", so they drop out of both the list and the tabs.
  EXPECT_EQ(namesOf(list.groups), (QList<QString>{"Proxy", "Auto"}));
  EXPECT_TRUE(list.currentUnfoldSet.contains(QStringLiteral("Proxy")));
  const ProxiesTabControllerState tabs = container.read(proxiesTabControllerStateProvider);
  EXPECT_EQ(tabs.groupNames, (QList<QString>{"Proxy", "Auto"}));
  EXPECT_EQ(tabs.currentGroupName, QStringLiteral("Proxy"));
  EXPECT_FALSE(container.read(currentGroupDelayTestingProvider));
  // The flag follows the current group, which is Proxy here, so starting a test for that group
  // turns it on.
  container.notifier(delayTestingGroupsProvider).start(QStringLiteral("Proxy"));
  EXPECT_TRUE(container.read(currentGroupDelayTestingProvider));

  // A new pick changes no shown list.
  int listChanges = 0;
  auto sub = container.listen(proxiesListStateProvider, [&](const auto&, const auto&) { ++listChanges; });
  container.notifier(profilesProvider).update([](QList<Profile> profiles) {
    // The pick is stored in the profile, not in the group. The real selection follows it to HK-1,
    // while the shown list, which carries no picks, stays equal and its listener is not called.
    profiles[0].selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("HK-1"));
    return profiles;
  });
  EXPECT_EQ(listChanges, 0);
  EXPECT_EQ(container.read(realSelectedProxyStateProvider(QStringLiteral("Proxy"))).proxyName, QStringLiteral("HK-1"));
}

TEST_F(ProxyViewStateTest, TheSystemProxyIsNotStartedWhileSuspended) {
  // A run time that is set is what makes the state count as started.
  container.notifier(runTimeProvider).setValue(1000);
  container.notifier(networkSettingProvider).update([](NetworkProps n) {
    n.pacMode = true;
    n.pacScript = QStringLiteral("function FindProxyForURL(){}");
    return n;
  });
  ProxyState state = container.read(proxyStateProvider);
  EXPECT_TRUE(state.isStart);
  EXPECT_EQ(state.port, 7890);
  EXPECT_EQ(state.pacScript, QStringLiteral("function FindProxyForURL(){}"));
  container.notifier(excludeSSIDsProvider).setValue({QStringLiteral("Cafe")});
  // The current network is now on the excluded list, which suspends the proxy: isStart turns false
  // although the run time is still set.
  container.notifier(currentSSIDProvider).setValue(QStringLiteral("Cafe"));
  EXPECT_FALSE(container.read(proxyStateProvider).isStart);
}

}  // namespace
}  // namespace ov

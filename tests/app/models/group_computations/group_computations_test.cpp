#include "app/models/group_computations.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "tests/app/models/test_support.h"

namespace ov {
namespace {

Json parse(const char* text) { return Json::parse(text); }

QList<QString> memberNames(const Group& g) {
  QList<QString> out;
  for (const Proxy& p : g.all) out.append(p.name);
  return out;
}

QList<QString> groupNames(const QList<Group>& groups) {
  QList<QString> out;
  for (const Group& g : groups) out.append(g.name);
  return out;
}

ComputeGroupsState stateOf(const char* listing, ProxiesSortType sortType = ProxiesSortType::none) {
  ComputeGroupsState state;
  state.proxiesData = ProxiesData::fromJson(parse(listing));
  state.sortType = sortType;
  state.defaultTestUrl = u"https://default.test"_qs;
  return state;
}

// Plain proxies, built-in outbounds and groups of every kind, the way the core lists them.
const char* const kListing = R"({
  "proxies": {
    "DIRECT": {"name": "DIRECT", "type": "Direct"},
    "a": {"name": "a", "type": "Shadowsocks"},
    "b": {"name": "b", "type": "Vmess"},
    "Auto": {"name": "Auto", "type": "URLTest", "now": "b", "all": ["b", "a"], "testUrl": "https://auto.test"},
    "Proxy": {"name": "Proxy", "type": "Selector", "now": "Auto", "all": ["Auto", "gone", "a", "DIRECT"]},
    "Lower": {"name": "Lower", "type": "selector", "all": ["a"]},
    "Bare": {"name": "Bare", "type": "Fallback"},
    "Chain": {"name": "Chain", "type": "Relay", "all": ["a", "b"], "icon": "chain.png"},
    "Balance": {"name": "Balance", "type": "LoadBalance", "all": "a"}
  },
  "all": ["Proxy", "DIRECT", "Auto", "missing", "Lower", "Bare", "Chain", "Balance"]
})";

TEST(BuildGroups, GroupsOfTheListingInTheCoresOrder) {
  const QList<Group> groups = buildGroups(stateOf(kListing));
  // Only the five group types, spelt exactly; names of `all` without an entry are skipped.
  EXPECT_EQ(groupNames(groups), (QList<QString>{u"Proxy"_qs, u"Auto"_qs, u"Bare"_qs, u"Chain"_qs, u"Balance"_qs}));
  EXPECT_EQ(memberNames(groups[0]), (QList<QString>{u"Auto"_qs, u"a"_qs, u"DIRECT"_qs})) << "unknown members left out";
  EXPECT_EQ(groups[0].all[0].type, u"URLTest");
  EXPECT_EQ(groups[0].now, u"Auto");
  EXPECT_EQ(groups[1].type, GroupType::URLTest);
  EXPECT_EQ(groups[1].testUrl, u"https://auto.test");
  EXPECT_TRUE(groups[2].all.isEmpty()) << "no \"all\"";
  EXPECT_TRUE(groups[4].all.isEmpty()) << "an \"all\" that is no list";
  EXPECT_EQ(groups[3].icon, u"chain.png");
  EXPECT_EQ(groups[3].type, GroupType::Relay);

  EXPECT_TRUE(buildGroups(stateOf(R"({"proxies": {}, "all": ["Proxy"]})")).isEmpty());
}

TEST(BuildGroups, GroupsWithEqualMembersShareOneList) {
  const QList<Group> groups = buildGroups(stateOf(R"({
    "proxies": {
      "a": {"name": "a", "type": "Shadowsocks"}, "b": {"name": "b", "type": "Trojan"},
      "One": {"name": "One", "type": "Selector", "all": ["a", "b"]},
      "Two": {"name": "Two", "type": "URLTest", "all": ["a", "b"]},
      "Three": {"name": "Three", "type": "Selector", "all": ["b", "a"]}
    },
    "all": ["One", "Two", "Three"]
  })"));
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].all.constData(), groups[1].all.constData());
  EXPECT_NE(groups[0].all.constData(), groups[2].all.constData());
  EXPECT_EQ(memberNames(groups[2]), (QList<QString>{u"b"_qs, u"a"_qs}));
}

TEST(BuildGroups, AGroupEntryTheReaderRejectsFailsNamingIt) {
  try {
    buildGroups(stateOf(R"({"proxies": {"G": {"type": "Selector", "all": []}}, "all": ["G"]})"));
    FAIL() << "a group without a name was read";
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.path(), u"G.name");
  }
}

TEST(BuildGroups, RunsOnAWorker) {
  const QList<Group> groups = QCoro::waitFor(toGroupsTask(stateOf(kListing, ProxiesSortType::name)));
  EXPECT_EQ(memberNames(groups[1]), (QList<QString>{u"a"_qs, u"b"_qs}));
}

TEST(ComputeSort, ByNameComparesCodeUnits) {
  ComputeGroupsState state = stateOf(R"({
    "proxies": {"G": {"name": "G", "type": "Selector", "all": ["b", "B", "a", "Ä"]},
                "a": {"name": "a", "type": "Ss"}, "b": {"name": "b", "type": "Ss"},
                "B": {"name": "B", "type": "Ss"}, "Ä": {"name": "Ä", "type": "Ss"}},
    "all": ["G"]})");
  EXPECT_EQ(memberNames(buildGroups(state)[0]), (QList<QString>{u"b"_qs, u"B"_qs, u"a"_qs, u"Ä"_qs}));
  state.sortType = ProxiesSortType::name;
  EXPECT_EQ(memberNames(buildGroups(state)[0]), (QList<QString>{u"B"_qs, u"a"_qs, u"b"_qs, u"Ä"_qs}));
}

TEST(ComputeSort, ByDelayOfTheResolvedProxy) {
  ComputeGroupsState state = stateOf(R"({
    "proxies": {
      "G": {"name": "G", "type": "Selector", "all": ["fail", "zero", "p80", "Inner", "out", "p25", "none", "nul"]},
      "Inner": {"name": "Inner", "type": "URLTest", "now": "deep", "all": ["deep"], "testUrl": " https://inner.test "},
      "fail": {"name": "fail", "type": "Ss"}, "zero": {"name": "zero", "type": "Ss"},
      "p80": {"name": "p80", "type": "Ss"}, "out": {"name": "out", "type": "Ss"},
      "p25": {"name": "p25", "type": "Ss"}, "deep": {"name": "deep", "type": "Ss"},
      "none": {"name": "none", "type": "Ss"}, "nul": {"name": "nul", "type": "Ss"}},
    "all": ["G", "Inner"]})",
                                     ProxiesSortType::delay);
  OrderedMap<QString, std::optional<qint64>> byDefault;
  byDefault.insert(u"fail"_qs, -5);
  byDefault.insert(u"zero"_qs, 0);
  byDefault.insert(u"p80"_qs, 80);
  byDefault.insert(u"out"_qs, -1);
  byDefault.insert(u"p25"_qs, 25);
  byDefault.insert(u"nul"_qs, std::nullopt);
  byDefault.insert(u"deep"_qs, 1);  // not under the inner group's URL
  OrderedMap<QString, std::optional<qint64>> byInner;
  byInner.insert(u"deep"_qs, 80);
  state.delayMap.insert(u"https://default.test"_qs, byDefault);
  state.delayMap.insert(u"https://inner.test"_qs, byInner);  // the inner URL trimmed

  const QList<Group> groups = buildGroups(state);
  // Every named member resolves with the group flag, so the two 80s tie and keep their order; no
  // result, no record and null all count as 0.
  EXPECT_EQ(memberNames(groups[0]), (QList<QString>{u"p25"_qs, u"p80"_qs, u"Inner"_qs, u"zero"_qs, u"none"_qs,
                                                    u"nul"_qs, u"out"_qs, u"fail"_qs}));
  // The group's own URL wins over the default one.
  EXPECT_EQ(computeProxyDelayState(state.delayMap, groups, u"deep"_qs, {}, u"https://inner.test"_qs),
            (DelayState{80, true}));
  EXPECT_EQ(computeProxyDelayState(state.delayMap, groups, u""_qs, {}, u"https://inner.test"_qs),
            (DelayState{0, false}));
}

TEST(SelectedProxy, ResolvesThroughNestedGroups) {
  const QList<Group> groups = buildGroups(stateOf(R"({
    "proxies": {
      "Proxy": {"name": "Proxy", "type": "Selector", "now": "a", "all": ["Auto", "a"]},
      "Auto": {"name": "Auto", "type": "URLTest", "now": "b", "all": ["a", "b"], "testUrl": "https://auto.test"},
      "Empty": {"name": "Empty", "type": "Selector", "all": ["a"]},
      "A": {"name": "A", "type": "Selector", "now": "B", "all": ["B"]},
      "B": {"name": "B", "type": "Selector", "now": "A", "all": ["A"], "testUrl": "https://b.test"},
      "a": {"name": "a", "type": "Ss"}, "b": {"name": "b", "type": "Ss"}},
    "all": ["Proxy", "Auto", "Empty", "A", "B"]})"));
  OrderedMap<QString, QString> picks;
  picks.insert(u"Proxy"_qs, u"Auto"_qs);

  struct Case {
    const char* name;
    QString start;
    SelectedProxyState expected;
  };
  const QList<Case> cases = {
      {"a selector picking a url-test group ends at its current member", u"Proxy"_qs,
       {u"b"_qs, true, u"https://auto.test"_qs}},
      {"a plain proxy is looked up and kept", u"a"_qs, {u"a"_qs, true, std::nullopt}},
      {"a group without a selection stops there", u"Empty"_qs, {u"Empty"_qs, true, std::nullopt}},
      {"an empty name is returned unchanged", u""_qs, {u""_qs, false, std::nullopt}},
      {"a selection cycle ends at the first group met again", u"A"_qs, {u"A"_qs, true, u"https://b.test"_qs}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(computeRealSelectedProxyState(c.start, groups, picks), c.expected) << c.name;
  }
  // Without the pick the selector keeps the core's choice.
  EXPECT_EQ(computeRealSelectedProxyState(u"Proxy"_qs, groups, {}), (SelectedProxyState{u"a"_qs, true, std::nullopt}));
}

}  // namespace
}  // namespace ov

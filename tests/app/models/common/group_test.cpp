/*
 * Checks proxy groups: reading and writing them, working out which member is selected, finding a
 * group by name in a list, and the sort order of delay states. The selection and lookup tests
 * build their groups with one helper, so a case shows just the type, members and current choice
 * that matter to it. Lookups run over several lists in turn, because an index remembered for one
 * list must not answer for another.
 */
#include "app/models/common/group.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

// The groups made here share the name "G", which the lookup test relies on to get namesakes.
// Members are plain "ss" proxies with no selection or provider of their own.
Group group(GroupType type, QList<const char16_t*> members, std::optional<QString> now) {
  Group g;
  g.type = type;
  g.name = u"G"_qs;
  for (const char16_t* m : members) g.all.append(Proxy{QString::fromUtf16(m), u"ss"_qs, std::nullopt, std::nullopt});
  g.now = std::move(now);
  return g;
}

TEST(Group, ReadsAndWrites) {
  // The type is read as "URLTest" but written as "url-test", so the dump differs from the input
  // even though the group survives the round trip. A missing icon becomes an empty text, a missing
  // testUrl stays null.
  const Group g = Group::fromJson(Json::parse(R"({"type": "URLTest", "name": "Auto", "hidden": true,
      "all": [{"name": "a", "type": "ss"}, {"name": "b", "type": "vmess", "now": "x", "provider-name": "p"}]})"));
  EXPECT_EQ(g.type, GroupType::URLTest);
  EXPECT_EQ(g.icon, u"");
  EXPECT_EQ(g.all.size(), 2);
  EXPECT_EQ(g.all[1].providerName, u"p");
  EXPECT_EQ(g.hidden, true);
  EXPECT_EQ(toJson(g).dump(),
            R"({"type":"url-test","all":[{"name":"a","type":"ss","now":null,"provider-name":null},)"
            R"({"name":"b","type":"vmess","now":"x","provider-name":"p"}],"now":null,"hidden":true,)"
            R"("testUrl":null,"icon":"","name":"Auto"})");
  EXPECT_EQ(Group::fromJson(toJson(g)), g);
  EXPECT_TRUE(Group::fromJson(Json{{"type", "select"}, {"name", "G"}}).all.isEmpty());
  // Type names are accepted in several spellings, with or without the hyphen and in differing
  // case.
  for (const char* type : {"selector", "LoadBalance", "load-balance", "FALLBACK", "relay", "urltest"})
    EXPECT_NO_THROW(Group::fromJson(Json{{"type", type}, {"name", "G"}})) << type;
}

TEST(Group, DamagedGroupsFail) {
  // The second value is the path the error must report. For a fault inside a member it includes
  // the position, as in all[0].type.
  const std::vector<std::pair<Json, const char*>> cases = {
      {Json{{"type", "Direct"}, {"name", "G"}}, "type"},
      {Json{{"type", 3}, {"name", "G"}}, "type"},
      {Json{{"name", "G"}}, "type"},
      {Json{{"type", "select"}}, "name"},
      {Json{{"type", "select"}, {"name", "G"}, {"all", {{{"name", "a"}}}}}, "all[0].type"},
      {Json{{"type", "select"}, {"name", "G"}, {"all", "a"}}, "all"},
      {Json{{"type", "select"}, {"name", "G"}, {"hidden", "yes"}}, "hidden"},
  };
  for (const auto& [json, path] : cases) {
    try {
      Group::fromJson(json);
      // Reached when nothing was thrown. It records a failure without stopping, so the remaining
      // cases still run.
      ADD_FAILURE() << json.dump();
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.path(), QString::fromLatin1(path)) << json.dump();
    }
  }
}

TEST(Group, CurrentSelection) {
  struct Case {
    Group group;
    const char16_t* pick;
    const char16_t* selected;
  };
  // For URLTest a non-empty current choice beats the pick, and an empty one gives way to it.
  // Fallback without a choice returns the pick "Z" although it is no member. A Selector takes the
  // pick if it is a member: "B" wins over "A", but "C" leaves "A". With no members listed, "C" is
  // taken as it is. LoadBalance yields an empty name despite the pick.
  const Case cases[] = {
      {group(GroupType::URLTest, {u"A", u"B"}, u"A"_qs), u"B", u"A"},
      {group(GroupType::URLTest, {u"A", u"B"}, u""_qs), u"B", u"B"},
      {group(GroupType::URLTest, {u"A"}, u""_qs), u"", u""},
      {group(GroupType::Fallback, {u"A"}, std::nullopt), u"Z", u"Z"},
      {group(GroupType::Selector, {u"A", u"B"}, u"A"_qs), u"B", u"B"},
      {group(GroupType::Selector, {u"A", u"B"}, u"A"_qs), u"C", u"A"},
      {group(GroupType::Selector, {u"A", u"B"}, u"A"_qs), u"", u"A"},
      {group(GroupType::Selector, {}, u"A"_qs), u"C", u"C"},
      {group(GroupType::LoadBalance, {u"A"}, std::nullopt), u"C", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.group.getCurrentSelectedName(QString::fromUtf16(c.pick)), QString::fromUtf16(c.selected))
        << textOf(c.group).toStdString() << " pick " << QString::fromUtf16(c.pick).toStdString();
}

TEST(Group, LookupByNameOnEachList) {
  Group first = group(GroupType::Selector, {u"A"}, std::nullopt);
  Group second = group(GroupType::URLTest, {u"B"}, std::nullopt);
  Group other = group(GroupType::Relay, {}, std::nullopt);
  other.name = u"H"_qs;
  const QList<Group> groups = {first, other, second};
  EXPECT_EQ(getGroup(groups, u"G"_qs), second);  // the later namesake
  EXPECT_EQ(getGroup(groups, u"H"_qs), other);
  EXPECT_EQ(getGroup(groups, u"none"_qs), std::nullopt);
  EXPECT_EQ(getGroup({}, u"G"_qs), std::nullopt);
  // A new list gets its own index, even one that reuses an old list's storage.
  for (int round = 0; round < 20; ++round) {
    // This list dies at the end of the round, so the next one may get the same memory. The name
    // changes with the round, so an index found again merely by address would miss it.
    QList<Group> replaced = {other};
    replaced[0].name = QStringLiteral("R%1").arg(round);
    EXPECT_EQ(getGroup(replaced, replaced[0].name)->name, replaced[0].name);
    EXPECT_EQ(getGroup(replaced, u"G"_qs), std::nullopt);
  }
  // The first list must still find its own group after twenty other lists have been looked up.
  EXPECT_EQ(getGroup(groups, u"G"_qs), second);
}

TEST(DelayState, SortOrder) {
  // The state with the flag set comes first, then positive delays from low to high, then 0, then
  // the negatives. Those do not follow their value: -2 ends up last, after -7. The stable sort
  // keeps states that compare equal in their input order, so the expected list is fixed.
  QList<DelayState> states = {{0, false}, {120, false}, {-1, false}, {80, false}, {-2, false}, {80, true}, {-7, false}};
  std::stable_sort(states.begin(), states.end(),
                   [](const DelayState& a, const DelayState& b) { return a.compareTo(b) < 0; });
  EXPECT_EQ(states, (QList<DelayState>{{80, true}, {80, false}, {120, false}, {0, false}, {-1, false}, {-7, false},
                                       {-2, false}}));
  // Equal states must give 0; otherwise "less than 0" would not be a valid ordering for the sort.
  EXPECT_EQ((DelayState{5, true}).compareTo({5, true}), 0);
}

}  // namespace
}  // namespace ov

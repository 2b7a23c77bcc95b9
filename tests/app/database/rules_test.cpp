/*
 * Checks how RulesDao stores, orders, rewrites and deletes rules and their switch-offs. SetUp()
 * writes profiles 1 and 2, so rules can name an owner; profile 99 is used where a missing one is
 * wanted. A test usually does its work in a callback on the connection and returns plain values,
 * which are asserted outside. Many tests compare a rewritten list with the keys that
 * indexing().generateNKeys() gives for its length, since a rewrite numbers rules by their place in
 * the list.
 */
#include "db_fixture.h"

#include "app/common/indexing.h"
#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace ov::test {
namespace {

// The id is part of the content, so rule(10, ...) reads "DOMAIN,host10.example,DIRECT" and a row
// can be told by its text as well. A null order leaves the rule without a key.
Rule rule(qint64 id, std::optional<qint64> profileId, const char* order, const char* target = "DIRECT") {
  Rule r = Rule::parse(QStringLiteral("DOMAIN,host%1.example,%2").arg(id).arg(QString::fromUtf8(target)), id);
  r.profileId = profileId;
  if (order) r.order = QString::fromUtf8(order);
  return r;
}

QList<qint64> idsOf(const QList<Rule>& rules) {
  QList<qint64> out;
  for (const auto& r : rules) out << r.id;
  return out;
}

class RulesTest : public DatabaseTest {
 protected:
  // Rules and switch-offs refer to a profile, and a write for one that does not exist fails, so
  // both owners are stored before a test body runs.
  void SetUp() override {
    on([](SqliteConnection& c) {
      for (qint64 id : {1, 2}) {
        Profile p = Profile::normal(QStringLiteral("p"));
        p.id = id;
        ProfilesDao::put(c, p);
      }
    });
  }
};

// For profile 1 the own rules come by key, 11 ("a1") then 10 ("a2"), although global rule 20 also
// has "a1": ownership sorts before the key. Rule 22 is switched off there and drops out, yet it
// still leads the global rules of profile 2. Rule 21 has no key and comes last.
TEST_F(RulesTest, AddedRulesAreOwnRulesThenGlobalOnesNotSwitchedOff) {
  const auto result = on([](SqliteConnection& c) {
    for (const auto& r : {rule(10, 1, "a2"), rule(11, 1, "a1"), rule(20, std::nullopt, "a1"),
                          rule(21, std::nullopt, nullptr), rule(22, std::nullopt, "a0"), rule(30, 2, "a0")})
      RulesDao::putRule(c, r);
    RulesDao::putDisabled(c, 1, 22);
    RulesDao::putDisabled(c, 1, 22);  // already off: nothing changes
    return std::make_tuple(idsOf(RulesDao::queryAddedRules(c, 1)), idsOf(RulesDao::queryAddedRules(c, 2)),
                           idsOf(RulesDao::queryGlobalRules(c)), idsOf(RulesDao::queryProfileRules(c, 1)),
                           RulesDao::queryDisabledRuleIds(c, 1));
  });
  EXPECT_EQ(std::get<0>(result), (QList<qint64>{11, 10, 20, 21}));
  EXPECT_EQ(std::get<1>(result), (QList<qint64>{30, 22, 20, 21}));
  EXPECT_EQ(std::get<2>(result), (QList<qint64>{22, 20, 21}));
  EXPECT_EQ(std::get<3>(result), (QList<qint64>{11, 10}));
  EXPECT_EQ(std::get<4>(result), QList<qint64>{22});
}

TEST_F(RulesTest, AProfilesRulesComeInKeyOrderThenThoseWithoutAKey) {
  // Inserted out of order, keyless ones between keyed ones; another profile's and global rules
  // stay out. Read alone and inside a caller's transaction.
  const auto result = on([](SqliteConnection& c) {
    for (const auto& r : {rule(1, 1, nullptr), rule(2, 1, "b"), rule(3, 2, "a"), rule(4, 1, "a0"), rule(5, 1, nullptr),
                          rule(6, std::nullopt, "a"), rule(7, 1, "B"), rule(8, 1, "a")})
      RulesDao::putRule(c, r);
    const auto alone = idsOf(RulesDao::queryProfileRules(c, 1));
    const auto inside = c.transaction([&] { return idsOf(RulesDao::queryProfileRules(c, 1)); });
    return std::make_pair(alone, inside);
  });
  ASSERT_EQ(result.first.size(), 6);
  const QList<qint64> keyed = {7, 8, 4, 2};  // "B" < "a" < "a0" < "b" as bytes
  EXPECT_EQ(result.first.mid(0, 4), keyed);
  // The order among rules without a key is not fixed, so these two are compared as a set.
  EXPECT_EQ(QSet<qint64>(result.first.begin() + 4, result.first.end()), (QSet<qint64>{1, 5}));
  // The read gives the same list within an open transaction as it does alone.
  EXPECT_EQ(result.second, result.first);
}

TEST_F(RulesTest, PutRewritesInPlaceSoSwitchOffsSurviveAndDeleteTakesThem) {
  const auto result = on([](SqliteConnection& c) {
    RulesDao::putRule(c, rule(20, std::nullopt, "a0"));
    RulesDao::putDisabled(c, 1, 20);
    // Same id, new target and flag: the put has to update the stored row. Were the row deleted and
    // inserted again, its switch-off could vanish the way it does after delRules() below.
    Rule changed = rule(20, std::nullopt, "a0", "REJECT");
    changed.noResolve = true;
    RulesDao::putRule(c, changed);
    const auto afterPut = RulesDao::queryDisabledRuleIds(c, 1);
    const auto stored = RulesDao::queryGlobalRules(c);
    c.transaction([&] { RulesDao::delRules(c, {20}); });
    return std::make_tuple(afterPut, stored, RulesDao::queryDisabledRuleIds(c, 1));
  });
  EXPECT_EQ(std::get<0>(result), QList<qint64>{20});
  ASSERT_EQ(std::get<1>(result).size(), 1);
  EXPECT_EQ(std::get<1>(result)[0].ruleTarget, QStringLiteral("REJECT"));
  EXPECT_TRUE(std::get<1>(result)[0].noResolve);
  EXPECT_TRUE(std::get<2>(result).isEmpty());
}

TEST_F(RulesTest, GivenProfileIdWinsAndOrderChangesOnlyTheKey) {
  const auto result = on([](SqliteConnection& c) {
    // The rule itself says profile 2, the argument says 1, and the argument decides.
    RulesDao::putRule(c, rule(10, 2, "a0"), 1);
    RulesDao::putRule(c, rule(11, std::nullopt, "a1"));
    // The content checked below shows that only the key was touched. The second call names an id
    // that is not stored and is no error.
    RulesDao::order(c, QStringLiteral("Zz"), 10);
    RulesDao::order(c, QStringLiteral("b"), 999);  // no such row: nothing
    return std::make_pair(RulesDao::queryProfileRules(c, 1), RulesDao::queryGlobalRules(c));
  });
  ASSERT_EQ(result.first.size(), 1);
  EXPECT_EQ(result.first[0].profileId, 1);
  EXPECT_EQ(result.first[0].order, QStringLiteral("Zz"));
  EXPECT_EQ(result.first[0].content, QStringLiteral("host10.example"));
  EXPECT_EQ(idsOf(result.second), QList<qint64>{11});
}

TEST_F(RulesTest, SetProfileRulesReplacesOnlyThatProfileWithFreshKeys) {
  const auto result = on([](SqliteConnection& c) {
    RulesDao::putRule(c, rule(10, 1, "x"));
    RulesDao::putRule(c, rule(20, std::nullopt, "a0"));
    RulesDao::putRule(c, rule(30, 2, "a0"));
    // The profile ids and keys inside the given rules are ignored. Rule 12 comes first despite its
    // "zz" and gets the first fresh key, rule 11 gets the second, and both end up in profile 1.
    c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 1, {rule(12, 2, "zz"), rule(11, std::nullopt, "aa")}); });
    const auto own = RulesDao::queryProfileRules(c, 1);
    // An empty list is a valid replacement and removes the profile's rules.
    c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 2, {}); });
    return std::make_tuple(own, idsOf(RulesDao::queryProfileRules(c, 2)), idsOf(RulesDao::queryGlobalRules(c)));
  });
  const auto keys = indexing().generateNKeys(2);
  ASSERT_EQ(std::get<0>(result).size(), 2);
  EXPECT_EQ(std::get<0>(result)[0].id, 12);
  EXPECT_EQ(std::get<0>(result)[0].order, keys[0]);
  EXPECT_EQ(std::get<0>(result)[1].profileId, 1);
  EXPECT_EQ(std::get<0>(result)[1].order, keys[1]);
  EXPECT_TRUE(std::get<1>(result).isEmpty());
  EXPECT_EQ(std::get<2>(result), QList<qint64>{20});
}

// Long lists go in several rows per statement; an id the table holds already, or one given
// twice, must still end as upserting the rules one by one in order would.
TEST_F(RulesTest, ReplacingALongListTakesOverTakenIdsAsOneByOneUpsertsWould) {
  const auto result = on([](SqliteConnection& c) {
    RulesDao::putRule(c, rule(2000, 2, "a0"));            // another profile's, switched off there
    RulesDao::putDisabled(c, 2, 2000);
    RulesDao::putRule(c, rule(3000, std::nullopt, "a0"));  // a global one
    QList<Rule> list;
    // Long enough for several multi-row inserts: the taken ids fall in a later one than the first.
    for (qint64 i = 0; i < 1100; ++i) list << rule(100 + i, 1, nullptr, "Group");
    list[600] = rule(2000, 2, nullptr, "Taken");
    list[601] = rule(3000, std::nullopt, nullptr, "Global");
    list[1050] = rule(105, 1, nullptr, "Twice");      // the id of rule 5 again
    // The ids run from 100 to 1199 but for three places: 600 and 601 take rules stored under other
    // owners, and 1050 repeats the id of place 5. A plain insert would fail on each of these.
    c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 1, list); });
    return std::make_tuple(RulesDao::queryProfileRules(c, 1), idsOf(RulesDao::queryProfileRules(c, 2)),
                           idsOf(RulesDao::queryGlobalRules(c)), RulesDao::queryDisabledRuleIds(c, 2));
  });
  const auto& [own, second, global, disabled] = result;
  const auto keys = indexing().generateNKeys(1100);
  ASSERT_EQ(own.size(), 1099);  // id 105 once, in the place and with the key of its last write
  QList<qint64> expectedIds;
  // Place 5 is skipped because its id was written again later. Every rule behind it therefore sits
  // one lower in the result than in the list: list[600] is own[599] and list[1050] is own[1049].
  for (qint64 i = 0; i < 1100; ++i)
    if (i != 5) expectedIds << (i == 600 ? 2000 : i == 601 ? 3000 : i == 1050 ? 105 : 100 + i);
  EXPECT_EQ(idsOf(own), expectedIds);
  for (const Rule& r : own) EXPECT_EQ(r.profileId, 1) << r.id;
  EXPECT_EQ(own[599].ruleTarget, QStringLiteral("Taken"));
  // Keys follow the place in the given list, not in the result, so the dropped duplicate leaves a
  // gap in the sequence: own[599] has keys[600].
  EXPECT_EQ(own[599].order, keys[600]);
  EXPECT_EQ(own[600].ruleTarget, QStringLiteral("Global"));
  EXPECT_EQ(own[1049].ruleTarget, QStringLiteral("Twice"));
  EXPECT_EQ(own[1049].order, keys[1050]);
  EXPECT_EQ(own.last().order, keys[1099]);
  // Rules 2000 and 3000 were moved, not copied: their former owners no longer list them.
  EXPECT_TRUE(second.isEmpty());
  EXPECT_TRUE(global.isEmpty());
  EXPECT_EQ(disabled, QList<qint64>{2000});  // an upsert rewrites the row in place
}

// A list written over the stored one: every column that changed lands (and only rows with a
// change are written), whatever column it is, NULLs included.
TEST_F(RulesTest, RewritingAListLandsEveryChangedColumn) {
  struct Case {
    const char* name;
    std::function<void(QList<Rule>&)> change;
    // Rows the second write may touch. One changed column costs one row; a swap costs two.
    qint64 rowsWritten = 1;
  };
  // The changes to and from NULL matter because an ordinary SQL comparison with NULL yields NULL
  // and would miss them. The letter case entry demands that "DIRECT" and "direct" count as
  // different.
  const QList<Case> cases = {
      {"action", [](QList<Rule>& l) { l[1].ruleAction = RuleAction::DOMAIN_SUFFIX; }},
      {"content", [](QList<Rule>& l) { l[1].content = QStringLiteral("other.example"); }},
      {"content to NULL", [](QList<Rule>& l) { l[1].content.reset(); }},
      {"target", [](QList<Rule>& l) { l[1].ruleTarget = QStringLiteral("Proxy"); }},
      {"target to NULL", [](QList<Rule>& l) { l[1].ruleTarget.reset(); }},
      {"provider from NULL", [](QList<Rule>& l) { l[1].ruleProvider = QStringLiteral("set"); }},
      {"sub-rule from NULL", [](QList<Rule>& l) { l[1].subRule = QStringLiteral("sub"); }},
      {"no-resolve", [](QList<Rule>& l) { l[1].noResolve = true; }},
      {"src", [](QList<Rule>& l) { l[1].src = true; }},
      {"custom exit", [](QList<Rule>& l) { l[1].customExit = true; }},
      {"letter case only", [](QList<Rule>& l) { l[1].ruleTarget = QStringLiteral("direct"); }},
      {"order", [](QList<Rule>& l) { l.swapItemsAt(0, 1); }, 2},
  };
  const QList<Rule> base = {rule(1, 1, nullptr), rule(2, 1, nullptr), rule(3, 1, nullptr)};
  for (const Case& k : cases) {
    QList<Rule> next = base;
    k.change(next);
    const auto back = on([&](SqliteConnection& c) {
      // Writing the base list first undoes what the case before left, so each case changes one
      // thing only.
      c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 1, base); });
      // The counter runs for the whole life of the connection, so only the difference between two
      // readings tells how many rows the second write touched.
      const qint64 before = sqlite3_total_changes64(c.handle());
      c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 1, next); });
      return std::make_pair(RulesDao::queryProfileRules(c, 1), sqlite3_total_changes64(c.handle()) - before);
    });
    const auto keys = indexing().generateNKeys(int(next.size()));
    QList<Rule> expected = next;
    // Keys go by place. After the swap rules 2 and 1 hold the first two keys and rule 3 keeps its
    // own, which is why that case writes 2 rows and not 3.
    for (qsizetype i = 0; i < expected.size(); ++i) expected[i].order = keys[i];
    EXPECT_EQ(back.first, expected) << k.name;
    EXPECT_EQ(back.second, k.rowsWritten) << k.name;
  }
  const qint64 unchanged = on([&](SqliteConnection& c) {
    // The last case left rules 1 and 2 swapped. This first write restores the base, so the second
    // one meets an identical list.
    c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 1, base); });
    const qint64 before = sqlite3_total_changes64(c.handle());
    c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 1, base); });
    return sqlite3_total_changes64(c.handle()) - before;
  });
  EXPECT_EQ(unchanged, 0);
}

// Rewriting ends as deleting the profile's rules and upserting the list would: the rules left
// out go, the profile's own rules lose every switch-off (in any profile), and a rule taken over
// from another profile keeps its own.
TEST_F(RulesTest, RewritingAListDropsRulesLeftOutAndTheSwitchOffsOfItsOwnRules) {
  const auto result = on([](SqliteConnection& c) {
    c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 1, {rule(1, 1, nullptr), rule(2, 1, nullptr), rule(3, 1, nullptr)}); });
    RulesDao::putRule(c, rule(9, std::nullopt, "a0"));
    RulesDao::putRule(c, rule(20, 2, "a0"));
    // Pairs are profile, then rule. Rule 2 will be left out of the new list, rule 1 stays in it,
    // rule 20 is taken over from profile 2, and rule 9 is global and not in the list.
    for (const auto& [profile, ruleId] : QList<std::pair<qint64, qint64>>{{1, 9}, {1, 2}, {2, 1}, {2, 20}, {2, 9}})
      RulesDao::putDisabled(c, profile, ruleId);
    c.transaction([&] {
      RulesDao::setProfileRulesWithBatch(c, 1, {rule(3, 1, nullptr), rule(1, 1, nullptr), rule(20, 2, nullptr), rule(4, 1, nullptr)});
    });
    // Ids of switch-offs are sorted here so that the checks do not depend on the order in which
    // they are read.
    auto sorted = [](QList<qint64> ids) {
      std::sort(ids.begin(), ids.end());
      return ids;
    };
    return std::make_tuple(idsOf(RulesDao::queryProfileRules(c, 1)), idsOf(RulesDao::queryProfileRules(c, 2)),
                           sorted(RulesDao::queryDisabledRuleIds(c, 1)), sorted(RulesDao::queryDisabledRuleIds(c, 2)),
                           idsOf(RulesDao::queryGlobalRules(c)));
  });
  const auto& [own, second, offInOwn, offInSecond, global] = result;
  EXPECT_EQ(own, (QList<qint64>{3, 1, 20, 4}));
  EXPECT_TRUE(second.isEmpty());
  // The pair 1, 2 went with the rule that was left out; the switch-off of global rule 9 is
  // untouched.
  EXPECT_EQ(offInOwn, QList<qint64>{9});
  // The pair 2, 1 is gone although rule 1 is still stored, because it was already profile 1's own.
  // Rule 20 came from elsewhere and keeps its switch-off.
  EXPECT_EQ(offInSecond, (QList<qint64>{9, 20}));
  EXPECT_EQ(global, QList<qint64>{9});
}

// The connection keeps every statement it compiled: lists of a hundred lengths must not leave a
// hundred multi-row statements behind.
TEST_F(RulesTest, ListsOfAnyLengthShareAFewStatements) {
  const int added = on([](SqliteConnection& c) {
    const int before = c.cachedStatementCount();
    QList<Rule> list;
    // The list grows by one rule a round, so each length from 1 to 100 is written once on the same
    // connection.
    for (qint64 n = 1; n <= 100; ++n) {
      list << rule(n, 1, nullptr);
      c.transaction([&] { RulesDao::setProfileRulesWithBatch(c, 1, list); });
    }
    return c.cachedStatementCount() - before;
  });
  // Seven sizes from 1 to 64 can make up each of these lengths, as 100 is 64 + 32 + 4. That leaves
  // three of the ten for the other statements.
  EXPECT_LE(added, 10);  // the upserts of 1, 2, 4, ... 64 rows, the reads and deletes around them
}

TEST_F(RulesTest, ALongListForAMissingProfileFailsAndLeavesTheOldList) {
  EXPECT_THROW(inTransaction([](SqliteConnection& c) {
                 RulesDao::putRule(c, rule(1, 1, "a0"));
                 QList<Rule> list;
                 for (qint64 i = 0; i < 100; ++i) list << rule(100 + i, 1, nullptr);
                 RulesDao::setProfileRulesWithBatch(c, 1, list);
                 // The first list is written without trouble; profile 99 does not exist, so this
                 // call throws and ends the transaction.
                 RulesDao::setProfileRulesWithBatch(c, 99, list);
               }),
               SqliteError);
  // Rule 1 and the list for profile 1 were written before the failure and are rolled back with it.
  EXPECT_TRUE(on([](SqliteConnection& c) { return RulesDao::queryProfileRules(c, 1); }).isEmpty());
  on([](SqliteConnection& c) { RulesDao::putRule(c, rule(1, 1, "a0")); });
  // This time the old rule is stored beforehand, and the failing call runs without a transaction
  // opened here. The rule must still be there afterwards.
  EXPECT_THROW(on([](SqliteConnection& c) {
                 QList<Rule> list;
                 for (qint64 i = 0; i < 100; ++i) list << rule(100 + i, 1, nullptr);
                 RulesDao::setProfileRulesWithBatch(c, 99, list);
               }),
               SqliteError);
  EXPECT_EQ(idsOf(on([](SqliteConnection& c) { return RulesDao::queryProfileRules(c, 1); })), QList<qint64>{1});
}

TEST_F(RulesTest, SetAllKeepsTheLastOfAnIdGivenTwice) {
  const auto back = on([](SqliteConnection& c) {
    RulesDao::putRule(c, rule(7, 2, "a0"));
    QList<Rule> list;
    // Odd places belong to profile 1 and even ones are global, 35 of each, with ids 100 to 169.
    for (qint64 i = 0; i < 70; ++i) list << rule(100 + i, i % 2 ? std::optional<qint64>(1) : std::nullopt, nullptr);
    // Id 101 was given to profile 1 at place 1. Its second entry moves it to profile 2, leaving
    // profile 1 with 34 rules.
    list << rule(101, 2, nullptr, "Again");
    c.transaction([&] { RulesDao::setAllWithBatch(c, list, {DisabledRule{1, 103}}); });
    return std::make_tuple(RulesDao::queryProfileRules(c, 1), RulesDao::queryProfileRules(c, 2),
                           RulesDao::queryGlobalRules(c).size(), RulesDao::queryDisabledRuleIds(c, 1));
  });
  EXPECT_EQ(std::get<0>(back).size(), 34);
  // Rule 7 was stored in profile 2 before the call and is not in the list, so it is gone: the call
  // replaces the rules of every owner.
  ASSERT_EQ(std::get<1>(back).size(), 1);
  EXPECT_EQ(std::get<1>(back)[0].id, 101);
  EXPECT_EQ(std::get<1>(back)[0].ruleTarget, QStringLiteral("Again"));
  // The key is that of place 70, the last of 71, so the repeated entry decides the position as
  // well as the contents.
  EXPECT_EQ(std::get<1>(back)[0].order, indexing().generateNKeys(71).last());
  EXPECT_EQ(std::get<2>(back), 35);
  EXPECT_EQ(std::get<3>(back), QList<qint64>{103});
}

TEST_F(RulesTest, UnknownRuleActionFailsTheWholeRead) {
  EXPECT_THROW(on([](SqliteConnection& c) {
                 RulesDao::putRule(c, rule(20, std::nullopt, "a0"));
                 // Rule::parse() takes this hyphenated spelling in a rule line, but the column is
                 // read by other names. The row is written with plain SQL because putRule() takes
                 // its action from the enum. The read has to throw, not skip the row.
                 c.run(QStringLiteral("UPDATE rules SET rule_action = 'DOMAIN-SUFFIX'"));
                 return RulesDao::queryGlobalRules(c);
               }),
               std::runtime_error);
}

TEST_F(RulesTest, RenameTargetAndTargetsNamingSkipGlobalRulesAndMatchExactly) {
  const auto result = on([](SqliteConnection& c) {
    RulesDao::putRule(c, rule(10, 1, "a0", "Group"));
    RulesDao::putRule(c, rule(11, 1, "a1", "group"));
    RulesDao::putRule(c, rule(12, 2, "a1", "Other"));
    RulesDao::putRule(c, rule(20, std::nullopt, "a0", "Group"));
    // The names are matched exactly, so "group" of rule 11 is not reported. The name with a quote
    // in it checks that names cannot break the query's text.
    const auto naming = RulesDao::targetsNaming(c, {"Group", "Other", "x'y"});
    // The new name comes before the old one. The lookup above runs first, since after this call
    // rule 10 no longer has the target "Group".
    const qint64 renamed = RulesDao::renameRuleTarget(c, 1, QStringLiteral("New"), QStringLiteral("Group"));
    return std::make_tuple(naming, renamed, RulesDao::queryGlobalRules(c)[0].ruleTarget,
                           RulesDao::targetsNaming(c, {}).size());
  });
  const auto& naming = std::get<0>(result);
  // The result is keyed by profile id, and global rule 20 adds no entry although its target is
  // "Group".
  EXPECT_EQ(naming.size(), 2);
  EXPECT_EQ(naming.value(1), QSet<QString>{"Group"});
  EXPECT_EQ(naming.value(2), QSet<QString>{"Other"});
  // Rule 10 alone is renamed: rule 11 differs in letter case and rule 20 has no profile.
  EXPECT_EQ(std::get<1>(result), 1);
  EXPECT_EQ(std::get<2>(result), QStringLiteral("Group"));
  EXPECT_EQ(std::get<3>(result), 0);
}

TEST_F(RulesTest, SwitchOffOfAMissingRuleFailsTheWriteAndTheBatch) {
  EXPECT_THROW(inTransaction([](SqliteConnection& c) {
                 RulesDao::putRule(c, rule(20, std::nullopt, "a0"));
                 // Profile 1 exists but rule 999 does not, so the failure comes from the rule.
                 // Rule 20, written just before in the same transaction, has to disappear with it.
                 RulesDao::putDisabled(c, 1, 999);
               }),
               SqliteError);
  EXPECT_EQ(on([](SqliteConnection& c) { return RulesDao::queryGlobalRules(c).size(); }), 0);
}

}  // namespace
}  // namespace ov::test

// The copies of the positioned lists (scripts, icon sets, rule providers, MITM modules) and the
// sources that feed copies, against a real database.

#include "app/database/db_fixture.h"

#include "app/common/datetime.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/copies/copy_sources.h"
#include "app/database/mitm_modules_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/database/scripts_dao.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/stored_lists.h"

#include <QCoreApplication>

namespace ov::test {
namespace {

using ov::testing::turnLoopUntil;

// The label comes from the id, so script(2, std::nullopt) is "s2". The optional order lets a test
// build a script that has no position yet, and the fixed time keeps two scripts built from the
// same arguments alike.
Script script(qint64 id, std::optional<qint64> order) {
  Script s;
  s.id = id;
  s.label = QStringLiteral("s%1").arg(id);
  s.lastUpdateTime = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000);
  s.order = order;
  return s;
}

IconSet iconSet(qint64 id, qint64 order) {
  IconSet s;
  s.id = id;
  s.name = QStringLiteral("set %1").arg(id);
  s.order = order;
  return s;
}

MitmModule module(qint64 id, std::optional<qint64> order) {
  MitmModule m;
  m.id = id;
  m.name = QStringLiteral("m%1").arg(id);
  m.order = order;
  m.lastUpdateTime = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000);
  return m;
}

Profile customProfile(qint64 id, const QString& label) {
  Profile p;
  p.id = id;
  p.type = ProfileType::custom;
  p.label = label;
  return p;
}

// The order text comes from the id: group 10 gets "a10" and group 11 "a11". As text these sort
// like the ids only while the ids have the same number of digits, since "a9" sorts after "a10".
ProxyGroup groupOf(qint64 id, qint64 profileId, const char* name) {
  ProxyGroup g;
  g.id = id;
  g.profileId = profileId;
  g.name = QString::fromLatin1(name);
  g.order = QStringLiteral("a%1").arg(id);
  return g;
}

// Adds two things to the database fixture: a log of the rows that writes touch, kept by triggers
// inside the database, and a wait for a copy's pending writes. The log is one table, so a test
// that records two tables gets their ids mixed.
class PositionedCopiesTest : public DatabaseTest {
 protected:
  // Every row a write touches in `table` lands in `touched`, in the order written.
  void recordWrites(const char* table) {
    // Call this after the seed rows are stored, or they land in the log too. The triggers are
    // created without IF NOT EXISTS, so a second call for the same table in one test fails. The
    // delete trigger logs old.id because a deleted row has no new values.
    const QString t = QString::fromLatin1(table);
    on([t](SqliteConnection& c) {
      c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS touched (row_id INTEGER)"));
      c.exec(QStringLiteral("CREATE TRIGGER touched_%1_u AFTER UPDATE ON %1 BEGIN INSERT INTO touched VALUES (new.id); END").arg(t));
      c.exec(QStringLiteral("CREATE TRIGGER touched_%1_i AFTER INSERT ON %1 BEGIN INSERT INTO touched VALUES (new.id); END").arg(t));
      c.exec(QStringLiteral("CREATE TRIGGER touched_%1_d AFTER DELETE ON %1 BEGIN INSERT INTO touched VALUES (old.id); END").arg(t));
    });
  }
  // Needs an earlier recordWrites, which creates the table. The implicit rowid grows with each
  // insert, so sorting by it gives the order of the writes; row_id is the logged id. Nothing
  // empties the log between calls, so a later check also sees the ids of earlier writes.
  QList<qint64> touched() {
    return on([](SqliteConnection& c) {
      QList<qint64> ids;
      c.select(QStringLiteral("SELECT row_id FROM touched ORDER BY rowid"), {},
               [&](const SqlRow& row) { ids << row.integer(0); });
      return ids;
    });
  }
  template <typename C>
  void settle(C& copy) {
    // Completions arrive through the event loop, so the loop has to turn until the count is zero.
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(turnLoopUntil([&] { return copy.writes().pending() == 0; }));
    on([](SqliteConnection&) {});
  }
};

// Keeps the order of the list and any duplicates, so comparing the result checks the sequence as
// well as the members.
QList<qint64> idsOf(const auto& list) {
  QList<qint64> ids;
  for (const auto& r : list) ids << r.id;
  return ids;
}

TEST_F(PositionedCopiesTest, MovingOneScriptWritesOnlyTheScriptsWhosePositionChanged) {
  inTransaction([](SqliteConnection& c) {
    // Ids run from 1 and positions from 0, so id i + 1 sits at position i and a mix-up of id and
    // index would show.
    for (qint64 i = 0; i < 5; ++i) ScriptsDao::put(c, script(i + 1, i));
  });
  recordWrites("scripts");
  Scripts scripts(db());
  await(scripts.refresh());
  // The arguments are list indexes, not ids: index 2 holds script 3, which moves to the front.
  // Script 3 goes from position 2 to 0, script 1 from 0 to 1 and script 2 from 1 to 2; scripts 4
  // and 5 keep 3 and 4, so their rows need no write.
  scripts.order(2, 0);
  EXPECT_EQ(idsOf(scripts.value()), (QList<qint64>{3, 1, 2, 4, 5}));  // shown at once
  settle(scripts);
  EXPECT_EQ(touched(), (QList<qint64>{3, 1, 2}));
  const QList<Script> stored = on([](SqliteConnection& c) { return ScriptsDao::query(c); });
  EXPECT_EQ(idsOf(stored), (QList<qint64>{3, 1, 2, 4, 5}));
  // The stored positions must run 0 to 4 without gaps, not merely sort the same way.
  for (qsizetype i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].order, i);

  scripts.order(0, 7);  // outside the list: nothing
  // The generation still stands at 1 from the first move, so the call outside the list started no
  // write at all.
  EXPECT_EQ(scripts.writes().generation(), 1);
}

TEST_F(PositionedCopiesTest, DeletingAnUnknownIdWritesNothingExceptForIconSets) {
  inTransaction([](SqliteConnection& c) {
    ScriptsDao::put(c, script(1, 0));
    IconSetsDao::put(c, iconSet(8, 0));
  });
  Scripts scripts(db());
  await(scripts.refresh());
  scripts.del(99);
  // A generation of 0 shows that the copy found no script 99 in its list and never started a
  // write.
  EXPECT_EQ(scripts.writes().generation(), 0);
  scripts.put(script(2, std::nullopt));  // new: appended, keeping its own (absent) position
  scripts.put(script(1, 5));             // known: replaced in place
  EXPECT_EQ(idsOf(scripts.value()), (QList<qint64>{1, 2}));
  EXPECT_EQ(scripts.value()[0].order, 5);
  // Script 2 is known to the copy from the put above, even if its row is not stored yet, so this
  // delete does start a write. It must reach the database after the insert, or the row would stay.
  scripts.del(2);
  settle(scripts);
  EXPECT_EQ(idsOf(on([](SqliteConnection& c) { return ScriptsDao::query(c); })), QList<qint64>{1});

  // The icon-set copy shows none of the stored sets yet (never read), yet deletes by id.
  IconSets sets(db());
  sets.del(8);
  // The write starts although the list of this copy is still empty, so icon-set deletion cannot
  // depend on finding the id in the shown list.
  EXPECT_EQ(sets.writes().generation(), 1);
  settle(sets);
  EXPECT_TRUE(on([](SqliteConnection& c) { return IconSetsDao::query(c); }).isEmpty());
}

// A rule names its provider by label, not by id: the seeded rule says "ads", not 40. A rename
// therefore has to change the rules as well, or they would point at a label that is gone, while an
// edit that keeps the label must leave them alone.
TEST_F(PositionedCopiesTest, ARuleProviderKeepsOrCarriesItsLabel) {
  inTransaction([](SqliteConnection& c) {
    ProfilesDao::put(c, customProfile(1, QStringLiteral("Mine")));
    ClashProvider p;
    p.id = 40;
    p.label = QStringLiteral("ads");
    p.order = 0;
    ClashProvidersDao::put(c, p);
    RulesDao::putRule(c, Rule::parse(u"RULE-SET,ads,REJECT", 1), 1);
  });
  // Only the rules table is recorded, so writing the provider's own row leaves the log empty.
  recordWrites("rules");
  Profiles profiles(db());
  await(profiles.refresh());
  ClashProviders providers(db(), profiles);
  await(providers.refresh());

  ClashProvider same = providers.value()[0];
  same.url = QStringLiteral("https://lists.test/ads.yaml");
  providers.put(same);
  settle(providers);
  EXPECT_TRUE(touched().isEmpty());  // only the provider row

  ClashProvider renamed = same;
  renamed.label = QStringLiteral("blocked");
  providers.put(renamed);
  EXPECT_EQ(providers.value()[0].label, QStringLiteral("blocked"));
  settle(providers);
  // The provider copy was built with the profiles copy, so the writes of both must have ended
  // before the stored rules are read.
  ASSERT_TRUE(turnLoopUntil([&] { return profiles.writes().pending() == 0; }));
  on([](SqliteConnection&) {});
  const QList<Rule> rules = on([](SqliteConnection& c) { return RulesDao::queryProfileRules(c, 1); });
  ASSERT_EQ(rules.size(), 1);
  EXPECT_EQ(rules[0].ruleProvider, QStringLiteral("blocked"));
  EXPECT_EQ(on([](SqliteConnection& c) { return ClashProvidersDao::query(c); })[0].label, QStringLiteral("blocked"));
}

// Positions are compared with what each row stored, not with its place in the list, and the new
// module must be stored along with the shifted ones.
TEST_F(PositionedCopiesTest, ACreatedMitmModuleGoesFirstAndRenumbersInOneBatch) {
  inTransaction([](SqliteConnection& c) {
    MitmModulesDao::put(c, module(1, 0));
    MitmModulesDao::put(c, module(2, 3));  // a gap: its stored position differs from its place
  });
  recordWrites("mitm_modules");
  MitmModules modules(db());
  await(modules.refresh());

  // Module 9 takes position 0, module 1 goes from 0 to 1, and module 2 goes from its stored 3 to
  // 2, so three rows are written.
  modules.put(module(9, std::nullopt), true);
  EXPECT_EQ(idsOf(modules.value()), (QList<qint64>{9, 1, 2}));
  settle(modules);
  EXPECT_EQ(touched(), (QList<qint64>{9, 1, 2}));  // every position changed
  const QList<MitmModule> stored = on([](SqliteConnection& c) { return MitmModulesDao::query(c); });
  EXPECT_EQ(idsOf(stored), (QList<qint64>{9, 1, 2}));
  EXPECT_EQ(stored[0].order, 0);
  EXPECT_EQ(stored[2].order, 2);

  modules.put(module(5, std::nullopt));  // new, not first: last, with the list's length
  // The list holds 9, 1 and 2 at positions 0 to 2, so the appended module gets 3, the length
  // before it was added.
  EXPECT_EQ(modules.value().last().order, 3);
  // Position 1 is the one module 1 already holds after the renumbering, so this edit changes the
  // enabled flag and leaves the order as it was.
  MitmModule known = module(1, 1);
  known.enabled = true;
  modules.put(known, true);  // known: in place, the flag ignored
  EXPECT_EQ(idsOf(modules.value()), (QList<qint64>{9, 1, 2, 5}));
  settle(modules);
  EXPECT_TRUE(on([](SqliteConnection& c) { return MitmModulesDao::query(c); })[1].enabled);
}

TEST_F(PositionedCopiesTest, AFollowedCopyShowsWhatOthersWriteUntilTheSourceIsDropped) {
  Scripts scripts(db());
  // The returned source keeps the following alive, so it has to be held in a variable. Declared
  // after the copy, it is destroyed before it.
  CopySource source = followSource(db(), scripts);
  // The table is empty, so waiting for a row would never end; the change of status to data is what
  // shows that the first read has arrived.
  ASSERT_TRUE(turnLoopUntil([&] { return scripts.status() == CopyStatus::data; }));
  EXPECT_TRUE(scripts.value().isEmpty());
  inTransaction([](SqliteConnection& c) { ScriptsDao::put(c, script(4, 0)); });
  ASSERT_TRUE(turnLoopUntil([&] { return scripts.value().size() == 1; }));

  IconSets sets(db());  // read apart from the writer
  CopySource setsSource = followSource(db(), sets);
  inTransaction([](SqliteConnection& c) { IconSetsDao::put(c, iconSet(3, 0)); });
  ASSERT_TRUE(turnLoopUntil([&] { return sets.value().size() == 1; }));

  source.reset();
  inTransaction([](SqliteConnection& c) { ScriptsDao::put(c, script(5, 1)); });
  ASSERT_TRUE(turnLoopUntil([&] { return sets.status() == CopyStatus::data; }));
  // Proving that nothing arrives needs time for it to arrive: the loop turns 20 times, each for at
  // most 5 ms. Without these turns the check below would pass even if the copy were still
  // followed.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(scripts.value().size(), 1);  // no longer followed
}

TEST_F(PositionedCopiesTest, TheGroupStreamsFollowTheGroupsTable) {
  inTransaction([&](SqliteConnection& c) {
    for (qint64 id : {1, 2}) ProfilesDao::put(c, customProfile(id, QStringLiteral("p%1").arg(id)));
    // Profile 2 has two groups and profile 1 has one, while "Out" appears in both. The names over
    // all profiles are thus 2 and the count for profile 2 is also 2, reached in different ways.
    ProxyGroupsDao::putAllWithBatch(c, {groupOf(10, 1, "Out"), groupOf(20, 2, "Out"), groupOf(21, 2, "Auto")});
  });
  Profiles profiles(db());
  ProviderContainer container{{copyStorageProvider.overrideWithValue(CopyStorage{&db(), &profiles})}};
  // The callback does nothing because the test polls with read; the subscription is held so that
  // the provider stays listened to meanwhile.
  auto naming = container.listen(customGroupNamesProvider, [](const auto&, const auto&) {});
  ASSERT_TRUE(turnLoopUntil([&] { return !container.read(customGroupNamesProvider).isEmpty(); }));
  EXPECT_EQ(container.read(customGroupNamesProvider).size(), 2);  // "Out" once

  auto counting = container.listen(profileGroupsCountProvider(2), [](const auto&, const auto&) {});
  auto count = [&] { return container.read(profileGroupsCountProvider(2)); };
  // Nothing has turned the loop since the listen, so no count can have come back yet.
  EXPECT_TRUE(count().isLoading());
  // Comparing the whole AsyncValue means that a loading or failed state does not match by
  // accident.
  ASSERT_TRUE(turnLoopUntil([&] { return count() == AsyncValue<qint64>::data(2); }));
  // One new group moves both streams: the count for profile 2 goes from 2 to 3, and the names
  // become "Out", "Auto" and "Fast".
  inTransaction([&](SqliteConnection& c) { ProxyGroupsDao::putAllWithBatch(c, {groupOf(22, 2, "Fast")}); });
  ASSERT_TRUE(turnLoopUntil([&] { return count() == AsyncValue<qint64>::data(3); }));
  ASSERT_TRUE(turnLoopUntil([&] { return container.read(customGroupNamesProvider).size() == 3; }));
}

// With the storage set, a listened container value makes its own copy, shows the table and what
// others write to it, and takes edits through that copy; without storage it holds only what is
// written to it.
TEST_F(PositionedCopiesTest, ListenedCopyValuesFollowTheirTables) {
  // Each list is seeded with an id of its own (10, 30, 31, 4, 6), so a value fed from the wrong
  // table would show. Rules 30 and 31 share a table and an order text; only the profile passed to
  // putRule separates the global list from that of profile 1.
  inTransaction([](SqliteConnection& c) {
    ProfilesDao::put(c, customProfile(1, QStringLiteral("mine")));
    ProxyGroupsDao::putAllWithBatch(c, {groupOf(10, 1, "Out")});
    Rule global = Rule::parse(QStringLiteral("DOMAIN,a.example,DIRECT"), 30);
    global.order = QStringLiteral("a");
    RulesDao::putRule(c, global);
    Rule own = Rule::parse(QStringLiteral("MATCH,Out"), 31);
    own.order = QStringLiteral("a");
    RulesDao::putRule(c, own, 1);
    ScriptsDao::put(c, script(4, 0));
    MitmModulesDao::put(c, module(6, 0));
  });
  Profiles profiles(db());
  ProviderContainer container{{copyStorageProvider.overrideWithValue(CopyStorage{&db(), &profiles})}};
  auto none = [](const auto&, const auto&) {};
  // Holds the subscriptions until the test ends. Declared after the container, the vector is
  // destroyed first, so they are released while the container still exists.
  std::vector<ProviderSubscription> listening;
  listening.push_back(container.listen(profileProxyGroupsProvider(1), none));
  listening.push_back(container.listen(profileRulesProvider(1), none));
  listening.push_back(container.listen(globalRulesProvider, none));
  listening.push_back(container.listen(scriptsProvider, none));
  listening.push_back(container.listen(mitmModulesProvider, none));
  // A value that holds no list yet gives {-1}, an id no seeded row has, so "not loaded" cannot be
  // taken for an empty list.
  auto ids = [&](const auto& provider) {
    const auto value = container.read(provider);
    return value ? idsOf(*value) : QList<qint64>{-1};
  };
  // The five values load independently and in no fixed order, so one wait covers them together.
  ASSERT_TRUE(turnLoopUntil([&] {
    return ids(profileProxyGroupsProvider(1)) == QList<qint64>{10} && ids(profileRulesProvider(1)) == QList<qint64>{31} &&
           ids(globalRulesProvider) == QList<qint64>{30} && ids(scriptsProvider) == QList<qint64>{4} &&
           ids(mitmModulesProvider) == QList<qint64>{6};
  }));

  // The pointer is borrowed from the container's value, so it is used only while the container and
  // its subscription live.
  Scripts* scripts = container.notifier(scriptsProvider).copy();
  ASSERT_NE(scripts, nullptr);
  scripts->put(script(5, 1));
  // Read through the container rather than the copy, which shows that an edit reaches the
  // container's value before the write has ended.
  EXPECT_EQ(ids(scriptsProvider), (QList<qint64>{4, 5})) << "shown before it is written";
  settle(*scripts);
  EXPECT_EQ(on([](SqliteConnection& c) { return ScriptsDao::query(c).size(); }), 2);

  inTransaction([](SqliteConnection& c) { ProxyGroupsDao::putAllWithBatch(c, {groupOf(11, 1, "Auto")}); });
  ASSERT_TRUE(turnLoopUntil([&] { return ids(profileProxyGroupsProvider(1)) == QList<qint64>{10, 11}; }));

  ProviderContainer bare;
  auto held = bare.listen(scriptsProvider, none);
  EXPECT_EQ(bare.notifier(scriptsProvider).copy(), nullptr);
  // With no copy behind it the value changes at once, so the read below needs no turn of the loop.
  bare.notifier(scriptsProvider).setValue(QList<Script>{script(8, 0)});
  EXPECT_EQ(bare.read(scriptsProvider)->size(), 1);
}

}  // namespace
}  // namespace ov::test

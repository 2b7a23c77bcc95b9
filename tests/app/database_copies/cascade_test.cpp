// The profiles copy and the rename cascades against a real database.

#include "app/database/db_fixture.h"

#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/database/storage_notices.h"
#include "app/common/indexing.h"

namespace ov::test {
namespace {

using ov::testing::turnLoopUntil;

Profile profile(qint64 id, ProfileType type, const char* label, qint64 order) {
  Profile p;
  p.id = id;
  p.type = type;
  p.label = QString::fromLatin1(label);
  p.order = order;
  return p;
}

// The order is a text key, not a number: "a0" sorts before "a1", and a new key can be made next to
// an existing one without renumbering the others.
ProxyGroup group(qint64 id, qint64 profileId, const char* name, QList<QString> members, const char* order) {
  ProxyGroup g;
  g.id = id;
  g.profileId = profileId;
  g.name = QString::fromLatin1(name);
  g.proxies = std::move(members);
  g.order = QString::fromLatin1(order);
  return g;
}

// The name is held inside the JSON definition, so renaming a proxy means storing a changed
// definition under the same id.
CustomProxy proxy(qint64 id, const char* name, const char* order) {
  CustomProxy p;
  p.id = id;
  p.definition = Json{{"name", name}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}};
  p.order = QString::fromLatin1(order);
  return p;
}

// Seeds one set of names that refer to each other, then loads the in-memory profiles from it.
// Group "A" of profile 1 is named by a group member, a rule, a dialer and the profile's own
// selections. "x" is custom proxy 70 in profile 1 but a group in profile 2, so the same name must
// be treated differently in each.
class CascadeTest : public DatabaseTest {
 protected:
  // Two custom profiles and a URL profile used by them as a proxy provider.
  void SetUp() override {
    inTransaction([](SqliteConnection& c) {
      Profile mine = profile(1, ProfileType::custom, "Mine", 0);
      mine.selectedMap.insert("A", "x");
      mine.selectedMap.insert("Sel", "A");
      mine.currentGroupName = QStringLiteral("A");
      mine.unfoldSet.insert("A");
      ProfilesDao::put(c, mine);
      ProfilesDao::put(c, profile(2, ProfileType::custom, "Other", 1));
      ProfilesDao::put(c, profile(3, ProfileType::url, "Remote", 2));
      ProxyGroup sel = group(11, 1, "Sel", {"A", "DIRECT"}, "a1");
      // Refers to profile 3 by its label, not its id, which is why a changed label has to be
      // carried over to this list.
      sel.use = QList<QString>{"Remote"};
      ProxyGroupsDao::putAllWithBatch(c, {group(10, 1, "A", {"x", "y"}, "a0"), sel,
                                          group(20, 2, "x", {"DIRECT"}, "a0"), group(21, 2, "Pick", {"x"}, "a1")});
      CustomProxiesDao::putAllWithBatch(c, {proxy(70, "x", "a0")});
      Rule r;
      r.id = 50;
      r.ruleAction = RuleAction::MATCH;
      r.ruleTarget = QStringLiteral("A");
      RulesDao::putRule(c, r, 1);
      ProxyDialersDao::set(c, 1, 70, QStringLiteral("A"));
    });
    // Built after the seeding transaction, because refresh() reads what that transaction stored.
    profiles = std::make_unique<Profiles>(db());
    await(profiles->refresh());
  }
  // Waits first for the queue of the profiles copy and then for an empty job on the connection.
  // Other copies have queues of their own, which a test must wait for separately. A failed ASSERT
  // leaves just this helper, not the test that called it.
  void idle() {
    ASSERT_TRUE(turnLoopUntil([this] { return profiles->writes().pending() == 0; }));
    on([](SqliteConnection&) {});  // every write sent before has ended
  }
  // Reads from the database, not from a copy. A missing group and a group without members both
  // give an empty list.
  QList<QString> members(qint64 profileId, const char* name) {
    for (const ProxyGroup& g : on([profileId](SqliteConnection& c) { return ProxyGroupsDao::query(c, profileId); }))
      if (g.name == QString::fromLatin1(name)) return g.proxies.value_or(QList<QString>());
    return {};
  }
  std::unique_ptr<Profiles> profiles;
};

TEST_F(CascadeTest, RenamingAGroupCarriesTheNameThroughItsProfileInOneStep) {
  ProxyGroups groups(db(), *profiles, 1);
  await(groups.refresh());
  // The groups are sorted by their key, so index 0 is "A" with "a0" and index 1 is "Sel" with
  // "a1".
  ProxyGroup renamed = groups.value()[0];
  renamed.name = QStringLiteral("B");
  EXPECT_FALSE(groups.put(group(12, 1, "Sel", {}, "")));  // a name taken by another group
  ASSERT_TRUE(groups.put(renamed));
  // Checked before the event loop is turned for the write, so this is the copy's own update and
  // not something read back.
  EXPECT_EQ(groups.value()[1].proxies, (QList<QString>{"B", "DIRECT"}));  // shown at once
  ASSERT_TRUE(turnLoopUntil([&] { return groups.writes().pending() == 0; }));
  idle();

  EXPECT_EQ(members(1, "Sel"), (QList<QString>{"B", "DIRECT"}));
  EXPECT_EQ(members(1, "B"), (QList<QString>{"x", "y"}));
  const auto [target, dialer] = on([](SqliteConnection& c) {
    return std::make_pair(RulesDao::queryProfileRules(c, 1)[0].ruleTarget, ProxyDialersDao::query(c, 1)[0].target);
  });
  EXPECT_EQ(target, QStringLiteral("B"));
  EXPECT_EQ(dialer, QStringLiteral("B"));
  const Profile stored = *on([](SqliteConnection& c) { return ProfilesDao::get(c, 1); });
  EXPECT_EQ(stored.currentGroupName, QStringLiteral("B"));
  // "A" occurs in the map both as a key and as a value: the entry A→x becomes B→x, and Sel→A
  // becomes Sel→B.
  EXPECT_EQ(stored.selectedMap.value("B"), QStringLiteral("x"));
  EXPECT_EQ(stored.selectedMap.value("Sel"), QStringLiteral("B"));
  EXPECT_TRUE(stored.unfoldSet.contains("B"));
  // The profile held in memory has to follow as well, or a later write of it could bring the old
  // name back.
  EXPECT_EQ(getProfile(profiles->value(), 1)->currentGroupName, QStringLiteral("B"));
  EXPECT_EQ(members(2, "Pick"), (QList<QString>{"x"}));  // other profiles untouched
}

TEST_F(CascadeTest, AFailedRenameUndoesTheWholeStepAndReportsOnce) {
  on([](SqliteConnection& c) {
    // Renaming "A" has to update the rule that targets it, so this trigger makes the step fail
    // inside the database while the other tables are also being changed.
    c.exec("CREATE TRIGGER refuse BEFORE UPDATE ON rules BEGIN SELECT RAISE(ABORT, 'injected fault'); END");
  });
  ProxyGroups groups(db(), *profiles, 1);
  await(groups.refresh());
  // Both snapshots are taken before the rename and serve as the state that the copies must return
  // to.
  const QList<ProxyGroup> before = groups.value();
  const QList<Profile> profilesBefore = profiles->value();
  WarningCapture warnings;
  ProxyGroup renamed = before[0];
  renamed.name = QStringLiteral("B");
  // True means that the change was accepted and shown; the write fails later and is not reported
  // through this result.
  ASSERT_TRUE(groups.put(renamed));
  ASSERT_TRUE(turnLoopUntil([&] { return groups.writes().pending() == 0; }));
  idle();
  EXPECT_EQ(groups.value(), before);
  EXPECT_EQ(profiles->value(), profilesBefore);
  EXPECT_EQ(members(1, "Sel"), (QList<QString>{"A", "DIRECT"}));
  EXPECT_EQ(members(1, "A"), (QList<QString>{"x", "y"}));
  int reported = 0;
  for (const QString& line : warnings.lines()) reported += line.startsWith("[APP] Optimistic database write failed: ");
  // One failed step gives one message, however many tables and copies it touched.
  EXPECT_EQ(reported, 1);
}

TEST_F(CascadeTest, RenamingACustomProxySkipsProfilesWhereTheNameIsAGroup) {
  CustomProxies proxies(db(), *profiles);
  await(proxies.refresh());
  proxies.put(proxy(70, "Pick", "a0"));  // profile 2 has a group "Pick": left alone
  ASSERT_TRUE(turnLoopUntil([&] { return proxies.writes().pending() == 0; }));
  idle();
  // In profile 1 "x" means the custom proxy, so the member is renamed and its place in the list is
  // kept.
  EXPECT_EQ(members(1, "A"), (QList<QString>{"Pick", "y"}));
  // Here "x" is group 20 of the same profile, so the member must stay as it is.
  EXPECT_EQ(members(2, "Pick"), (QList<QString>{"x"}));
  const Profile mine = *on([](SqliteConnection& c) { return ProfilesDao::get(c, 1); });
  EXPECT_EQ(mine.selectedMap.value("A"), QStringLiteral("Pick"));  // "x" was a member of A
  const auto stored = on([](SqliteConnection& c) { return CustomProxiesDao::query(c); });
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].name(), QStringLiteral("Pick"));
}

TEST_F(CascadeTest, RenamingAProviderProfileRenamesItsUseInCustomProfiles) {
  Profile remote = *getProfile(profiles->value(), 3);
  remote.label = QStringLiteral("Remote 2");
  profiles->put(remote);
  EXPECT_EQ(getProfile(profiles->value(), 3)->label, QStringLiteral("Remote 2"));
  idle();
  const auto groups = on([](SqliteConnection& c) { return ProxyGroupsDao::query(c, 1); });
  // Index 1 is "Sel", the group that uses the provider; its list has to match the new label or it
  // would point to nothing.
  EXPECT_EQ(groups[1].use, QList<QString>{"Remote 2"});
  EXPECT_EQ(on([](SqliteConnection& c) { return ProfilesDao::get(c, 3); })->label, QStringLiteral("Remote 2"));
}

TEST_F(CascadeTest, QueuedWritesStoreTheNewestVersionAndSkipDeletedProfiles) {
  profiles->updateProfile(2, [](Profile p) {
    p.label = QStringLiteral("First");
    return p;
  });
  // Queued right behind the first edit of the same profile. Whatever the queue does in between,
  // the row has to end with the newer label.
  profiles->updateProfile(2, [](Profile p) {
    p.label = QStringLiteral("Second");
    return p;
  });
  // This write may still be waiting when the profile is deleted below, and it must not put the row
  // back.
  profiles->updateProfile(3, [](Profile p) {
    p.label = QStringLiteral("Gone soon");
    return p;
  });
  // A QCoro task starts running when it is called, so the copy has already dropped the profile
  // before the task is awaited; the size check relies on that.
  QCoro::Task<void> deleted = profiles->del(3);
  EXPECT_EQ(profiles->value().size(), 2);
  await(std::move(deleted));
  idle();
  EXPECT_EQ(on([](SqliteConnection& c) { return ProfilesDao::get(c, 2); })->label, QStringLiteral("Second"));
  EXPECT_FALSE(on([](SqliteConnection& c) { return ProfilesDao::get(c, 3); }).has_value());

  // The order is taken from the position in the list: profile 2 goes from 1 to 0.
  profiles->reorder({*getProfile(profiles->value(), 2), *getProfile(profiles->value(), 1)});
  idle();
  const auto ordered = on([](SqliteConnection& c) { return ProfilesDao::query(c); });
  ASSERT_EQ(ordered.size(), 2);
  EXPECT_EQ(ordered[0].id, 2);
  EXPECT_EQ(ordered[0].order, 0);
}

TEST_F(CascadeTest, DialerTargetsAndGroupKeys) {
  ProxyDialers dialers(db(), 1);
  await(dialers.refresh());
  EXPECT_EQ(dialers.value(), (DialerTargets{{70, "A"}}));
  // No target means that the entry is removed, in the copy at once and in the table after the
  // write.
  dialers.set(70, std::nullopt);
  EXPECT_TRUE(dialers.value().isEmpty());
  ASSERT_TRUE(turnLoopUntil([&] { return dialers.writes().pending() == 0; }));
  EXPECT_TRUE(on([](SqliteConnection& c) { return ProxyDialersDao::query(c, 1); }).isEmpty());

  ProxyGroups groups(db(), *profiles, 2);
  await(groups.refresh());
  // Read before the put, since afterwards the last group is the new one.
  const std::optional<QString> last = groups.value().last().order;
  // An empty order asks for a key at the end, generated after the last existing key with no upper
  // bound.
  ASSERT_TRUE(groups.put(group(22, 2, "New", {"DIRECT"}, "")));
  EXPECT_EQ(groups.value().last().order, indexing().generateKeyBetween(last, std::nullopt));
  // Moves the group at index 2 to index 0, so 22 now comes before 20 and 21; the stored rows must
  // sort the same way.
  groups.order(2, 0);
  EXPECT_EQ(groups.value()[0].id, 22);
  ASSERT_TRUE(turnLoopUntil([&] { return groups.writes().pending() == 0; }));
  const auto stored = on([](SqliteConnection& c) { return ProxyGroupsDao::query(c, 2); });
  ASSERT_EQ(stored.size(), 3);
  EXPECT_EQ(stored[0].id, 22);
}

}  // namespace
}  // namespace ov::test

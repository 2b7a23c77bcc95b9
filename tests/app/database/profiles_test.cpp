/*
 * Covers how profiles are stored, sealed, ordered, repaired and deleted. Profiles are written
 * through ProfilesDao on the writer thread and read back either as objects or as raw columns,
 * where the stored form itself matters. The secret key tests depend on the data protection that
 * the fixture installs, and one of them replaces it for its own scope. Damage is made with raw
 * UPDATEs after a normal put, so the rest of the row stays valid. The deletion tests plant rows in
 * other tables that refer to a profile and count what remains.
 */
#include "db_fixture.h"

#include "app/database/profiles_dao.h"

namespace ov::test {
namespace {

// Without an order the column stays NULL, which sorts after all ordered profiles.
Profile profile(qint64 id, std::optional<qint64> order = std::nullopt) {
  Profile p = Profile::normal(QStringLiteral("p%1").arg(id), QStringLiteral("https://example.org/%1").arg(id));
  p.id = id;
  p.order = order;
  return p;
}

class ProfilesTest : public DatabaseTest {};

TEST_F(ProfilesTest, RoundTripsEveryField) {
  // Values are set away from their defaults, so that a column forgotten in writing or reading
  // breaks the comparison at the end.
  Profile p = profile(1, 4);
  p.type = ProfileType::url;
  p.currentGroupName = QStringLiteral("Proxy");
  p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1QQQ");
  p.lastUpdateDate = DateTime::fromMillisecondsSinceEpoch(1700000000000, false);
  p.autoUpdateDuration = Duration(std::chrono::minutes(90));
  p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
  p.autoUpdate = false;
  p.selectedMap = OrderedMap<QString, QString>{{"G", "a"}, {"F", "b"}};
  p.unfoldSet = OrderedSet<QString>{"G"};
  p.scriptId = 9;
  p.exitTargets = OrderedMap<QString, QString>{{"MATCH", "G"}};
  const auto back = on([p](SqliteConnection& c) {
    ProfilesDao::put(c, p);
    return ProfilesDao::get(c, 1);
  });
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
}

TEST_F(ProfilesTest, SecretKeyColumnHoldsOnlyTheSealedForm) {
  Profile p = profile(1);
  p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-PLAIN");
  const auto stored = on([p](SqliteConnection& c) {
    ProfilesDao::put(c, p);
    QString text;
    // Reads the column directly, since ProfilesDao::get would hand back the opened key and hide
    // what is stored.
    c.select(QStringLiteral("SELECT age_secret_key FROM profiles"), {}, [&](const SqlRow& r) { text = r.text(0); });
    return text;
  });
  EXPECT_FALSE(stored.contains(QStringLiteral("AGE-SECRET-KEY-PLAIN")));
  EXPECT_EQ(openText(stored), QStringLiteral("AGE-SECRET-KEY-PLAIN"));
  EXPECT_FALSE(p.toText().contains(QStringLiteral("AGE-SECRET-KEY-PLAIN")));
}

TEST_F(ProfilesTest, SecretKeyIsNotStoredWhenItCannotBeSealed) {
  Profile p = profile(1);
  p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-PLAIN");
  // Takes the place of the fixture's protection until the end of this test, leaving nothing that
  // could seal the key.
  ScopedDataProtection none(nullptr);
  EXPECT_THROW(on([p](SqliteConnection& c) { ProfilesDao::put(c, p); }), DataProtectionError);
  // The put must fail as a whole: a row saved without its key would lose the key unnoticed, and
  // here would give a count of 1.
  EXPECT_EQ(on([](SqliteConnection& c) { return c.selectInteger(QStringLiteral("SELECT count(*) FROM profiles")); }), 0);
}

TEST_F(ProfilesTest, EmptyKeyIsNullAndExtendTypeFollowsTheScript) {
  Profile p = profile(1);
  p.scriptId = 3;
  // The lambda holds its own copy of the profile and has to be mutable to clear scriptId between
  // the two puts.
  const auto rows = on([p](SqliteConnection& c) mutable {
    ProfilesDao::put(c, p);
    QStringList seen;
    const auto read = [&] {
      // Joins both columns into one string: "1script" means that the key is NULL and the type is
      // script. The second put replaces the row with the same id, so each read adds one entry.
      c.select(QStringLiteral("SELECT age_secret_key IS NULL, extend_type FROM profiles"), {},
               [&](const SqlRow& r) { seen << QString::number(r.integer(0)) + r.text(1); });
    };
    read();
    p.scriptId.reset();
    ProfilesDao::put(c, p);
    read();
    return std::make_pair(seen, ProfilesDao::get(c, 1)->ageSecretKey);
  });
  EXPECT_EQ(rows.first, (QStringList{"1script", "1standard"}));
  // NULL in the column comes back as an empty string, so an unset key looks the same before and
  // after storing.
  EXPECT_EQ(rows.second, QString());
}

TEST_F(ProfilesTest, QueryOrdersByOrderWithNullLastThenById) {
  const auto ids = on([](SqliteConnection& c) {
    // Orders 1 and 2 put 9 before 5; profiles 3 and 1 have no order, follow after them and are
    // sorted by id, giving 9, 5, 1, 3.
    for (const auto& p : {profile(5, 2), profile(3), profile(9, 1), profile(1)}) ProfilesDao::put(c, p);
    QList<qint64> out;
    for (const auto& p : ProfilesDao::query(c)) out << p.id;
    return out;
  });
  EXPECT_EQ(ids, (QList<qint64>{9, 5, 1, 3}));
  QList<Profile> list{profile(3), profile(5, 2), profile(1), profile(9, 1)};
  // The comparison in memory has to agree with the order of the SQL query, so the same four
  // profiles are sorted again from another starting order.
  std::sort(list.begin(), list.end(), [](const Profile& a, const Profile& b) { return ProfilesDao::compare(a, b) < 0; });
  EXPECT_EQ(list[0].id, 9);
  EXPECT_EQ(list[3].id, 3);
}

TEST_F(ProfilesTest, DamagedRowsAreRepairedOrSkippedWithAWarning) {
  WarningCapture log;
  const auto result = on([](SqliteConnection& c) {
    ProfilesDao::put(c, profile(1));
    ProfilesDao::put(c, profile(2));
    ProfilesDao::put(c, profile(3));
    // Damage in these two columns costs just the value, which returns to its default: '[1]' is
    // JSON of the wrong shape, 'bad' is no JSON. An unknown type, as in row 2 below, makes the
    // whole row unreadable.
    c.run(QStringLiteral("UPDATE profiles SET selected_map = '[1]', overrides = 'bad' WHERE id = 1"));
    c.run(QStringLiteral("UPDATE profiles SET type = 'ftp' WHERE id = 2"));
    return ProfilesDao::query(c);
  });
  ASSERT_EQ(result.size(), 2);
  EXPECT_EQ(result[0].id, 1);
  EXPECT_TRUE(result[0].selectedMap.isEmpty());
  EXPECT_EQ(result[0].overrides, ProfileOverrides());
  EXPECT_EQ(result[1].id, 3);
  QStringList lines;
  // Keeps the text before the first ": ", so the checks do not depend on the details that follow
  // it.
  for (const auto& l : log.lines()) lines << l.section(QStringLiteral(": "), 0, 0);
  EXPECT_TRUE(lines.contains("[APP] Discarded damaged string map and restored defaults")) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("[APP] Discarded damaged profile overrides and restored defaults"));
  EXPECT_TRUE(lines.contains("[APP] Skipped unreadable profiles row"));
}

TEST_F(ProfilesTest, SetAllKeepsExactlyTheListInItsOrderAndDeleteCascades) {
  const auto result = on([](SqliteConnection& c) {
    c.transaction([&] { ProfilesDao::setAllWithBatch(c, {profile(1, 7), profile(2, 3), profile(3)}); });
    c.run(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (10, 2, 'MATCH')"));
    c.run(QStringLiteral("INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (11, 2, 'g', 'select')"));
    // Profile 2 is not in the new list and must go, together with the rule and the group stored
    // for it above.
    c.transaction([&] { ProfilesDao::setAllWithBatch(c, {profile(3), profile(1)}); });
    QList<qint64> out;
    // The position in the list becomes the stored order, replacing earlier values: profile 3 gets
    // 0 and profile 1 gets 1 instead of 7. Dereferencing order relies on this.
    for (const auto& p : ProfilesDao::query(c)) out << p.id << *p.order;
    out << c.selectInteger(QStringLiteral("SELECT count(*) FROM rules")).value_or(-1)
        << c.selectInteger(QStringLiteral("SELECT count(*) FROM proxy_groups")).value_or(-1);
    // An empty list is no special case: it removes all profiles.
    c.transaction([&] { ProfilesDao::setAllWithBatch(c, {}); });
    out << ProfilesDao::ids(c).size();
    return out;
  });
  EXPECT_EQ(result, (QList<qint64>{3, 0, 1, 1, 0, 0, 0}));
}

TEST_F(ProfilesTest, DeleteProfileTakesItsRowsAlongAndCustomIdsListsCustomOnly) {
  on([](SqliteConnection& c) {
    Profile custom = Profile::custom(QStringLiteral("c"));
    custom.id = 2;
    ProfilesDao::put(c, profile(1));
    ProfilesDao::put(c, custom);
    // Rule 10 belongs to profile 1 and rule 11 to none. Deleting the profile must remove rule 10
    // and the disabled_rules entry, but leave rule 11 that the entry points to.
    c.run(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (10, 1, 'MATCH'), (11, NULL, 'MATCH')"));
    c.run(QStringLiteral("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (1, 11)"));
  });
  EXPECT_EQ(await(db().deleteProfile(1)), 1);
  const auto left = on([](SqliteConnection& c) {
    // Joining the ids tells which rule is left as well as how many: a single remaining row reads
    // as the number 11.
    return std::make_tuple(c.selectInteger(QStringLiteral("SELECT group_concat(id) FROM rules")),
                           c.selectInteger(QStringLiteral("SELECT count(*) FROM disabled_rules")),
                           ProfilesDao::customIds(c));
  });
  EXPECT_EQ(std::get<0>(left), 11);
  EXPECT_EQ(std::get<1>(left), 0);
  EXPECT_EQ(std::get<2>(left), QList<qint64>{2});
}

}  // namespace
}  // namespace ov::test

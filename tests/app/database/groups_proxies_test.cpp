/*
 * Runs the stored proxy groups, custom proxies and dialers through a real SQLite database, mixing
 * DAO calls with raw SQL. SetUp first stores two custom profiles, then a test body runs as one
 * lambda on the writer thread and hands back its findings as a pair, tuple or list. The checks
 * happen on the test thread after that lambda has ended. Raw INSERTs plant rows that the DAOs
 * would not write themselves, and raw SELECTs show what the DAOs really stored.
 */
#include "db_fixture.h"

#include "app/database/custom_proxies_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"

namespace ov::test {
namespace {

// Left without a profile id, the group belongs to no profile, and ProxyGroupsDao::putAllWithBatch
// refuses it with std::invalid_argument.
ProxyGroup group(qint64 id, const char* name, std::optional<qint64> profileId = std::nullopt) {
  ProxyGroup g;
  g.id = id;
  g.name = QString::fromUtf8(name);
  g.profileId = profileId;
  return g;
}

class GroupsAndProxiesTest : public DatabaseTest {
 protected:
  // Profiles 1 and 2 must exist before a test body runs, because the groups and dialers below are
  // stored under those two ids.
  void SetUp() override {
    on([](SqliteConnection& c) {
      for (qint64 id : {1, 2}) {
        Profile p = Profile::custom(QStringLiteral("c%1").arg(id));
        p.id = id;
        ProfilesDao::put(c, p);
      }
    });
  }
};

TEST_F(GroupsAndProxiesTest, GroupWithOnlyColumnFieldsStoresAnEmptyDefinitionAndRoundTrips) {
  ProxyGroup plain = group(5, "G", 1);
  plain.proxies = QList<QString>{"a", "b"};
  plain.order = QStringLiteral("a0");
  ProxyGroup rich = group(6, "H", 1);
  rich.type = GroupType::URLTest;
  rich.interval = 300;
  rich.usePosition = UsePositions{{"prov", 1}};
  rich.use = QList<QString>{"prov"};
  rich.memberLayout = QList<QString>{"x"};
  rich.order = QStringLiteral("a1");
  const auto result = on([plain, rich](SqliteConnection& c) {
    ProxyGroupsDao::setProfileGroupsWithBatch(c, 1, {plain, rich});
    QStringList definitions;
    // Sorting by id puts the plain group (5) at index 0 and the rich one (6) at index 1, which the
    // checks on definitions rely on.
    c.select(QStringLiteral("SELECT definition, type FROM proxy_groups ORDER BY id"), {},
             [&](const SqlRow& r) { definitions << r.text(0) + u' ' + r.text(1); });
    return std::make_pair(definitions, ProxyGroupsDao::query(c, 1));
  });
  // Name, proxies and order of the plain group do not go into the JSON, so nothing is left but
  // "{}"; the type is read from its own column.
  EXPECT_EQ(result.first[0], "{} select");
  EXPECT_TRUE(result.first[1].endsWith(" url-test")) << result.first[1].toStdString();
  EXPECT_FALSE(result.first[1].contains("\"name\""));
  EXPECT_EQ(result.second, (QList<ProxyGroup>{plain, rich}));
}

TEST_F(GroupsAndProxiesTest, ColumnsWinOverDefinitionKeysAndDamagedDefinitionsReadAsDefaults) {
  WarningCapture log;
  const auto result = on([](SqliteConnection& c) {
    // Three kinds of definition: row 1 is valid but repeats name and order with other values, row
    // 2 is not JSON at all, and row 3 is an object with one value of the wrong kind. None of them
    // may cost the row itself, so all three must come back.
    c.run(QStringLiteral("INSERT INTO proxy_groups (id, profile_id, name, type, definition, \"order\") VALUES "
                         "(1, 1, 'real', 'select', '{\"name\":\"fake\",\"order\":\"z\",\"interval\":5}', 'a0'), "
                         "(2, 1, 'broken', 'fallback', 'not json', 'a1'), "
                         "(3, 1, 'partly', 'select', '{\"interval\":\"soon\",\"lazy\":true}', 'a2')"));
    return ProxyGroupsDao::query(c, 1);
  });
  ASSERT_EQ(result.size(), 3);
  EXPECT_EQ(result[0].name, "real");
  EXPECT_EQ(result[0].order, "a0");
  EXPECT_EQ(result[0].interval, 5);
  // The type survives an unreadable definition because it comes from the column; interval lives in
  // the definition and falls back to unset.
  EXPECT_EQ(result[1].type, GroupType::Fallback);
  EXPECT_EQ(result[1].interval, std::nullopt);
  EXPECT_EQ(result[2].lazy, true);  // the damaged value is dropped, the rest kept
  EXPECT_EQ(result[2].interval, std::nullopt);
  ASSERT_FALSE(log.lines().isEmpty());
  EXPECT_TRUE(log.lines()[0].startsWith("[APP] Discarded damaged proxy group options and restored defaults: "));
}

TEST_F(GroupsAndProxiesTest, GroupWithoutProfileFailsBeforeWritingAndNamesCountsDeletes) {
  EXPECT_THROW(on([](SqliteConnection& c) { ProxyGroupsDao::putAllWithBatch(c, {group(9, "orphan")}); }),
               std::invalid_argument);
  const auto result = on([](SqliteConnection& c) {
    ProxyGroupsDao::setProfileGroupsWithBatch(c, 1, {group(1, "A"), group(2, "B")});
    ProxyGroupsDao::setProfileGroupsWithBatch(c, 2, {group(3, "A")});
    auto names = ProxyGroupsDao::names(c, 1);
    std::sort(names.begin(), names.end());
    const qint64 count = ProxyGroupsDao::profileGroupsCount(c, 1);
    // Deletion goes by group id across profiles: id 1 takes profile 1 from two groups to one, id 3
    // takes profile 2 from one to none.
    c.transaction([&] { ProxyGroupsDao::delAll(c, {1, 3}); });
    return std::make_tuple(names, count, ProxyGroupsDao::profileGroupsCount(c, 1),
                           ProxyGroupsDao::profileGroupsCount(c, 2));
  });
  EXPECT_EQ(std::get<0>(result), QList<QString>{"A"});
  EXPECT_EQ(std::get<1>(result), 2);
  EXPECT_EQ(std::get<2>(result), 1);
  EXPECT_EQ(std::get<3>(result), 0);
}

TEST_F(GroupsAndProxiesTest, CustomProxiesRoundTripAndDialersCascade) {
  CustomProxy a = CustomProxy::fromDefinition(Json{{"name", "a"}, {"type", "ss"}, {"port", 1}}, 100);
  a.order = QStringLiteral("a0");
  a.emptyOptions.insert(ProxyField(0));
  CustomProxy b = CustomProxy::fromDefinition(Json{{"name", "b"}, {"nested", {{"k", {1, 2}}}}}, 101);
  const auto result = on([a, b](SqliteConnection& c) {
    // Stored in reverse, so the a, b order expected from the query cannot come from the order of
    // insertion.
    CustomProxiesDao::putAllWithBatch(c, {b, a});
    ProxyDialersDao::set(c, 1, 100, QStringLiteral("b"));
    ProxyDialersDao::set(c, 2, 100, QStringLiteral("G"));
    ProxyDialersDao::set(c, 2, 101, QStringLiteral("G"));
    // Setting no target removes the dialer again. That leaves proxy 100 as the one still naming G
    // in profile 2, so renameTarget, which takes the new name before the old, reports 1.
    ProxyDialersDao::set(c, 2, 101, std::nullopt);
    const auto proxies = CustomProxiesDao::query(c);
    const auto naming = ProxyDialersDao::targetsNaming(c, {"G"});
    const qint64 renamed = ProxyDialersDao::renameTarget(c, 2, QStringLiteral("H"), QStringLiteral("G"));
    // Deleting proxy 100 must also take its dialers along: profile 1 had one, for that proxy, and
    // ends with none, while proxy 101 stays.
    c.transaction([&] { CustomProxiesDao::delAll(c, {100}); });
    return std::make_tuple(proxies, naming, renamed, ProxyDialersDao::query(c, 1).size(),
                           CustomProxiesDao::query(c).size());
  });
  EXPECT_EQ(std::get<0>(result), (QList<CustomProxy>{a, b}));  // keyed first, unkeyed last
  EXPECT_EQ(std::get<1>(result).value(2), QSet<QString>{"G"});
  EXPECT_EQ(std::get<2>(result), 1);
  EXPECT_EQ(std::get<3>(result), 0);
  EXPECT_EQ(std::get<4>(result), 1);
}

TEST_F(GroupsAndProxiesTest, UnreadableProxyDefinitionIsSkipped) {
  WarningCapture log;
  const auto proxies = on([](SqliteConnection& c) {
    // '[1]' parses as JSON but is an array, not an object. Unlike a group with a damaged
    // definition, such a proxy is left out as a whole, with one warning, and row 2 is still read.
    c.run(QStringLiteral("INSERT INTO custom_proxies (id, definition) VALUES (1, '[1]'), (2, '{\"name\":\"ok\"}')"));
    return CustomProxiesDao::query(c);
  });
  ASSERT_EQ(proxies.size(), 1);
  EXPECT_EQ(proxies[0].id, 2);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith("[APP] Skipped unreadable custom_proxies row: "));
}

}  // namespace
}  // namespace ov::test

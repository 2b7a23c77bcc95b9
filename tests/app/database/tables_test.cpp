/*
 * Runs the table DAOs for scripts, clash providers, IP qualities, icons and MITM modules against
 * the database that the DatabaseTest fixture supplies. Builder functions make rows with fixed
 * contents, so a test varies little more than the id, the order and the value under test. Database
 * work is passed as a lambda to on(), which hands it the connection and gives back its result for
 * checking outside. Raw SQL plants rows that the DAOs themselves would not write, such as damaged
 * or incomplete ones. Tests that depend on time install a FakeClock through ScopedAppClock, and
 * tests that expect complaints hold a WarningCapture while reading.
 */
#include "db_fixture.h"

#include "app/common/clock.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/converters.h"
#include "app/database/icons_dao.h"
#include "app/database/ip_qualities_dao.h"
#include "app/database/mitm_modules_dao.h"
#include "app/database/scripts_dao.h"
#include "app/database/table_ops.h"

#include <QCryptographicHash>

namespace ov::test {
namespace {

// Builds the time from whole seconds plus a millisecond part: at(1700000000, 750) is 1700000000750
// ms since the epoch.
DateTime at(qint64 seconds, int millis = 0) { return DateTime::fromMillisecondsSinceEpoch(seconds * 1000 + millis); }

// Keeps the order of the list, so one comparison of ids checks both which rows came back and how
// they were sorted.
template <typename T>
QList<qint64> idsOf(const QList<T>& items) {
  QList<qint64> out;
  for (const auto& item : items) out << item.id;
  return out;
}

Script script(qint64 id, std::optional<qint64> order, const char* label = "s") {
  Script s;
  s.id = id;
  s.label = QString::fromUtf8(label);
  s.lastUpdateTime = at(1700000000);
  s.order = order;
  return s;
}

class TablesTest : public DatabaseTest {
 protected:
  // Takes finished SQL text without bound values; used to plant rows past the checks and defaults
  // of the DAOs.
  void sql(const QString& text) {
    on([text](SqliteConnection& c) { c.exec(text); });
  }
  // Gives -1 when the select yields no value, so a failed read cannot pass for an empty table. The
  // table name is joined into the text because SQL cannot bind a name as a parameter.
  qint64 count(const char* table) {
    const QString text = QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(table);
    return on([text](SqliteConnection& c) { return c.selectInteger(text).value_or(-1); });
  }
};

TEST_F(TablesTest, DistinctStatementTextsNeverRunAsTheLastOne) {
  // Joined at run time, so this text sits in an allocated buffer, unlike the two literals run
  // before it. A statement looked up by anything less than its full text could be mistaken for one
  // of them.
  const QString built = QStringLiteral("INSERT INTO icon_records VALUES ('") + QStringLiteral("c', 3)");
  on([built](SqliteConnection& c) {
    c.run(QStringLiteral("INSERT INTO icon_records VALUES ('a', 1)"));
    c.run(QStringLiteral("INSERT INTO icon_records VALUES ('b', 2)"));
    c.run(built);
  });
  EXPECT_EQ(count("icon_records"), 3);
  // The row for 'c' exists by now, so the error shows that the insert was really executed a second
  // time.
  EXPECT_THROW(on([built](SqliteConnection& c) { c.run(built); }), SqliteError);  // the same text runs again
}

TEST_F(TablesTest, ScriptsKeepWholeSecondsAndSortByOrderThenId) {
  Script precise = script(7, 1);
  precise.lastUpdateTime = at(1700000000, 750);
  precise.url = QStringLiteral("https://example.org/s.js");
  const auto result = on([precise](SqliteConnection& c) {
    // The ids are given out of order, with a tie on order 1 and two scripts without an order, to
    // bring out each sorting rule.
    ScriptsDao::putAll(c, {precise, script(5, 1), script(3, std::nullopt), script(9, std::nullopt), script(4, 0)});
    return std::make_tuple(ScriptsDao::query(c), ScriptsDao::get(c, 7), ScriptsDao::get(c, 99));
  });
  // 4 has order 0; 5 and 7 share order 1 and fall back to the id; 3 and 9 have no order and come
  // last. SQLite sorts NULL first in an ascending sort, so that last place has to be asked for in
  // the query.
  EXPECT_EQ(idsOf(std::get<0>(result)), (QList<qint64>{4, 5, 7, 3, 9}));
  ASSERT_TRUE(std::get<1>(result));
  EXPECT_EQ(std::get<1>(result)->lastUpdateTime, at(1700000000));
  EXPECT_NE(*std::get<1>(result), precise);  // the sub-second part is gone
  EXPECT_EQ(std::get<1>(result)->url, precise.url);
  EXPECT_FALSE(std::get<2>(result));
}

TEST_F(TablesTest, ScriptsSetAllKeepsTheLastOfRepeatedIdsAndDeletesTheRest) {
  const auto result = on([](SqliteConnection& c) {
    ScriptsDao::putAll(c, {script(1, 0), script(2, 1)});
    ScriptsDao::put(c, script(3, std::nullopt), 4);  // the given order wins
    // Read here because the replacement below deletes script 3.
    const auto withOrder = ScriptsDao::get(c, 3);
    // Script 2 appears twice: the later entry must win with label "last" and order 6, while 1 and
    // 3 disappear. The caller opens the transaction, so the deletions and the inserts take effect
    // together.
    c.transaction([&] { ScriptsDao::setAllWithBatch(c, {script(2, 5, "first"), script(2, 6, "last")}); });
    const auto replaced = ScriptsDao::query(c);
    // An empty list clears the table; it does not mean that there is nothing to do.
    c.transaction([&] { ScriptsDao::setAllWithBatch(c, {}); });
    return std::make_tuple(withOrder, replaced, ScriptsDao::ids(c));
  });
  EXPECT_EQ(std::get<0>(result)->order, 4);
  ASSERT_EQ(std::get<1>(result).size(), 1);
  EXPECT_EQ(std::get<1>(result)[0].label, QStringLiteral("last"));
  EXPECT_EQ(std::get<1>(result)[0].order, 6);
  EXPECT_TRUE(std::get<2>(result).isEmpty());
}

// The behaviour and format differ from the defaults used for missing values (classical and yaml),
// so reading domain and text back proves that the stored columns were used.
ClashProvider provider(qint64 id, std::optional<qint64> order, const char* url = "https://example.org/r.yaml") {
  ClashProvider p;
  p.id = id;
  p.label = QStringLiteral("p%1").arg(id);
  p.url = QString::fromUtf8(url);
  p.behavior = RuleProviderBehavior::domain;
  p.format = RuleProviderFormat::text;
  p.order = order;
  return p;
}

TEST_F(TablesTest, ProvidersReadOnlyRuleRowsWithDefaultsForMissingBehaviourAndFormat) {
  // None of these rows gives a behaviour or format. 50 is of another kind, 60 stays bare, and 70
  // gets an unreadable behaviour in the next statement.
  sql(QStringLiteral("INSERT INTO clash_providers (id, kind, label, url) VALUES (50, 'proxy', 'px', 'u'), "
                     "(60, 'rule', 'bare', 'u'), (70, 'rule', 'bad', 'u')"));
  sql(QStringLiteral("UPDATE clash_providers SET behavior = 'nonsense' WHERE id = 70"));
  WarningCapture log;
  const auto result = on([](SqliteConnection& c) {
    ClashProvidersDao::putAll(c, {provider(2, 1), provider(1, 1), provider(3, std::nullopt)});
    return std::make_pair(ClashProvidersDao::query(c), ClashProvidersDao::fileNames(c));
  });
  // 1 and 2 tie on order 1 and sort by id, then come 3 and 60 without an order. Row 70 is skipped
  // with a warning instead of failing the whole query.
  EXPECT_EQ(idsOf(result.first), (QList<qint64>{1, 2, 3, 60}));
  const ClashProvider& bare = result.first.last();
  EXPECT_EQ(bare.behavior, RuleProviderBehavior::classical);
  EXPECT_EQ(bare.format, RuleProviderFormat::yaml);
  EXPECT_EQ(result.first[0].behavior, RuleProviderBehavior::domain);
  EXPECT_EQ(result.first[0].format, RuleProviderFormat::text);
  EXPECT_EQ(log.lines().size(), 1);  // the bad behaviour
  // Listed by id and url, the unreadable rule row too, the proxy row never.
  EXPECT_EQ(result.second.size(), 5);
  // A file name is the MD5 of "id@url" in hex, so row 70 with url 'u' hashes "70@u". It needs no
  // behaviour, which is why the row that query() skips still has a name here.
  const QString seven = QString::fromLatin1(QCryptographicHash::hash("70@u", QCryptographicHash::Md5).toHex());
  EXPECT_TRUE(result.second.contains(seven));
}

TEST_F(TablesTest, ProvidersWriteBackBothDefaultsAndSetAllDeletesEveryKind) {
  sql(QStringLiteral("INSERT INTO clash_providers (id, kind, label, url) VALUES (50, 'proxy', 'px', 'u'), "
                     "(60, 'rule', 'bare', 'u')"));
  const auto result = on([](SqliteConnection& c) {
    // Returns just row 60, with the defaults filled in while reading; putAll then has to store
    // them.
    auto bare = ClashProvidersDao::query(c);
    ClashProvidersDao::putAll(c, bare);
    // The order passed separately, 3, takes precedence over the 7 inside the provider.
    ClashProvidersDao::put(c, provider(4, 7), 3);
    QStringList stored;
    // In SQL, joining with NULL gives NULL, so the full text "ruleclassicalyaml" can appear only
    // if both columns were really written.
    c.select(QStringLiteral("SELECT kind || behavior || format FROM clash_providers WHERE id = 60"), {},
             [&](const SqlRow& row) { stored << row.text(0); });
    const auto order = c.selectInteger(QStringLiteral("SELECT \"order\" FROM clash_providers WHERE id = 4"));
    // Counted before the replacement: putAll and put leave the proxy row alone, whereas
    // setAllWithBatch removes it too, although query() never returned it.
    const auto proxyKept = c.selectInteger(QStringLiteral("SELECT count(*) FROM clash_providers WHERE kind = 'proxy'"));
    c.transaction([&] { ClashProvidersDao::setAllWithBatch(c, {}); });
    return std::make_tuple(stored, order, proxyKept,
                           c.selectInteger(QStringLiteral("SELECT count(*) FROM clash_providers")));
  });
  EXPECT_EQ(std::get<0>(result), QStringList{QStringLiteral("ruleclassicalyaml")});
  EXPECT_EQ(std::get<1>(result), 3);
  EXPECT_EQ(std::get<2>(result), 1);
  EXPECT_EQ(std::get<3>(result), 0);
}

IpQuality quality(const char* ip, IpType type = IpType::residential) {
  IpQuality q;
  q.ip = QString::fromUtf8(ip);
  q.type = type;
  q.organization = QStringLiteral("Example Org");
  q.asn = 64500;
  return q;
}

// Adds a stopped clock and shorthands for reading and storing a verdict, all measured against the
// same maximum age of 60 seconds.
class IpQualitiesTest : public TablesTest {
 protected:
  // The app clock stands at a whole second plus 500 ms.
  FakeClock clock{(qint64(1700000000) * 1000 + 500) * 1000};
  // Must stay declared after clock: members are built in this order and destroyed in reverse, so
  // the scope ends while the clock still exists.
  ScopedAppClock scoped{clock};
  static constexpr std::chrono::milliseconds kAge{std::chrono::seconds(60)};
  // Converts the address before the call so that the lambda owns a copy of it. An empty result
  // covers a missing, a stale and an unreadable record alike.
  std::optional<IpQualityRecord> fresh(const char* ip, std::chrono::milliseconds age = kAge) {
    const QString address = QString::fromUtf8(ip);
    return on([address, age](SqliteConnection& c) { return IpQualitiesDao::fresh(c, address, age); });
  }
  // Takes the time of the check from the caller, so a test can store a verdict that is already
  // old; kAge is the limit used for purging.
  void put(const IpQuality& q, qint64 checkedSeconds) {
    on([q, checkedSeconds](SqliteConnection& c) { IpQualitiesDao::put(c, q, at(checkedSeconds), kAge); });
  }
};

// Ages are compared in whole seconds. With the clock at 1700000000.5, a check made at 1700000000 -
// 60 is really 60.5 s old and still counts as fresh, while one a second older does not.
TEST_F(IpQualitiesTest, FreshForExactlyTheMaximumAgeToTheSecondNeverInTheFuture) {
  struct Case {
    const char* ip;
    qint64 checked;
    bool fresh;
  };
  const Case cases[] = {
      {"192.0.2.1", 1700000000 - 60, true},   // exactly the maximum age ago
      {"192.0.2.2", 1700000000 - 61, false},  // one second older
      {"192.0.2.3", 1700000000, true},
      {"192.0.2.4", 1700000001, false},  // the clock was set back
  };
  // Written directly: put would purge the stale ones.
  for (const Case& k : cases) {
    const IpQuality q = quality(k.ip);
    on([q, k](SqliteConnection& c) {
      // The columns are the address, the verdict as JSON text and the time of the check in whole
      // seconds.
      c.run(QStringLiteral("INSERT INTO ip_qualities VALUES (?, ?, ?)"),
            {sqlValue(q.ip), sqlValue(jsonText(toJson(q))), sqlValue(k.checked)});
    });
  }
  for (const Case& k : cases) {
    const auto record = fresh(k.ip);
    EXPECT_EQ(record.has_value(), k.fresh) << k.ip;
    if (record) {
      EXPECT_EQ(record->quality, quality(k.ip));
      EXPECT_EQ(record->checkedAt, at(k.checked));
    }
  }
  // The check is 500 ms old, yet an age limit of zero accepts it because both times fall in the
  // same second.
  EXPECT_TRUE(fresh("192.0.2.3", std::chrono::milliseconds(0)));  // made within the current second
  EXPECT_FALSE(fresh("192.0.2.1", std::chrono::milliseconds(0)));
  // Any put purges the stale and the future records of every address and keeps the fresh.
  put(quality("198.51.100.1"), 1700000000);
  // Of the four planted rows .1 and .3 survive, .2 is stale and .4 lies in the future; with the
  // new address that makes three.
  EXPECT_EQ(count("ip_qualities"), 3);
  EXPECT_TRUE(fresh("192.0.2.1"));
  EXPECT_FALSE(fresh("192.0.2.4"));
}

TEST_F(IpQualitiesTest, PutKeepsOneRowPerAddressAndStoresAStaleCheckUnseen) {
  put(quality("192.0.2.9", IpType::residential), 1700000000 - 10);
  // The same address again: the row is replaced, so the type changes to hosting and the count
  // stays at 1.
  put(quality("192.0.2.9", IpType::hosting), 1700000000);
  EXPECT_EQ(count("ip_qualities"), 1);
  EXPECT_EQ(fresh("192.0.2.9")->quality.type, IpType::hosting);
  // An hour old against a limit of 60 s. The purge spares the row being put, so the count rises to
  // 2, but fresh() does not hand it out.
  put(quality("192.0.2.8"), 1700000000 - 3600);
  EXPECT_EQ(count("ip_qualities"), 2);
  EXPECT_FALSE(fresh("192.0.2.8"));
}

TEST_F(IpQualitiesTest, UnreadableVerdictIsNoRecordAndTheNextPutReplacesIt) {
  // The time of the check is current, so neither age nor the purge explains the missing record;
  // the JSON has to be what is refused, and put has to overwrite the row by address.
  sql(QStringLiteral("INSERT INTO ip_qualities VALUES ('192.0.2.5', '{\"ip\":\"192.0.2.5\",\"source\":\"nope\","
                     "\"type\":\"mobile\"}', 1700000000)"));
  WarningCapture log;
  EXPECT_FALSE(fresh("192.0.2.5"));
  EXPECT_EQ(log.lines().size(), 1);
  put(quality("192.0.2.5"), 1700000000);
  EXPECT_TRUE(fresh("192.0.2.5"));
}

TEST_F(TablesTest, IconRecordsKeepTheNewestUpToTheCapacity) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  // Moves the clock on by 1 ms after each put, so that no two uses share a time and the
  // newest-first order is definite.
  const auto put = [&](const QString& url, qint64 capacity = IconRecordsDao::kCapacity) {
    on([url, capacity](SqliteConnection& c) { IconRecordsDao::put(c, url, capacity); });
    clock.advance(std::chrono::milliseconds(1));
  };
  EXPECT_TRUE(on([](SqliteConnection& c) { return IconRecordsDao::query(c); }).isEmpty());
  put(QStringLiteral("a"));
  put(QStringLiteral("b"));
  put(QStringLiteral("a"));  // used again: still one record, now the newest
  auto records = on([](SqliteConnection& c) { return IconRecordsDao::query(c); });
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].url, QStringLiteral("a"));
  // One less than now, because the helper advanced the clock after storing the record.
  EXPECT_EQ(records[0].lastAccessed, clock.nowMillis() - 1);
  // The uses were b at 1 ms, a at 2 ms and c at 3 ms after the start, so b is dropped although a
  // was first inserted before it.
  put(QStringLiteral("c"), 2);  // beyond a capacity of 2 the least recently used goes
  records = on([](SqliteConnection& c) { return IconRecordsDao::query(c); });
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].url, QStringLiteral("c"));
  EXPECT_EQ(records[1].url, QStringLiteral("a"));
  // del returns the number of rows removed: 1 for the existing record, then 0, without an error,
  // for one already gone.
  EXPECT_EQ(on([](SqliteConnection& c) { return IconRecordsDao::del(c, QStringLiteral("a")); }), 1);
  EXPECT_EQ(on([](SqliteConnection& c) { return IconRecordsDao::del(c, QStringLiteral("a")); }), 0);
}

TEST_F(TablesTest, IconRecordsThousandAndFirstUrlForgetsTheOldest) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  on([&clock](SqliteConnection& c) {
    for (int i = 0; i < 1000; ++i) {
      IconRecordsDao::put(c, QStringLiteral("u%1").arg(i));
      // 1000 microseconds are one millisecond, the step that keeps the stored access times
      // distinct.
      clock.setWallMicros(clock.nowMicros() + 1000);
    }
    IconRecordsDao::put(c, QStringLiteral("new"));
  });
  const auto records = on([](SqliteConnection& c) { return IconRecordsDao::query(c); });
  ASSERT_EQ(records.size(), 1000);
  EXPECT_EQ(records.first().url, QStringLiteral("new"));
  // u0 was the oldest and made room for "new", leaving u1 as the last of the 1000.
  EXPECT_EQ(records.last().url, QStringLiteral("u1"));
}

IconSet iconSet(qint64 id, std::optional<qint64> order) {
  IconSet s;
  s.id = id;
  s.name = QStringLiteral("set %1").arg(id);
  s.url = QStringLiteral("https://example.org/icons.json");
  s.icons = {IconSetIcon{QStringLiteral("hk.png"), QStringLiteral("https://example.org/hk.png")}};
  s.lastUpdateTime = at(1700000000);
  s.order = order;
  return s;
}

TEST_F(TablesTest, IconSetsRoundTripInOrderAndSkipDamagedIcons) {
  WarningCapture log;
  const auto result = on([](SqliteConnection& c) {
    IconSetsDao::putAll(c, {iconSet(5, 2), iconSet(3, std::nullopt), iconSet(9, 1)});
    // The separate argument gives 11 the order 3, whereas 12 in the next call keeps its own 7.
    IconSetsDao::put(c, iconSet(11, 7), 3);
    IconSetsDao::put(c, iconSet(12, 7));
    c.run(QStringLiteral("INSERT INTO icon_sets (id, name, url, icons) VALUES (20, 'bad', '', 'not json')"));
    return IconSetsDao::query(c);
  });
  // The orders are 1, 2, 3 and 7, then 3 without one. Row 20 is left out because its icons are not
  // JSON, and it must not cost the other sets.
  EXPECT_EQ(idsOf(result), (QList<qint64>{9, 5, 11, 12, 3}));
  EXPECT_EQ(result[0], iconSet(9, 1));
  EXPECT_EQ(result[2].order, 3);
  EXPECT_EQ(result[3].order, 7);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("Skipped unreadable icon_sets row: ")));
}

MitmModule mitm(qint64 id, std::optional<qint64> order) {
  MitmModule m;
  m.id = id;
  m.name = QStringLiteral("m%1").arg(id);
  m.description = QStringLiteral("d");
  m.enabled = true;
  m.order = order;
  // "b" goes in before "a" on purpose: a map that sorted its keys would give them back the other
  // way round.
  m.arguments.insert(QStringLiteral("b"), QStringLiteral("2"));
  m.arguments.insert(QStringLiteral("a"), QStringLiteral("1"));
  m.resources.insert(QStringLiteral("https://example.org/x.js"), QStringLiteral("x.js"));
  m.scripts = 2;
  m.asksConsent = true;
  // An explicit false, which has to survive storage as something other than no value; the bare row
  // below covers the latter.
  m.accepted = false;
  m.lastUpdateTime = at(1700000000);
  return m;
}

TEST_F(TablesTest, MitmModulesRoundTripAndFillTheTableDefaults) {
  const auto result = on([](SqliteConnection& c) {
    MitmModulesDao::putAll(c, {mitm(1, std::nullopt), mitm(2, 5), mitm(3, 0)});
    MitmModulesDao::put(c, mitm(4, std::nullopt), 4);
    // A row that gives only what the table requires.
    c.run(QStringLiteral("INSERT INTO mitm_modules (id, name, last_update_time) VALUES (9, 'bare', 0)"));
    return MitmModulesDao::query(c);
  });
  // The orders are 0 for 3, 4 for 4 (from the argument) and 5 for 2; 1 and 9 have none and follow
  // by id.
  EXPECT_EQ(idsOf(result), (QList<qint64>{3, 4, 2, 1, 9}));
  EXPECT_EQ(result[0], mitm(3, 0));
  EXPECT_EQ(result[0].arguments.begin()->first, QStringLiteral("b"));  // map order kept
  const MitmModule& bare = result.last();
  EXPECT_EQ(bare.description, QString());
  EXPECT_TRUE(bare.enabled);
  EXPECT_TRUE(bare.arguments.isEmpty());
  EXPECT_TRUE(bare.resources.isEmpty());
  EXPECT_EQ(bare.scripts, 0);
  EXPECT_FALSE(bare.asksConsent);
  EXPECT_EQ(bare.accepted, std::nullopt);
}

TEST_F(TablesTest, MitmModulesSetAllInsertsUpdatesAndDeletes) {
  const auto result = on([](SqliteConnection& c) {
    MitmModulesDao::putAll(c, {mitm(2, 0), mitm(3, 1)});
    MitmModule changed = mitm(2, 0);
    changed.name = QStringLiteral("renamed");
    // One call covers all three cases: 1 is new, 2 is changed and 3 is absent from the list and so
    // deleted.
    c.transaction([&] { MitmModulesDao::setAllWithBatch(c, {mitm(1, 2), changed}); });
    return MitmModulesDao::query(c);
  });
  EXPECT_EQ(idsOf(result), (QList<qint64>{2, 1}));
  EXPECT_EQ(result[0].name, QStringLiteral("renamed"));
}

TEST_F(TablesTest, MitmModuleRefusesBadValuesAndRepairsDamagedMaps) {
  MitmModule timeless = mitm(1, 0);
  // The update time is optional in the type but required for storing, and put answers its absence
  // with an exception that on() passes to the caller.
  timeless.lastUpdateTime.reset();
  EXPECT_THROW(on([timeless](SqliteConnection& c) { MitmModulesDao::put(c, timeless); }), std::invalid_argument);
  // Here the table itself refuses the row, since enabled does not accept 2.
  EXPECT_THROW(sql(QStringLiteral("INSERT INTO mitm_modules (id, name, enabled, last_update_time) VALUES (2, 'x', 2, 0)")),
               SqliteError);
  // '[1]' is valid JSON but not a map. Unlike an icon set with damaged icons, the module is kept
  // and just the map is emptied, with one warning.
  sql(QStringLiteral("INSERT INTO mitm_modules (id, name, arguments, last_update_time) VALUES (3, 'x', '[1]', 0)"));
  WarningCapture log;
  const auto modules = on([](SqliteConnection& c) { return MitmModulesDao::query(c); });
  // A single module also shows that neither of the refused writes left a row behind.
  ASSERT_EQ(modules.size(), 1);
  EXPECT_TRUE(modules[0].arguments.isEmpty());
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("Discarded damaged string map")));
}

}  // namespace
}  // namespace ov::test

/*
 * Checks how column values are turned into SQL text and back. Damaged lists, sets, string maps and
 * nullable records are replaced by an empty value or null, while damaged JSON maps throw. Repairs
 * of string maps leave a line in the shared list detail::databaseWarnings(), so tests that cause
 * repairs clear it, and the last test checks that such lines reach the app log.
 */
#include "db_fixture.h"

#include "app/database/converters.h"

namespace ov::test {
namespace {

struct MapCase {
  const char* text;
  OrderedMap<QString, QString> expected;
  bool repaired;
};

TEST(ConvertersTest, StringMapReadsObjectsOfTextsAndRepairsTheRest) {
  const MapCase cases[] = {
      {R"({"b":"1","a":"2"})", OrderedMap<QString, QString>{{"b", "1"}, {"a", "2"}}, false},
      {"{}", {}, false},
      {R"(["a"])", {}, true},
      {R"({"a":1})", {}, true},
      {"not json", {}, true},
  };
  // The warning list outlives a single conversion, so it is emptied before each case to make the
  // count belong to that case.
  for (const auto& c : cases) {
    QStringList& warnings = detail::databaseWarnings();
    warnings.clear();
    const auto value = StringMapConverter::fromSql(QString::fromUtf8(c.text));
    EXPECT_EQ(value, c.expected) << c.text;
    // An assertion, because the next check reads the first warning.
    ASSERT_EQ(warnings.size(), c.repaired ? 1 : 0) << c.text;
    if (c.repaired) {
      EXPECT_TRUE(warnings[0].startsWith("Discarded damaged string map and restored defaults: ")) << c.text;
    }
    warnings.clear();
  }
}

TEST(ConvertersTest, ListsAndSetsKeepOrderAndSetsKeepTheFirstOfEquals) {
  // A list keeps both b entries, while the set below drops its second a.
  EXPECT_EQ(StringListConverter::fromSql(R"(["b","a","b"])"), (QList<QString>{"b", "a", "b"}));
  const auto set = StringSetConverter::fromSql(R"(["a","b","a"])");
  EXPECT_EQ(QList<QString>(set.begin(), set.end()), (QList<QString>{"a", "b"}));
  // Valid JSON of the wrong shape counts as damage: an object is no list, and a number is no text.
  EXPECT_EQ(StringListConverter::fromSql(R"({"a":"b"})"), QList<QString>{});
  EXPECT_EQ(StringSetConverter::fromSql(R"([1])").size(), 0);
  detail::databaseWarnings().clear();
}

TEST(ConvertersTest, WritesCompactJsonInValueOrder) {
  // The map is written with z before a, in insertion order and not sorted. The accented letter
  // stays as it is, and just the quote is escaped.
  EXPECT_EQ(StringMapConverter::toSql(OrderedMap<QString, QString>{{"z", "é"}, {"a", "\""}}), R"({"z":"é","a":"\""})");
  EXPECT_EQ(StringListConverter::toSql({"x", "y"}), R"(["x","y"])");
  EXPECT_EQ(StringSetConverter::toSql(OrderedSet<QString>{"b", "a"}), R"(["b","a"])");
  EXPECT_EQ(JsonMapConverter::toSql(Json{{"name", "n"}, {"port", 1}}), R"({"name":"n","port":1})");
}

TEST(ConvertersTest, JsonMapLetsDamageEscape) {
  // The texts "[]" and "1" are valid JSON but not objects, and they throw like the unparsable
  // ones.
  for (const char* text : {"[]", "nope", "1", ""}) EXPECT_ANY_THROW(JsonMapConverter::fromSql(text)) << text;
  EXPECT_EQ(JsonMapConverter::fromSql(R"({"a":[1]})"), (Json{{"a", {1}}}));
}

TEST(ConvertersTest, NullableRecordsKeepNullAndRepairToNull) {
  EXPECT_EQ(SubscriptionInfoConverter::toSql(std::nullopt), std::nullopt);
  EXPECT_EQ(SubscriptionInfoConverter::fromSql(std::nullopt), std::nullopt);
  const SubscriptionInfo info{1, 2, 3, 4};
  EXPECT_EQ(SubscriptionInfoConverter::fromSql(SubscriptionInfoConverter::toSql(info)), info);
  // Damage reads as null, the same as a missing value, so a caller cannot tell the two apart from
  // the result.
  EXPECT_EQ(SubscriptionInfoConverter::fromSql(QString("garbage")), std::nullopt);

  EXPECT_EQ(ProfileOverridesConverter::toSql(ProfileOverrides()), std::nullopt);  // the default is stored as NULL
  EXPECT_EQ(ProfileOverridesConverter::fromSql(QString("not json")), std::nullopt);
  EXPECT_EQ(ProfileOverridesConverter::fromSql(QString("[]")), std::nullopt);
  // NullKeeping adds the null case to a converter of plain values: null stays null in both
  // directions instead of becoming an empty map or list.
  EXPECT_EQ(NullKeeping<StringMapConverter>::fromSql(std::nullopt), std::nullopt);
  EXPECT_EQ(NullKeeping<StringListConverter>::toSql(std::optional<QList<QString>>()), std::nullopt);
  detail::databaseWarnings().clear();
}

TEST(ConvertersTest, RepairLinesReachTheAppLogOnTheAwaitingLoop) {
  ::testing::internal::CaptureStderr();
  {
    WarningCapture log;
    detail::flushDatabaseWarnings({QStringLiteral("Discarded damaged string set and restored defaults: x")});
    // An assertion, because the line is indexed next. The check looks at the end of the line,
    // which leaves room for a prefix.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].endsWith("Discarded damaged string set and restored defaults: x"));
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace ov::test

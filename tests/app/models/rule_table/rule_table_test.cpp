#include "app/models/rule_table.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include "app/common/record.h"

namespace ov {
namespace {

Json rulesJson(std::initializer_list<std::pair<const char*, const char*>> rules) {
  Json list = Json::array();
  for (const auto& [type, payload] : rules) list.push_back(Json{{"type", type}, {"payload", payload}});
  return Json{{"rules", list}};
}

// Byte-wise FNV-1a 64 of a byte string, the published algorithm, as the reference.
qint64 byteFnv(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  return qint64(h);
}

TEST(RuleTable, HoldsOnlyTheRuleAtItsIndex) {
  const RuleTable table =
      RuleTable::fromJson(rulesJson({{"DOMAIN", "example.com"}, {"GEOIP", "CN"}, {"MATCH", ""}}));
  ASSERT_EQ(table.size(), 3);
  EXPECT_TRUE(table.holds(0, u"example.com", u"DOMAIN"));
  EXPECT_TRUE(table.holds(1, u"CN", u"GEOIP"));
  EXPECT_TRUE(table.holds(2, u"", u"MATCH"));
  EXPECT_FALSE(table.holds(1, u"example.com", u"DOMAIN"));  // the rule moved
  EXPECT_FALSE(table.holds(0, u"example.com", u"DOMAIN-SUFFIX"));
  EXPECT_FALSE(table.holds(-1, u"example.com", u"DOMAIN"));
  EXPECT_FALSE(table.holds(3, u"", u"MATCH"));
}

TEST(RuleTable, EmptyListHoldsNothing) {
  const RuleTable table = RuleTable::fromJson(rulesJson({}));
  EXPECT_EQ(table.size(), 0);
  EXPECT_FALSE(table.holds(0, u"", u""));
}

TEST(RuleTable, HashMatchesByteWiseFnvWithZeroSeparatorForLatin1) {
  EXPECT_EQ(RuleTable::hashOf(u"MATCH", u""), byteFnv(std::string("MATCH\0", 6)));
  EXPECT_EQ(RuleTable::hashOf(u"GEOIP", u"CN"), byteFnv(std::string("GEOIP\0CN", 8)));
  // "é" is one code unit 0xE9: the Latin-1 byte, not its two UTF-8 bytes.
  EXPECT_EQ(RuleTable::hashOf(u"DOMAIN", u"caf\u00e9"), byteFnv(std::string("DOMAIN\0caf\xe9", 11)));
  // The separator keeps type and payload apart.
  EXPECT_NE(RuleTable::hashOf(u"MATCH", u""), RuleTable::hashOf(u"", u"MATCH"));
}

TEST(RuleTable, HashFoldsWholeUtf16Units) {
  // A unit above 255 is xored in whole: 0x4E2D, not the bytes 0x4E and 0x2D.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  h *= 0x100000001b3ULL;  // empty type, separator
  h ^= 0x4E2D;
  h *= 0x100000001b3ULL;
  EXPECT_EQ(RuleTable::hashOf(u"", u"\u4e2d"), qint64(h));
  // A surrogate pair is two units.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  ASSERT_EQ(emoji.size(), 2);
  h = 0xcbf29ce484222325ULL;
  h *= 0x100000001b3ULL;
  for (QChar c : emoji) {
    h ^= c.unicode();
    h *= 0x100000001b3ULL;
  }
  EXPECT_EQ(RuleTable::hashOf(u"", emoji), qint64(h));
}

TEST(RuleTable, RejectsMalformedAnswers) {
  const std::vector<std::pair<Json, QString>> cases = {
      {Json::array(), QString()},
      {Json{{"rules", "x"}}, QStringLiteral("rules")},
      {Json::object(), QStringLiteral("rules")},
      {Json{{"rules", Json::array({1})}}, QStringLiteral("rules[0]")},
      {Json{{"rules", Json::array({Json{{"type", "MATCH"}}})}}, QStringLiteral("rules[0].payload")},
      {Json{{"rules", Json::array({Json{{"type", 3}, {"payload", ""}}})}}, QStringLiteral("rules[0].type")},
  };
  for (const auto& [json, path] : cases) {
    try {
      RuleTable::fromJson(json);
      ADD_FAILURE() << json.dump();
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.path(), path) << json.dump();
    }
  }
}

}  // namespace
}  // namespace ov

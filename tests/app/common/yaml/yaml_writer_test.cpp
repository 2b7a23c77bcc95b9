#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/common/yaml_reader.h"
#include "app/common/yaml_writer.h"

namespace ov {
namespace {

Json parse(const char* json) { return Json::parse(json); }

// QString::toUtf8 keeps a leading U+FEFF and every other character of a valid text.
std::string detail_utf8(const QString& s) { return s.toStdString(); }

struct WriterCase {
  const char* name;
  Json value;
  std::string yaml;
};

class WriterTable : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterTable, WritesExactBytes) {
  const auto& c = GetParam();
  EXPECT_EQ(writeYamlUtf8(c.value), c.yaml) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, WriterTable,
    ::testing::Values(
        WriterCase{"scalars in a map", parse(R"({"mode":"rule","port":7890,"ipv6":false,"x":null})"),
                   "mode: \"rule\"\nport: 7890\nipv6: false\nx: null\n"},
        WriterCase{"list under a key", parse(R"({"rules":["MATCH,DIRECT"]})"), "rules:\n  - \"MATCH,DIRECT\"\n"},
        WriterCase{"map in a list", parse(R"([{"name":"a","type":"ss"}])"), "- name: \"a\"\n  type: \"ss\"\n"},
        WriterCase{"empty collections as values", parse(R"({"a":{},"b":[]})"), "a: {}\nb: []\n"},
        WriterCase{"top-level empty map", Json::object(), "{}\n"},
        WriterCase{"top-level empty list", Json::array(), "[]\n"},
        WriterCase{"top-level string", Json("abc"), "\"abc\"\n"},
        WriterCase{"top-level null", Json(nullptr), "null\n"},
        WriterCase{"list in a list", parse(R"([["a","b"],"c"])"), "- - \"a\"\n  - \"b\"\n- \"c\"\n"},
        WriterCase{"map in a map in a list", parse(R"([{"a":{"b":1},"c":[1,[]]}])"),
                   "- a:\n    b: 1\n  c:\n    - 1\n    - []\n"},
        WriterCase{"literal block strip", parse(R"({"k":"a\nb"})"), "k: |-\n  a\n  b\n"},
        WriterCase{"literal block clip", parse(R"({"k":"a\nb\n"})"), "k: |\n  a\n  b\n"},
        WriterCase{"literal block with empty line", parse(R"({"k":"a\n\nb"})"), "k: |-\n  a\n\n  b\n"},
        WriterCase{"literal block deeper", parse(R"({"a":{"k":"x\ny"}})"), "a:\n  k: |-\n    x\n    y\n"},
        WriterCase{"literal block in a list", parse(R"(["x\ny"])"), "- |-\n  x\n  y\n"},
        WriterCase{"top-level literal block", Json("x\ny"), "|-\n  x\n  y\n"},
        WriterCase{"ends with two line feeds", parse(R"({"k":"a\n\n"})"), "k: \"a\\n\\n\"\n"},
        WriterCase{"begins with a line feed", parse(R"({"k":"\na"})"), "k: \"\\na\"\n"},
        WriterCase{"begins with a line feed then an indented line", parse(R"({"k":"\n  a\nb"})"),
                   "k: \"\\n  a\\nb\"\n"},
        WriterCase{"begins with a space", parse(R"({"k":" a\nb"})"), "k: \" a\\nb\"\n"},
        WriterCase{"begins with a tab", parse(R"({"k":"\ta\nb"})"), "k: \"\\ta\\nb\"\n"},
        WriterCase{"line break needing escape", parse(R"({"k":"a\r\nb"})"), "k: \"a\\r\\nb\"\n"},
        WriterCase{"single line feed only", parse(R"({"k":"\n"})"), "k: \"\\n\"\n"},
        WriterCase{"digits and words stay quoted", parse(R"({"a":"123","b":"true","c":"x"})"),
                   "a: \"123\"\nb: \"true\"\nc: \"x\"\n"},
        WriterCase{"quote and backslash", parse(R"({"k":"a\"b\\c"})"), "k: \"a\\\"b\\\\c\"\n"},
        WriterCase{"integers and doubles", parse(R"({"a":1,"b":1.0,"c":-5,"d":0.5,"e":18446744073709551615})"),
                   "a: 1\nb: 1.0\nc: -5\nd: 0.5\ne: 18446744073709551615\n"}));

struct KeyCase {
  const char* key;
  const char* written;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, QuotesKeysThatWouldNotReadBack) {
  const auto& c = GetParam();
  Json map = Json::object();
  map[c.key] = 1;
  EXPECT_EQ(writeYamlUtf8(map), std::string(c.written) + ": 1\n") << c.key;
  EXPECT_EQ(loadPlainYamlUtf8(writeYamlUtf8(map)), map) << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(KeyCase{"test-url", "test-url"}, KeyCase{"DOMAIN-SUFFIX", "DOMAIN-SUFFIX"},
                      KeyCase{"a#b", "a#b"}, KeyCase{"a:b", "a:b"}, KeyCase{"a b", "a b"},
                      KeyCase{"yes please", "yes please"}, KeyCase{"true", "\"true\""},
                      KeyCase{"1abc", "\"1abc\""}, KeyCase{"-x", "\"-x\""}, KeyCase{"x:", "\"x:\""},
                      KeyCase{"a: b", "\"a: b\""}, KeyCase{"", "\"\""}, KeyCase{"a #b", "\"a #b\""},
                      KeyCase{" a", "\" a\""}, KeyCase{"a ", "\"a \""}, KeyCase{"~", "\"~\""},
                      KeyCase{"No", "\"No\""}, KeyCase{"=", "\"=\""}, KeyCase{".5x", "\".5x\""},
                      KeyCase{"+.inf", "\"+.inf\""}, KeyCase{".NaN", "\".NaN\""}, KeyCase{"a\tb", "\"a\\tb\""},
                      KeyCase{"[a]", "\"[a]\""}, KeyCase{"&a", "\"&a\""}, KeyCase{"'a'", "\"'a'\""},
                      KeyCase{"\xC2\xA0" "a", "\"\xC2\xA0" "a\""}, KeyCase{"...", "\"...\""},
                      KeyCase{"... x", "\"... x\""}, KeyCase{"---", "\"---\""}, KeyCase{"...x", "...x"},
                      KeyCase{"\xC2\x85", "\"\\N\""}, KeyCase{"<<", "\"<<\""}, KeyCase{"<<a", "<<a"}));

TEST(YamlWriter, DocumentMarkerKeysAreQuotedOnlyAtTheMargin) {
  EXPECT_EQ(writeYamlUtf8(parse(R"({"a":{"... b":1}})")), "a:\n  ... b: 1\n");
  EXPECT_EQ(writeYamlUtf8(parse(R"({"... b":{"... b":1}})")), "\"... b\":\n  ... b: 1\n");
}

TEST(YamlWriter, EscapesAndSurrogates) {
  EXPECT_EQ(writeYamlUtf8(Json("a\xC2\x85" "b")), "\"a\\Nb\"\n");
  EXPECT_EQ(writeYamlUtf8(Json(std::string("\x00\x07\x1b\x1f\x7f", 5))), "\"\\0\\a\\e\\x1f\\x7f\"\n");
  EXPECT_EQ(writeYamlUtf8(Json("\xC2\x80\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF\xEF\xBF\xBE\xEF\xBF\xBF")),
            "\"\\x80\\L\\P\\ufeff\\ufffe\\uffff\"\n");
  // An emoji is copied; a lone surrogate (here from UTF-16) and a bad byte become U+FFFD.
  EXPECT_EQ(writeYamlUtf8(Json("\xF0\x9F\x98\x80")), "\"\xF0\x9F\x98\x80\"\n");
  EXPECT_EQ(writeYamlUtf8(YamlValue(QString(QChar(0xD83D)) + "x")), "\"\xEF\xBF\xBDx\"\n");
  EXPECT_EQ(writeYamlUtf8(YamlValue(QString::fromUtf16(u"\U0001F600"))), "\"\xF0\x9F\x98\x80\"\n");
  EXPECT_EQ(writeYamlUtf8(Json("a\xFF" "b")), "\"a\xEF\xBF\xBD" "b\"\n");
  // A surrogate pair that arrived as two three-byte forms is one character.
  EXPECT_EQ(writeYamlUtf8(Json("\xED\xA0\xBD\xED\xB8\x80")), "\"\xF0\x9F\x98\x80\"\n");
}

TEST(YamlWriter, Doubles) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},        {3, "3.0"},          {0.1, "0.1"},       {-2.5, "-2.5"},
      {1e21, "1e+21"},     {1e20, "100000000000000000000.0"},      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"}, {123.456, "123.456"}, {0.0, "0.0"},   {-0.0, "-0.0"},
      {5e-324, "5e-324"},  {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), ".nan"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatYamlDouble(c.value), c.text);
    const Json back = loadPlainYamlUtf8(formatYamlDouble(c.value));
    ASSERT_TRUE(back.is_number_float()) << c.text;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(back.get<double>()));
    } else {
      EXPECT_EQ(back.get<double>(), c.value) << c.text;
      EXPECT_EQ(std::signbit(back.get<double>()), std::signbit(c.value)) << c.text;
    }
  }
}

TEST(YamlWriter, KeysOfOtherKinds) {
  const YamlValue::Map map = {
      {nullptr, "n"},
      {true, "b"},
      {7, "i"},
      {1.5, "d"},
      {YamlValue::List{1, "a"}, "l"},
  };
  EXPECT_EQ(writeYamlUtf8(YamlValue(map)),
            "null: \"n\"\ntrue: \"b\"\n7: \"i\"\n1.5: \"d\"\n\"[1,\\\"a\\\"]\": \"l\"\n");
  // The reader gives every key back in its text form.
  EXPECT_EQ(loadPlainYamlUtf8(writeYamlUtf8(YamlValue(map))),
            parse(R"({"null":"n","true":"b","7":"i","1.5":"d","[1,\"a\"]":"l"})"));
}

TEST(YamlWriter, LongKeysUseTheExplicitForm) {
  const std::string plainLimit(1024, 'k');
  const std::string tooLong(1025, 'k');
  Json map = Json::object();
  map[plainLimit] = 1;
  EXPECT_EQ(writeYamlUtf8(map), plainLimit + ": 1\n");

  Json longMap = Json::object();
  longMap[tooLong] = Json::object({{"a", 1}});
  longMap["b"] = "x";
  EXPECT_EQ(writeYamlUtf8(longMap), "? " + tooLong + "\n:\n  a: 1\nb: \"x\"\n");
  EXPECT_EQ(loadPlainYamlUtf8(writeYamlUtf8(longMap)), longMap);

  // Quoting counts: 1023 characters in quotes are 1025 bytes.
  const std::string quoted = "-" + std::string(1022, 'k');
  Json inList = Json::array({Json::object({{quoted, "v"}, {"c", 2}})});
  EXPECT_EQ(writeYamlUtf8(inList), "- ? \"" + quoted + "\"\n  : \"v\"\n  c: 2\n");
  EXPECT_EQ(loadPlainYamlUtf8(writeYamlUtf8(inList)), inList);
}

TEST(YamlWriter, KeysThatWouldCollideAreRefused) {
  auto expectRefused = [](auto&& write) {
    try {
      write();
      ADD_FAILURE() << "no error";
    } catch (const YamlWriteException& e) {
      EXPECT_NE(std::string(e.what()).find("a\xEF\xBF\xBD"), std::string::npos) << e.what();
    }
  };
  Json twoBadBytes = Json::object();
  twoBadBytes["a\xFF"] = 1;
  twoBadBytes["a\xFE"] = 2;
  expectRefused([&] { writeYamlUtf8(twoBadBytes); });
  expectRefused([&] { writeYaml(Json::array({Json::object({{"x", twoBadBytes}})})); });
  Json badAndReplacement = Json::object();
  badAndReplacement["a\xEF\xBF\xBD"] = 1;
  badAndReplacement["a\xFF"] = 2;
  expectRefused([&] { writeYamlUtf8(badAndReplacement); });
  const YamlValue loneSurrogates(YamlValue::Map{{QString("a") + QChar(0xD800), 1}, {QString("a") + QChar(0xDC00), 2}});
  expectRefused([&] { writeYamlUtf8(loneSurrogates); });
  expectRefused([&] { writeYamlUtf8(YamlValue(YamlValue::Map{{YamlValue(YamlValue::Map{{loneSurrogates, 1}}), 1}})); });
  // One repaired key alone, or repaired keys that stay apart, are written.
  Json apart = Json::object();
  apart["a\xFF"] = 1;
  apart["b\xFF"] = 2;
  apart["a"] = 3;
  EXPECT_EQ(writeYamlUtf8(apart), "\"a\xEF\xBF\xBD\": 1\n\"b\xEF\xBF\xBD\": 2\na: 3\n");
}

TEST(YamlWriter, QStringPathKeepsEveryCodePoint) {
  const Json v = Json::object({{"\xEF\xBB\xBF" "k", "\xEF\xBB\xBF" "v"}, {"e", "\xF0\x9F\x98\x80\xC3\xA9"}});
  const std::string utf8 = writeYamlUtf8(v);
  const QString text = writeYaml(v);
  EXPECT_EQ(text, QString::fromUtf16(u"\"\\ufeffk\": \"\\ufeffv\"\ne: \"\U0001F600\u00e9\"\n"));
  EXPECT_EQ(detail_utf8(text), utf8);
  // A text value starting with U+FEFF keeps it through YamlValue, and so does a key.
  const YamlValue fromJson = YamlValue::fromJson(Json::object({{"\xEF\xBB\xBF", "\xEF\xBB\xBF" "x"}}));
  EXPECT_EQ(fromJson, YamlValue(YamlValue::Map{{QString(QChar(0xFEFF)), QString(QChar(0xFEFF)) + "x"}}));
  // Long ASCII runs and characters between them.
  std::string mixed;
  for (int i = 0; i < 200; ++i) mixed += std::string(static_cast<size_t>(i % 37), 'a') + "\xC3\xA9\xF0\x9F\x98\x80";
  const QString mixedText = writeYaml(Json(mixed));
  EXPECT_EQ(detail_utf8(mixedText), writeYamlUtf8(Json(mixed)));
}

TEST(YamlWriter, EncodeTaskRunsOnAWorker) {
  EXPECT_EQ(QCoro::waitFor(encodeYamlTask(parse(R"({"a":[1]})"))), u"a:\n  - 1\n");
}

TEST(YamlWriter, SameValueSameBytes) {
  const Json v = parse(R"({"proxies":[{"name":"a","port":1}],"rules":["MATCH,DIRECT"],"x":{"y":"z\nw"}})");
  EXPECT_EQ(writeYamlUtf8(v), writeYamlUtf8(Json(v)));
  EXPECT_EQ(writeYaml(v), QString::fromStdString(writeYamlUtf8(v)));
  EXPECT_EQ(writeYamlUtf8(YamlValue::fromJson(v)), writeYamlUtf8(v));
}

}  // namespace
}  // namespace ov

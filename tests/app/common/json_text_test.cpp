#include "app/common/json_text.h"

#include <gtest/gtest.h>

#include "qt_printers.h"

namespace ov {
namespace {

std::string nested(std::size_t depth, const char* inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

QString failureOf(std::string_view text) {
  try {
    parseJsonText(text);
  } catch (const JsonTextError& e) {
    return e.problem();
  }
  return QStringLiteral("(parsed)");
}

TEST(JsonText, ReadsWhatTheDomParserReads) {
  for (const char* text : {R"({"b": [1, -2, 3.5, 18446744073709551615, true, null], "a": {"x": "y"}})",
                           R"("\ufeffbom")", " 42 ", "[]", "{}", R"({"k": 1, "k": 2})"}) {
    EXPECT_EQ(parseJsonText(std::string_view(text)), Json::parse(text)) << text;
  }
  // Key order is the stored order.
  EXPECT_EQ(parseJsonText(std::string_view(R"({"z":1,"a":2})")).dump(), R"({"z":1,"a":2})");
}

TEST(JsonText, FailuresSayWhyAndWhereButNeverQuoteTheText) {
  struct Case {
    std::string text;
    const char* problem;
  };
  const Case cases[] = {
      {"", "the text ends before its value is complete (line 1, column 1)"},
      {R"({"secret": "hunter22)", "the text ends before its value is complete (line 1, column 20)"},
      {"{\"secret\":\n hunter22}", "not valid JSON (line 2, column 2)"},
      {R"({"a": 1} hunter22)", "not valid JSON (line 1, column 10)"},
      {R"(["hunter22", 1e400])", "a number beyond the range of JSON numbers (line 1, column 18)"},
      {std::string("[\"hunter22\"]\0tail", 17), "not valid JSON (line 1, column 13)"},
      {"{\"hunter22\" 1}", "not valid JSON (line 1, column 13)"},
      {std::string("[\"hunter\0\"]", 11), "not valid JSON (line 1, column 9)"},
      {std::string("[1,\0", 4), "not valid JSON (line 1, column 4)"},
      {"[\"hunter\xff\"]", "not valid JSON (line 1, column 9)"},
  };
  for (const Case& c : cases) {
    const QString problem = failureOf(c.text);
    EXPECT_EQ(problem, QString::fromLatin1(c.problem)) << c.text;
    EXPECT_FALSE(problem.contains(QStringLiteral("hunt"))) << c.text;
  }
  EXPECT_THROW(parseJsonText(QStringLiteral("{")), JsonReadError);
}

TEST(JsonText, DepthIsCappedForTheStrictAndTheSalvagingReader) {
  EXPECT_EQ(parseJsonText(nested(kMaxJsonDepth)), Json::parse(nested(kMaxJsonDepth)));
  EXPECT_EQ(failureOf(nested(kMaxJsonDepth + 1)), u"values nested deeper than 512 levels");
  // Far past the stack of any walk over the document: refused in its first megabyte.
  const std::string hostile = R"({"a": 1, "b": )" + nested(1'000'000);
  EXPECT_EQ(failureOf(hostile), u"values nested deeper than 512 levels");
  const JsonPrefix prefix = completeJsonPrefix(hostile);
  ASSERT_TRUE(prefix.error);
  EXPECT_EQ(prefix.error->reason(), u"values nested deeper than 512 levels");
  ASSERT_TRUE(prefix.value);
  EXPECT_EQ((*prefix.value)["a"], 1);
  // What was kept is within the cap, so every later walk over it is bounded too.
  std::size_t depth = 0;
  for (const Json* at = &*prefix.value; at && at->is_structured(); at = at->empty() ? nullptr : &at->back())
    ++depth;
  EXPECT_EQ(depth, kMaxJsonDepth);
}

TEST(JsonText, NumbersBeyondTheirFieldsAreClampedNeverThrown) {
  // Integers past 64 bits read as doubles; an integer field clamps them, as it does any double.
  struct Case {
    const char* text;
    qint64 value;
  };
  const Case cases[] = {
      {"18446744073709551616", std::numeric_limits<qint64>::max()},
      {"1e30", std::numeric_limits<qint64>::max()},
      {"-1e30", std::numeric_limits<qint64>::min()},
      {"18446744073709551615", std::numeric_limits<qint64>::max()},
      {"-9223372036854775809", std::numeric_limits<qint64>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromJson<qint64>(parseJsonText(std::string_view(c.text))), c.value) << c.text;
  }
  EXPECT_THROW(fromJson<int>(parseJsonText(std::string_view("1e30"))), JsonReadError);
  EXPECT_EQ(failureOf("1e400"), u"a number beyond the range of JSON numbers (line 1, column 5)");
}

TEST(JsonText, APrefixKeepsTheCompleteValues) {
  struct Case {
    std::string text;
    const char* kept;  // "none": not even the outermost value began
  };
  const Case cases[] = {
      {R"({"a": 1, "b": [true, "x"], "c": )", R"({"a":1,"b":[true,"x"]})"},
      {R"({"a": 12)", R"({})"},  // the number at the cut may be cut itself
      {R"({"a": 12 )", R"({"a":12})"},
      {R"([1, 2, 3)", R"([1,2])"},
      {R"({"a": "tex)", R"({})"},
      {R"({"a": {"b": {"c": tru)", R"({"a":{"b":{}}})"},
      {R"({"a": 1} trailing)", R"({"a":1})"},
      {"  ", "none"},
      {std::string("[1, 2\0]", 7), "[1,2]"},  // a NUL ends the readable text, but no number is cut by it
      {"7", "7"},
  };
  for (const Case& c : cases) {
    const JsonPrefix prefix = completeJsonPrefix(c.text);
    if (std::string_view(c.kept) == "none") {
      EXPECT_FALSE(prefix.value) << c.text;
    } else {
      ASSERT_TRUE(prefix.value) << c.text;
      EXPECT_EQ(prefix.value->dump(), c.kept) << c.text;
    }
  }
  const JsonPrefix whole = completeJsonPrefix(R"({"a": [1]})");
  EXPECT_FALSE(whole.error);
  EXPECT_EQ(whole.value, Json::parse(R"({"a": [1]})"));
}

TEST(Utf8Conversion, KeepsEveryCodePoint) {
  const QChar bom(0xFEFF);
  struct Case {
    std::string utf8;
    QString text;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF" "bom", QString(bom) + QStringLiteral("bom")},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", QString(bom) + bom},
      {"\xEF\xBB\xBF", QString(bom)},
      {"a\xEF\xBB\xBF", QStringLiteral("a") + bom},
      {std::string("a\0b", 3), QStringView(u"a\0b", 3).toString()},
      {"\xF0\x9F\x87\xAD\xE6\xB8\xAF", QStringLiteral("🇭港")},
      {"", QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromUtf8(c.utf8), c.text) << c.utf8;
    EXPECT_EQ(toUtf8(c.text), c.utf8) << c.utf8;
    EXPECT_EQ(fromUtf8(Json(c.utf8).get_ref<const std::string&>()), c.text);
  }
  // Bytes that are no UTF-8 become replacement characters, also after a BOM.
  EXPECT_EQ(fromUtf8("\xEF\xBB\xBF\xFF"), QString(bom) + QChar(0xFFFD));
  EXPECT_EQ(fromUtf8("x\xFF"), u"x\uFFFD"_qs);
}

}  // namespace
}  // namespace ov

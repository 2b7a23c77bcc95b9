#include <gtest/gtest.h>

#include "app/models/mitm_modules/json_edit.h"

namespace ov {
namespace {

TEST(MitmJsonEdit, ArgumentsSplitOutsideStringsAndBrackets) {
  const std::pair<const char*, std::optional<QList<QString>>> cases[] = {
      {"a.b 1", QList<QString>{u"a.b"_qs, u"1"_qs}},
      {" a\t {\"k\": [1, 2]}  ", QList<QString>{u"a"_qs, u"{\"k\": [1, 2]}"_qs}},
      {"msg \"two words\" 'single quotes' ", QList<QString>{u"msg"_qs, u"\"two words\""_qs, u"'single"_qs, u"quotes'"_qs}},
      {"s \"say \\\"hi\\\" now\"", QList<QString>{u"s"_qs, u"\"say \\\"hi\\\" now\""_qs}},
      {"", QList<QString>{}},
      {"a {\"open\": 1", std::nullopt},
      {"a [1, 2", std::nullopt},
      {"a \"open", std::nullopt},
      {"a ]", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(jsonEditArgs(QString::fromUtf8(text)), expected) << text;
}

TEST(MitmJsonEdit, EditsBecomeOneJqProgram) {
  struct Case {
    const char* op;
    QList<QString> arguments;
    bool stash;
    std::optional<QString> program;
  };
  const Case cases[] = {
      {"add", {u"a"_qs, u"1"_qs}, false, u".a = 1"_qs},
      {"add", {u"a"_qs, u"1"_qs}, true, u"if .a == null then .a = 1 else . end"_qs},
      {"replace", {u"data.list[0].name"_qs, u"hello"_qs}, false,
       u"if .data.list[0].name != null then .data.list[0].name = \"hello\" else . end"_qs},
      {"replace", {u"a"_qs, u"{ \"x\" : [1, true] }"_qs}, true,
       u"if (.a | . != null and . != false) then .a = {\"x\":[1,true]} else . end"_qs},
      {"del", {u"a"_qs, u"b"_qs}, false, u"del(.a, .b)"_qs},
      {"del", {u"a"_qs, u"b"_qs}, true,
       u"if (.a | . != null and . != false) then del(.a) else . end | "
       "if (.b | . != null and . != false) then del(.b) else . end"_qs},
      {"add", {u"a"_qs, u"1"_qs, u"b"_qs, u"2"_qs}, false, u".a = 1 | .b = 2"_qs},
      // Paths: quoted keys, doubled dots, bare indexes, the whole document.
      {"del", {u"a.b-c"_qs}, false, u"del(.a.\"b-c\")"_qs},
      {"del", {u"a..b"_qs}, false, u"del(.a.b)"_qs},
      {"del", {u"[0].x"_qs}, false, u"del(.[0].x)"_qs},
      {"del", {u""_qs}, false, u"del(.)"_qs},
      {"del", {u"a[x]"_qs}, false, std::nullopt},
      {"add", {u"a"_qs}, false, std::nullopt},
      {"add", {}, false, std::nullopt},
      {"del", {}, true, std::nullopt},
      {"move", {u"a"_qs, u"b"_qs}, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jsonEditJq(QString::fromUtf8(c.op), c.arguments, c.stash), c.program)
        << c.op << " " << c.arguments.join(u' ').toStdString();
}

TEST(MitmJsonEdit, ValuesAreJsonOrQuotedTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"true", "true"},
      {"1.5", "1.5"},
      {"[1, \"a\"]", "[1,\"a\"]"},
      {"\"json text\"", "\"json text\""},
      {"hello", "\"hello\""},
      {"'it\\'s'", "\"it's\""},
      {"'back\\\\slash'", "\"back\\\\\\\\slash\""},
      {"\"\\x41B\"", "\"AB\""},
      {"'", "\"'\""},
      {"say\"", "\"say\\\"\""},
  };
  for (const auto& [value, json] : cases)
    EXPECT_EQ(jsonEditJq(u"add"_qs, {u"v"_qs, QString::fromUtf8(value)}, false),
              u".v = "_qs + QString::fromUtf8(json))
        << value;
}

}  // namespace
}  // namespace ov

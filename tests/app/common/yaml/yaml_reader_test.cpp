/*
 * Checks loadPlainYamlUtf8, and loadPlainYaml for QString input, which turn a single YAML document
 * into a Json value. The first tests cover the typing of scalars, escapes, key order and merges;
 * later ones cover refusals, which arrive as YamlFormatException with a message and a position,
 * and the limits on depth, values and text. Where key order matters, dumps are compared. In most
 * error tests a failure macro follows the call inside the try block, so input that is wrongly
 * accepted does not pass unnoticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/common/yaml_reader.h"

namespace ov {
namespace {

Json parse(const char* json) { return Json::parse(json); }

// The yaml text is placed after "v: ", so each scalar is read as a map value; an empty one
// therefore gives null.
struct ScalarCase {
  const char* yaml;
  Json value;
};

TEST(PlainYamlReader, CoreSchemaScalars) {
  // Only certain spellings are typed: NULL is null but nULL is text, and yes and on stay texts. A
  // decimal integer past the int64 range becomes a double, but a hexadecimal one that large stays
  // text. 1e400 overflows to infinity. Quotes make a text, unless a tag such as !!int asks for a
  // number.
  const ScalarCase cases[] = {
      {"~", nullptr},          {"null", nullptr},       {"Null", nullptr},        {"NULL", nullptr},
      {"", nullptr},           {"true", true},          {"False", false},         {"TRUE", true},
      {"yes", "yes"},          {"on", "on"},            {"nULL", "nULL"},         {"12", 12},
      {"-12", -12},            {"+12", 12},             {"007", 7},               {"0o17", 15},
      {"0x1F", 31},            {"0xff", 255},           {"0x", "0x"},             {"0o8", "0o8"},
      {"1.5", 1.5},            {"-.5", -0.5},           {"1.", 1.0},              {"1e3", 1000.0},
      {"+1.5E-2", 0.015},      {"1e400", HUGE_VAL},     {"-.inf", -HUGE_VAL},     {".Inf", HUGE_VAL},
      {"9223372036854775807", INT64_C(9223372036854775807)},
      {"9223372036854775808", 9223372036854775808.0},
      {"0x8000000000000000", "0x8000000000000000"},
      {"1_000", "1_000"},      {"1e", "1e"},            {".", "."},               {"+", "+"},
      {"\"12\"", "12"},        {"'true'", "true"},      {"\"\"", ""},             {"!!str 12", "12"},
      {"!!int \"12\"", 12},    {"!!float 1", 1.0},      {"!custom 12", "12"},      {"12:30", "12:30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loadPlainYamlUtf8(std::string("v: ") + c.yaml), Json({{"v", c.value}})) << c.yaml;
  }
  // NaN is not equal to itself, so it cannot stand in the table and needs its own check.
  const Json nan = loadPlainYamlUtf8("v: .NaN")["v"];
  EXPECT_TRUE(nan.is_number_float() && std::isnan(nan.get<double>()));
}

TEST(PlainYamlReader, QuotedAndBlockScalarsStayTexts) {
  // The "|" block keeps its line breaks, while ">-" folds them to spaces and drops the last one.
  EXPECT_EQ(loadPlainYamlUtf8("a: \"1\"\nb: |\n  x\n  y\nc: >-\n  p\n  q\nd: 'null'\n"),
            parse(R"({"a":"1","b":"x\ny\n","c":"p q","d":"null"})"));
}

// Expected texts are split into adjacent literals because a hex escape takes in every hex digit
// that follows: "\x85b" would be one escape. A repair of the lone bytes has to respect whole
// characters, since U+0145 itself is C5 85 and ends in the byte that \N leaves.
TEST(PlainYamlReader, EscapesThatYamlCppGetsWrong) {
  // yaml-cpp turns \N and \_ into lone bytes; they must come back as U+0085 and U+00A0.
  EXPECT_EQ(loadPlainYamlUtf8(R"(k: "a\Nb\_c\x85")"), Json({{"k", "a\xC2\x85" "b\xC2\xA0" "c\xC2\x85"}}));
  // The doubled backslash leaves \N for the YAML reader to resolve, so this covers the same repair
  // from QString input.
  EXPECT_EQ(loadPlainYaml(QStringLiteral("k: \"\\N\"")), Json({{"k", "\xC2\x85"}}));
  // Neighbouring multi-byte characters are left alone.
  EXPECT_EQ(loadPlainYamlUtf8("k: \"\xC5\x85\\N\xE2\x80\xA6\""), Json({{"k", "\xC5\x85\xC2\x85\xE2\x80\xA6"}}));
}

TEST(PlainYamlReader, TextsFromUtf16) {
  // In UTF-16 the second character is a surrogate pair, which must become one character of four
  // bytes and not two of three.
  EXPECT_EQ(loadPlainYaml(QStringLiteral("k: \"\u00e9\U0001F600\"")), Json({{"k", "\xC3\xA9\xF0\x9F\x98\x80"}}));
  // A lone surrogate cannot be read; it stands as U+FFFD.
  EXPECT_EQ(loadPlainYaml(QStringLiteral("k: x") + QChar(0xD800)), Json({{"k", "x\xEF\xBF\xBD"}}));
}

TEST(PlainYamlReader, MapsKeepDocumentOrderAndTextKeys) {
  const Json v = loadPlainYamlUtf8("z: 1\na: 2\n1: x\nnull: y\ntrue: t\n1.0: d\n0x10: h\n? [1, 2]\n: l\n");
  // The dump is compared because it shows the order. Keys are resolved first and then written as
  // text, so 0x10 becomes "16", and a list used as a key becomes its compact JSON form.
  EXPECT_EQ(v.dump(), R"({"z":1,"a":2,"1":"x","null":"y","true":"t","1.0":"d","16":"h","[1,2]":"l"})");
}

TEST(PlainYamlReader, MergeKeys) {
  // Explicit keys first, then merged ones; the first source to give a key wins.
  EXPECT_EQ(loadPlainYamlUtf8("base: &a {a: 1, b: 2}\nm:\n  <<: *a\n  b: 3\n")["m"].dump(), R"({"b":3,"a":1})");
  const Json list = loadPlainYamlUtf8(
      "x: &x {a: 1}\ny: &y {a: 2, b: 2}\nm:\n  <<: [*x, *y, 5]\n  c: 3\n");
  // The explicit c comes first. Then x gives a as 1, y can only add b because a is already there,
  // and the 5 is passed over since it is no map.
  EXPECT_EQ(list["m"].dump(), R"({"c":3,"a":1,"b":2})");
  // A merge source resolves its own merge first; a scalar source is ignored.
  const Json nested = loadPlainYamlUtf8("a: &a {p: 1}\nb: &b {<<: *a, q: 2}\nm: {<<: *b, r: 3}\nn: {<<: 5, s: 4}\n");
  // b itself reads as q, then p, so m takes over that order after its own r.
  EXPECT_EQ(nested["m"].dump(), R"({"r":3,"q":2,"p":1})");
  EXPECT_EQ(nested["n"].dump(), R"({"s":4})");
  // Two merge entries in one map are both taken.
  EXPECT_EQ(loadPlainYamlUtf8("a: &a {p: 1}\nb: &b {q: 2}\nm:\n  <<: *a\n  <<: *b\n")["m"].dump(),
            R"({"p":1,"q":2})");
}

TEST(PlainYamlReader, Documents) {
  // An empty text, like one with only comments, is a null value and no error.
  EXPECT_EQ(loadPlainYamlUtf8(""), Json(nullptr));
  EXPECT_EQ(loadPlainYamlUtf8("# only a comment\n\n"), Json(nullptr));
  EXPECT_EQ(loadPlainYamlUtf8("---\na: 1\n...\n"), parse(R"({"a":1})"));
  EXPECT_EQ(loadPlainYamlUtf8("\xEF\xBB\xBF" "a: 1\n"), parse(R"({"a":1})"));
  EXPECT_EQ(loadPlainYamlUtf8("- 1\n- [a, {b: c}]\n"), parse(R"([1,["a",{"b":"c"}]])"));
  EXPECT_EQ(loadPlainYamlUtf8("plain text"), Json("plain text"));
}

// messagePart is only searched for within the error text, so the words around it may change
// without breaking a row.
struct BadCase {
  const char* name;
  std::string yaml;
  const char* messagePart;
};

TEST(PlainYamlReader, BadInputGivesAClearError) {
  // Rows with raw NUL bytes pass an explicit length, because a std::string made from a plain
  // literal would end at the first NUL. The UTF-8 row counts bytes from 0, so the fifth byte is
  // "byte 4". Lines and columns count from 1 and in characters: after two spaces and a two-byte
  // character the NUL is at column 4.
  const BadCase cases[] = {
      {"unclosed flow", "a: [1, 2\n", "YAML error at line"},
      {"bad indentation", "a:\n  b: 1\n c: 2\n", "YAML error at line"},
      {"unknown alias", "a: *nope\n", "YAML error at line"},
      {"duplicate key", "a: 1\nb: 2\na: 3\n", "duplicate key \"a\""},
      {"two documents", "a: 1\n---\nb: 2\n", "more than one document"},
      {"invalid UTF-8", "a: \"\xFF\"\n", "not valid UTF-8 (byte 4)"},
      {"bad !!int", "a: !!int x\n", "not a valid !!int"},
      {"tab indentation", "a:\n\tb: 1\n", "YAML error"},
      {"surrogate escape", "a: \"\\ud800\"\n", "YAML error"},
      {"NUL byte in a value", std::string("a: x\0y\n", 8), "line 1, column 5: text holds a NUL byte"},
      // Without the check these read as UTF-16 or UTF-32 texts.
      {"NUL bytes like UTF-16", std::string("a\0:\0 \0""1\0", 8), "line 1, column 2: text holds a NUL byte"},
      {"NUL bytes like UTF-32", std::string("\0\0\0a", 4), "line 1, column 1: text holds a NUL byte"},
      {"NUL byte after a character", std::string("k:\n  \xC3\xA9\0", 8), "line 2, column 4: text holds a NUL byte"},
  };
  for (const auto& c : cases) {
    try {
      loadPlainYamlUtf8(c.yaml);
      // ADD_FAILURE does not leave the test, so the remaining rows still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const YamlFormatException& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(PlainYamlReader, ErrorsCarryThePosition) {
  struct Case {
    const char* yaml;
    int line;
    int column;
  };
  // A repeated key is reported where it appears again, not where it was first used. The start of a
  // second document is its "---" line or, after "...", its first content; a comment in between is
  // not a start.
  const Case cases[] = {
      {"a: 1\nb: 2\na: 3\n", 3, 1},
      // A second document is named where it starts.
      {"a: 1\n---\nb: 2\n", 2, 1},
      {"a: 1\n...\n# c\n--- x\n", 4, 1},
      {"- 1\n...\n\nb: 2\n", 4, 1},
  };
  for (const auto& c : cases) {
    try {
      loadPlainYamlUtf8(c.yaml);
      ADD_FAILURE() << c.yaml;
    } catch (const YamlFormatException& e) {
      EXPECT_EQ(e.line(), c.line) << c.yaml << e.what();
      EXPECT_EQ(e.column(), c.column) << c.yaml << e.what();
    }
  }
}

TEST(PlainYamlReader, EscapedNulIsAText) {
  // The count form is needed, since a std::string made from the literal "\0" would be empty.
  const std::string nul(1, '\0');
  EXPECT_EQ(loadPlainYamlUtf8(R"(k: "a\0b")"), Json({{"k", "a" + nul + "b"}}));
  EXPECT_EQ(loadPlainYamlUtf8(R"("\0": [!!str "\0"])"), Json({{nul, {nul}}}));
  EXPECT_EQ(loadPlainYamlUtf8(R"(? ["\0"]
: 1)").dump(), R"({"[\"\\u0000\"]":1})");
  try {
    // The NUL must not end the text early and make it look empty; a tagged integer with such
    // content is refused like any other bad number.
    loadPlainYamlUtf8(R"(k: !!int "\0")");
    FAIL();
  } catch (const YamlFormatException& e) {
    EXPECT_NE(std::string(e.what()).find("is not a valid !!int"), std::string::npos) << e.what();
  }
}

TEST(PlainYamlReader, ErrorTextsAreValidUtf8) {
  // yaml-cpp quotes the first byte of an unknown escape, here half of a character.
  try {
    // The character after the backslash is C3 A9, and C3 alone is not valid UTF-8.
    loadPlainYamlUtf8("k: \"\\\xC3\xA9\"\n");
    FAIL();
  } catch (const YamlFormatException& e) {
    // dump() throws on invalid UTF-8, so a dump that succeeds proves the message well formed.
    EXPECT_NO_THROW((void)Json(e.what()).dump()) << e.what();
    EXPECT_NE(std::string(e.what()).find("unknown escape character"), std::string::npos) << e.what();
  }
}

TEST(PlainYamlReader, OnlyAPlainMergeKeyMerges) {
  // Quotes turn "<<" into an ordinary key whose value may be anything, as in n. With the !!merge
  // tag, the plain key in o still merges.
  const Json v = loadPlainYamlUtf8("a: &a {p: 1}\nm: {\"<<\": *a, q: 2}\nn: {'<<': x}\no: {!!merge <<: *a}\n");
  EXPECT_EQ(v["m"].dump(), R"({"<<":{"p":1},"q":2})");
  EXPECT_EQ(v["n"].dump(), R"({"<<":"x"})");
  EXPECT_EQ(v["o"].dump(), R"({"p":1})");
}

TEST(PlainYamlReader, DeepNestingIsRefusedWithoutOverflow) {
  // Far beyond the limit of 256, so a reader that recursed all the way down before checking would
  // risk running out of stack.
  const int levels = 10000;
  std::string flowList = std::string(levels, '[') + std::string(levels, ']');
  std::string flowMap;
  for (int i = 0; i < levels; ++i) flowMap += "{a: ";
  flowMap += "1" + std::string(levels, '}');
  std::string blockList;
  for (int i = 0; i < levels; ++i) blockList += "- ";
  blockList += "x\n";
  std::string blockMap;
  // Level i is indented by 2 * i spaces, so the text grows with the square of the depth: 10,000
  // levels already take about 100 MB. Keep this in mind before raising the number.
  for (int i = 0; i < levels; ++i) blockMap += std::string(static_cast<size_t>(i) * 2, ' ') + "a:\n";
  // The depth error must come first here, before the reader reaches the end and misses the closing
  // brackets.
  std::string unclosed(levels, '{');
  for (const std::string* text : {&flowList, &flowMap, &blockList, &blockMap, &unclosed}) {
    EXPECT_THROW(
        {
          try {
            loadPlainYamlUtf8(*text);
          } catch (const YamlFormatException& e) {
            EXPECT_NE(std::string(e.what()).find("nested deeper than 256 levels"), std::string::npos) << e.what();
            // Thrown again so that the surrounding EXPECT_THROW sees it; the inner catch is there
            // only to check the message.
            throw;
          }
        },
        YamlFormatException);
  }
  // The limit itself is still read.
  EXPECT_TRUE(loadPlainYamlUtf8(std::string(256, '[') + std::string(256, ']')).is_array());
  // One level past the limit, next to the 256 that are read above.
  EXPECT_THROW(loadPlainYamlUtf8(std::string(257, '[') + std::string(257, ']')), YamlFormatException);
}

TEST(PlainYamlReader, AliasExpansionIsBounded) {
  // Each line from b to j holds ten aliases of the line before, so the values grow tenfold per
  // line: 10 in a, 100 in b and 10,000,000,000 in j, from less than 1 KB of input. The reader has
  // to stop while counting, before it builds them.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    const char prev = static_cast<char>(c - 1);
    bomb += std::string(1, c) + ": &" + c + " [*" + prev;
    for (int i = 0; i < 9; ++i) bomb += std::string(", *") + prev;
    bomb += "]\n";
  }
  try {
    loadPlainYamlUtf8(bomb);
    FAIL() << "no error";
  } catch (const YamlFormatException& e) {
    EXPECT_NE(std::string(e.what()).find("too many values"), std::string::npos) << e.what();
  }
  // The alias stands inside its own anchor, so expanding it would never end; this must be an error
  // as well.
  EXPECT_THROW(loadPlainYamlUtf8("a: &a [*a]\n"), YamlFormatException);
}

TEST(PlainYamlReader, AliasesOfLongTextsAreBoundedByTheirBytes) {
  // Few values but many bytes: 100 KB of text copied by aliases, far past the text budget.
  const std::string big(100'000, 'x');
  auto expectTooMuchText = [](const std::string& yaml) {
    try {
      loadPlainYamlUtf8(yaml);
      ADD_FAILURE() << "no error";
    } catch (const YamlFormatException& e) {
      EXPECT_NE(std::string(e.what()).find("too much text"), std::string::npos) << e.what();
    }
  };
  // l holds 1001 aliases of the 100,000 characters, about 100 MB, and m uses l eight times. That
  // is only some 8000 values, so a limit on their number alone might let it through.
  std::string values = "t: &t " + big + "\nl: &l [";
  for (int i = 0; i < 1000; ++i) values += "*t, ";
  values += "*t]\nm: [*l, *l, *l, *l, *l, *l, *l, *l]\n";
  expectTooMuchText(values);
  // Keys count as well: the text form of a list key is a new text at each use.
  std::string keys = "l: &l [" + big + "]\nm:\n";
  // The number i makes each key different, so the error comes from the amount of text and not from
  // a duplicate key.
  for (int i = 0; i < 1000; ++i) keys += "  ? [*l, " + std::to_string(i) + "]\n  : 1\n";
  expectTooMuchText(keys);
  // Within the budget, an alias of a long text is read.
  const Json ok = loadPlainYamlUtf8("t: &t " + big + "\nu: [*t, *t, *t]\n");
  // Indexing a const Json list past its end is undefined, so the size is asserted first.
  ASSERT_EQ(ok["u"].size(), 3u);
  EXPECT_EQ(ok["u"][2], big);
}

TEST(PlainYamlReader, LargeInputIsRead) {
  std::string text = "rules:\n";
  // A long flat list without aliases must pass, so the limits on values and text have to leave
  // room for 200,000 entries.
  const int count = 200000;
  for (int i = 0; i < count; ++i) text += "  - DOMAIN-SUFFIX,host" + std::to_string(i) + ".example,PROXY\n";
  const Json v = loadPlainYamlUtf8(text);
  // Also makes sure that the last index, 199999, exists before it is read.
  ASSERT_EQ(v["rules"].size(), static_cast<size_t>(count));
  EXPECT_EQ(v["rules"][count - 1], "DOMAIN-SUFFIX,host199999.example,PROXY");
}

}  // namespace
}  // namespace ov

/*
 * Checks how pasted text turns into lists, key and value pairs, and URLs. The parsers strip list
 * dashes, quotes and trailing commas, and return the values together with issues tied to a line
 * number counted from 1. Blank lines and repeats are dropped without an issue, and URLs that are
 * already known are counted as skipped.
 */
#include <gtest/gtest.h>

#include "app/common/input_entries.h"

namespace ov {
namespace {

TEST(ListInput, CasesOfPastedText) {
  struct Case {
    const char16_t* text;
    QStringList want;
  };
  // A comma, also the full-width one, splits a line unless it reads as a rule:
  // DOMAIN-SUFFIX,video,PROXY stays whole in upper or lower case, while FOO,video becomes two
  // values. Quotes come off in pairs, so a lone one remains as a value.
  const Case cases[] = {
      {u"", {}},
      {u"\n  \n\t", {}},
      {u"a, b\uFF0Cc", {"a", "b", "c"}},
      {u"- \"a\",", {"a"}},
      {u"DOMAIN-SUFFIX,video,PROXY", {"DOMAIN-SUFFIX,video,PROXY"}},
      {u"domain-suffix,video,PROXY", {"domain-suffix,video,PROXY"}},
      {u"FOO,video", {"FOO", "video"}},
      {u",a", {"a"}},
      {u"a\na\nb", {"a", "b"}},
      {u"a\r\na\r\nb", {"a", "b"}},
      {u"\" a \"", {"a"}},
      {u"\"", {"\""}},
      {u"- 'x', \"y\"", {"x", "y"}},
      {u"\u3000a\uFEFF", {"a"}},
  };
  for (const auto& c : cases) {
    const auto parsed = parseListInput(QString::fromUtf16(c.text));
    EXPECT_EQ(parsed.values, c.want) << QString::fromUtf16(c.text).toStdString();
    EXPECT_TRUE(parsed.isValid());
    EXPECT_EQ(parsed.skipped, 0);
  }
}

TEST(ListInput, LimitsAndValidation) {
  int asked = 0;
  auto isValid = [&](const QString& v) {
    ++asked;
    return v != u"bad";
  };
  const auto parsed = parseListInput(QStringLiteral("ok\nabcde\nbad, fine, bad"), isValid, 4);
  // The limit of 4 is inclusive: "fine" has exactly 4 letters, "abcde" has 5. Invalid repeats are
  // not merged, so "bad" is asked about and reported twice, which with "ok" and "fine" makes the 4
  // calls.
  EXPECT_EQ(parsed.values, QStringList({QStringLiteral("ok"), QStringLiteral("fine")}));
  EXPECT_EQ(parsed.issues, (QList<InputIssue>{{2, QStringLiteral("abcde"), InputIssueKind::valueTooLong},
                                              {3, QStringLiteral("bad"), InputIssueKind::invalidValue},
                                              {3, QStringLiteral("bad"), InputIssueKind::invalidValue}}));
  EXPECT_FALSE(parsed.isValid());
  EXPECT_EQ(asked, 4);  // never for the value that was too long
}

TEST(MapInput, LineForms) {
  const char16_t* lines[] = {u"key value", u"key: value", u"key : value", u"key = value", u"key=value",
                             u"- key: value", u"\"key\": \"value\",", u"'key' = 'value'"};
  for (const char16_t* line : lines) {
    const auto parsed = parseMapInput(QString::fromUtf16(line), false, 64, 64);
    EXPECT_EQ(parsed.values, (QList<InputPair>{{QStringLiteral("key"), QStringLiteral("value")}}))
        << QString::fromUtf16(line).toStdString();
    EXPECT_TRUE(parsed.isValid());
  }
  // White space is preferred as the separator, so the equals sign stays in the key. The text is
  // split once, so the value in the next case keeps its own space.
  EXPECT_EQ(parseMapInput(QStringLiteral("a=b c"), false, 64, 64).values,
            (QList<InputPair>{{QStringLiteral("a=b"), QStringLiteral("c")}}));
  EXPECT_EQ(parseMapInput(QStringLiteral("User-Agent: Mozilla/5.0 (X11)"), false, 64, 64).values,
            (QList<InputPair>{{QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0 (X11)")}}));
}

TEST(MapInput, IssuesAndDuplicates) {
  // A colon needs white space after it, so key:value counts as a key without a value, unlike
  // key=value. The issue carries the whole text.
  for (const char* missing : {"key", "key:", "key =", "key:value"}) {
    const auto parsed = parseMapInput(QString::fromUtf8(missing), false, 64, 64);
    ASSERT_EQ(parsed.issues.size(), 1) << missing;
    EXPECT_EQ(parsed.issues[0], (InputIssue{1, QString::fromUtf8(missing), InputIssueKind::missingValue}));
  }
  // With true, keys that differ only in case are one key and the first entry wins; with false both
  // stay.
  EXPECT_EQ(parseMapInput(QStringLiteral("A 1\na 2"), true, 64, 64).values,
            (QList<InputPair>{{QStringLiteral("A"), QStringLiteral("1")}}));
  EXPECT_EQ(parseMapInput(QStringLiteral("A 1\na 2"), false, 64, 64).values.size(), 2);
  const QString longKey(65, u'k');
  EXPECT_EQ(parseMapInput(longKey + QStringLiteral(" v\n\nk ") + QString(9, u'v'), false, 64, 8).issues,
            (QList<InputIssue>{{1, longKey, InputIssueKind::keyTooLong},
                               {3, QString(9, u'v'), InputIssueKind::valueTooLong}}));
}

TEST(EntryCleanUp, SharedHelpers) {
  EXPECT_EQ(stripLineMarkup(QStringLiteral("  - x ,  ")), u"x");
  EXPECT_EQ(unquoteEntry(QStringLiteral("'a'")), u"a");
  // Quotes come off only when both ends match, and then a single layer.
  EXPECT_EQ(unquoteEntry(QStringLiteral("'a\"")), u"'a\"");
  EXPECT_EQ(unquoteEntry(QStringLiteral("\"\"a\"\"")), u"\"a\"");
  // A carriage return is removed only before a line feed, so the last one stays.
  EXPECT_EQ(splitInputLines(QStringLiteral("a\r\nb\nc\r")), QStringList({"a", "b", "c\r"}));
}

// Looks at the start only, so it would accept the line with three links as a whole; splitting that
// line is up to parseUrlInput.
bool looksLikeUrl(const QString& s) { return s.startsWith(QStringLiteral("https://")) || s.startsWith(QStringLiteral("vmess://")); }

TEST(UrlInput, CasesOfPastedText) {
  const QSet<QString> existing{QStringLiteral("https://old.example/sub")};
  struct Case {
    const char* name;
    QString text;
    QStringList values;
    int skipped;
    QList<InputIssue> issues;
  } cases[] = {
      {"markup, quotes and a trailing comma", QStringLiteral("- 'https://a.example/1',"), {"https://a.example/1"}, 0, {}},
      {"three on a line", QStringLiteral("https://a.example/1 https://a.example/2\thttps://a.example/3"),
       {"https://a.example/1", "https://a.example/2", "https://a.example/3"}, 0, {}},
      {"a share link with spaces stays whole", QStringLiteral("vmess://abc def"), {"vmess://abc def"}, 0, {}},
      {"repeats count once", QStringLiteral("https://a.example/1\r\nhttps://a.example/1"), {"https://a.example/1"}, 0, {}},
      {"existing ones are skipped once", QStringLiteral("https://old.example/sub\nhttps://old.example/sub"), {}, 1, {}},
      {"each invalid line gives its issue", QStringLiteral("https://a.example/1\n\nnope\nnope"), {"https://a.example/1"}, 0,
       {{3, QStringLiteral("nope"), InputIssueKind::invalidUrl}, {4, QStringLiteral("nope"), InputIssueKind::invalidUrl}}},
      {"blank lines and empty quotes give nothing", QStringLiteral("  \n\"\"\n''"), {}, 0, {}},
      {"a lone quote is judged", QStringLiteral("\""), {}, 0, {{1, QStringLiteral("\""), InputIssueKind::invalidUrl}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedInput<QString> parsed = parseUrlInput(c.text, existing, looksLikeUrl);
    EXPECT_EQ(parsed.values, QList<QString>(c.values.begin(), c.values.end()));
    EXPECT_EQ(parsed.skipped, c.skipped);
    EXPECT_EQ(parsed.issues, c.issues);
  }
}

TEST(UrlInput, IssueTextForm) {
  EXPECT_EQ(toString(InputIssue{3, QStringLiteral("x y"), InputIssueKind::invalidUrl}),
            QStringLiteral("InputIssue(line: 3, raw: x y, kind: InputIssueKind.invalidUrl)"));
  EXPECT_EQ(toString(InputIssueKind::keyTooLong), QStringLiteral("InputIssueKind.keyTooLong"));
}

}  // namespace
}  // namespace ov

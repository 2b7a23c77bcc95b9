// Highlighting by line: the tokens of each mode, states carried over lines (block comments,
// template strings, block scalars), and states found again after an edit above.

#include "code_area_fixture.h"

#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/code_area/code_highlighter.h"
#include "app/common/ui/editor/editor_documents.h"

namespace tavik {
namespace {

using testing::CodeAreaTest;
using K = CodeTokenKind;

// The tokens of a line as "kind:text" words, for readable expectations.
QStringList named(const QString& line, const QList<CodeToken>& tokens) {
  static const char* names[] = {"key", "str", "num", "kw", "lit", "com", "p", "anchor"};
  QStringList out;
  for (const CodeToken& t : tokens) out << QString::fromUtf8(names[int(t.kind)]) + u':' + line.mid(t.start, t.length);
  return out;
}

QStringList lineTokens(CodeLanguage language, const QString& line) {
  std::uint8_t state = 0;
  return named(line, highlightLine(language, line, state));
}

TEST_F(CodeAreaTest, EachModeNamesItsTokens) {
  struct Case {
    CodeLanguage language;
    const char* line;
    QStringList tokens;
  };
  const Case cases[] = {
      {CodeLanguage::yaml, "mixed-port: 7890 # http", {"key:mixed-port", "p::", "num:7890", "com:# http"}},
      {CodeLanguage::yaml, "  - name: 'a: b'", {"p:-", "key:name", "p::", "str:'a: b'"}},
      {CodeLanguage::yaml, "ipv6: false", {"key:ipv6", "p::", "lit:false"}},
      {CodeLanguage::yaml, "  - DOMAIN,a.com#x,DIRECT", {"p:-", "str:DOMAIN,a.com#x,DIRECT"}},
      {CodeLanguage::yaml, "list: [a, 1]", {"key:list", "p::", "p:[", "str:a", "p:,", "num:1", "p:]"}},
      {CodeLanguage::yaml, "base: &b *ref", {"key:base", "p::", "anchor:&b", "anchor:*ref"}},
      {CodeLanguage::yaml, "# all comment: yes", {"com:# all comment: yes"}},
      {CodeLanguage::javaScript, "const x = 'a' + 2; // note", {"kw:const", "p:=", "str:'a'", "p:+", "num:2", "p:;", "com:// note"}},
      {CodeLanguage::javaScript, "if (a === null) return \"q\\\"\"", {"kw:if", "p:(", "p:=", "p:=", "p:=", "lit:null", "p:)", "kw:return", "str:\"q\\\"\""}},
      {CodeLanguage::json, "{\"k\": -1.5, \"s\": \"v\", \"t\": true}", {"p:{", "key:\"k\"", "p::", "num:-1.5", "p:,", "key:\"s\"", "p::", "str:\"v\"", "p:,", "key:\"t\"", "p::", "lit:true", "p:}"}},
      {CodeLanguage::plain, "key: 'value' // 1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lineTokens(c.language, QString::fromUtf8(c.line)), c.tokens) << c.line;
}

TEST_F(CodeAreaTest, StatesCarryOverLinesAndFollowEdits) {
  auto document = ov::editorDocument(QStringLiteral("a /* one\ntwo */ b\nlet s = `x\ny` + 1"));
  CodeHighlighter script(document, CodeLanguage::javaScript);
  auto texts = document->lines(1, 4);
  auto tokens = script.tokens(1, 4, texts);
  ASSERT_EQ(tokens.size(), 3);
  EXPECT_EQ(named(texts[0], tokens[0]), (QStringList{"com:two */"}));
  EXPECT_EQ(named(texts[2], tokens[2]), (QStringList{"str:y`", "p:+", "num:1"}));
  // Closing the comment on the first line makes the second plain code.
  document->replace(8, 8, QStringLiteral(" */"));
  texts = document->lines(1, 2);
  EXPECT_EQ(named(texts[0], script.tokens(1, 2, texts)[0]), (QStringList{"p:*", "p:/"}));

  auto yaml = ov::editorDocument(QStringLiteral("script: |\n  code: 1\n\n  # not a comment\nmode: rule"));
  CodeHighlighter block(yaml, CodeLanguage::yaml);
  texts = yaml->lines(0, 5);
  tokens = block.tokens(3, 5, texts.mid(3));
  EXPECT_EQ(named(texts[3], tokens[0]), (QStringList{"str:# not a comment"}));
  EXPECT_EQ(named(texts[4], tokens[1]), (QStringList{"key:mode", "p::", "str:rule"}));
}

// The states past an edit are kept only as far as the edit leaves them as they were: the last
// line is read each time after edits at the top that change, keep or restore its state.
TEST_F(CodeAreaTest, StatesPastAnEditHoldOnlyWhereTheyEndAsBefore) {
  QString text;
  for (int i = 0; i < 3000; ++i) text += QStringLiteral("f(%1);\n").arg(i);
  text += QStringLiteral("s = 1");
  auto document = ov::editorDocument(text);
  CodeHighlighter script(document, CodeLanguage::javaScript);
  auto last = [&] {
    const qsizetype n = document->lineCount() - 1;
    const QList<QString> texts = document->lines(n, n + 1);
    return named(texts[0], script.tokens(n, n + 1, texts)[0]);
  };
  const QStringList code{"p:=", "num:1"};  // "s" is a plain name
  const QStringList comment{"com:s = 1"};
  struct Step {
    const char* name;
    qsizetype at, removed;
    const char* inserted;
    QStringList expected;
  };
  const Step steps[] = {
      {"typing that changes no state", 0, 0, "x", code},
      {"a comment opened on the first line", 0, 0, "/*", comment},
      {"lines added inside the comment", 10, 0, "\n\n", comment},
      {"the comment closed again", 0, 2, "", code},
      {"a string opened over lines", 20, 0, "`", {"str:s = 1"}},
      {"and closed on the next line", 30, 0, "`", code},
  };
  EXPECT_EQ(last(), code);
  for (const Step& step : steps) {
    document->replace(step.at, step.at + step.removed, QString::fromLatin1(step.inserted));
    EXPECT_EQ(last(), step.expected) << step.name;
  }
}

}  // namespace
}  // namespace tavik

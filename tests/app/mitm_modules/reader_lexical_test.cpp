/*
 * Checks the text helpers of the module reader one by one, with literal inputs and results. Some
 * split a line into words, rule fields or parameters; others quote text, normalise addresses and
 * ports, or derive names and reject policies. Several of them return an empty optional for
 * malformed input, which the cases keep distinct from an empty but valid result.
 */
#include "app/models/mitm_modules/reader_lexical.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

namespace ov::mitm_reading {
namespace {

// Token texts, or {"<none>"} when the line leaves a quote open.
QStringList tokenTexts(const char* line) {
  const auto t = tokens(QString::fromUtf8(line));
  // The marker keeps a failed split apart from an empty line, which succeeds and gives an empty
  // list.
  if (!t) return {"<none>"};
  QStringList out;
  for (const LexToken& token : *t) out.append(token.text);
  return out;
}

TEST(MitmReaderLexical, TokensQuoteRunsAndOpenQuotes) {
  // A quote that follows an equals sign joins the text before it: name="a b" is one token, name=a
  // b, without the quote marks. Inside single quotes a backslash is plain text, so the quote after
  // it closes the token.
  const struct {
    const char* line;
    QStringList expected;
  } cases[] = {
      {"a \"b c\"\td", {"a", "b c", "d"}},
      {"  lead   trail  ", {"lead", "trail"}},
      {"it's fine", {"it's", "fine"}},                     // a single quote inside a word is a character
      {"name=\"a b\" x='c d' 'e f'", {"name=a b", "x=c d", "e f"}},
      {"\"say \\\"hi\\\"\" \"a\\b\"", {"say \"hi\"", "a\\b"}},  // only backslash-quote is an escape
      {"'no \\' escape'", {"no \\", "escape'"}},             // nothing escapes inside single quotes
      {"a 'open", {"<none>"}},
      {"\"open", {"<none>"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenTexts(c.line), c.expected) << c.line;
}

TEST(MitmReaderLexical, TokensRecordWhereTheRestOfTheLineStarts) {
  const QString line = QStringLiteral("^a 302\t\"x y\" rest of it");
  const auto t = tokens(line);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 6);
  // A token's end lies behind its closing quote. Index 2 is "x y", so the text from there on is
  // the untouched remainder, which can be taken whole without joining tokens again.
  EXPECT_EQ(line.mid((*t)[2].end).trimmed(), QStringLiteral("rest of it"));
  EXPECT_EQ((*t)[5].end, line.size());
}

TEST(MitmReaderLexical, RuleFieldsSplitOutsideQuotesAndNestedParentheses) {
  // Unlike tokens, the split keeps the quotes on a field. Nesting matters for AND, OR and NOT,
  // where "((DOMAIN,a),(DST-PORT,443))" stays one field; elsewhere "(a,b)" is cut at its comma.
  // Empty fields are kept, so "a,," gives three parts and an empty line gives one.
  const struct {
    const char* line;
    QStringList expected;
  } cases[] = {
      {"DOMAIN, a ,REJECT", {"DOMAIN", "a", "REJECT"}},
      {"DOMAIN,\"a,b\",x", {"DOMAIN", "\"a,b\"", "x"}},
      {"DOMAIN,'a,b'", {"DOMAIN", "'a", "b'"}},  // single quotes have no meaning
      {"AND,((DOMAIN,a),(DST-PORT,443)),REJECT", {"AND", "((DOMAIN,a),(DST-PORT,443))", "REJECT"}},
      {" or ,((DOMAIN,a),(DOMAIN,b))", {"or", "((DOMAIN,a),(DOMAIN,b))"}},
      {"DOMAIN,(a,b)", {"DOMAIN", "(a", "b)"}},  // parentheses count only in logic rules
      {"", {""}},
      {"a,,", {"a", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(ruleParts(QString::fromUtf8(c.line)), c.expected) << c.line;

  // The outer pair is removed, then one pair from each operand. Commas deeper inside do not split,
  // so the NOT operand keeps its own parentheses and can be taken apart in a second step.
  EXPECT_EQ(operands("((DOMAIN,a),(NOT,((DST-PORT,1))))"),
            std::optional<QStringList>({"DOMAIN,a", "NOT,((DST-PORT,1))"}));
  // Refused are a single level of parentheses, an operand without its own pair, an empty list and
  // text with no parentheses.
  for (const char* bad : {"(DOMAIN,a)", "((DOMAIN,a),DOMAIN,b)", "()", "x"})
    EXPECT_EQ(operands(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(MitmReaderLexical, QuotingAndUnquoting) {
  // unquote removes a matching outer pair, while field prepares text for one place in a written
  // line. field adds quotes when the text is empty or holds ASCII white space or a double quote,
  // and escapes that double quote. A carriage return and a line feed each become one space, hence
  // the two spaces in "line  break", so a value cannot break its line.
  const struct {
    const char* text;
    const char* unquoted;
    const char* field;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"\"a b\"", "a b", "\"\\\"a b\\\"\""},
      {"'x'", "x", "'x'"},
      {"\"", "\"", "\"\\\"\""},  // a lone quote is no pair
      {"\"\"", "", "\"\\\"\\\"\""},
      {"'mixed\"", "'mixed\"", "\"'mixed\\\"\""},
      {"", "", "\"\""},
      {"a\\b", "a\\b", "a\\b"},  // backslashes are never doubled
      {"line\r\nbreak", "line\r\nbreak", "\"line  break\""},
      {"tab\vfeed", "tab\vfeed", "\"tab\vfeed\""},
      {"no\u00a0break", "no\u00a0break", "no\u00a0break"},  // only ASCII white space needs quotes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unquote(QString::fromUtf8(c.text)), QString::fromUtf8(c.unquoted)) << c.text;
    EXPECT_EQ(field(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;
  }
  // quoted adds the outer quotes even when the text has no white space.
  EXPECT_EQ(quoted("a\"b"), "\"a\\\"b\"");
}

TEST(MitmReaderLexical, AddressesAndPorts) {
  // A bare address gets the full length of its family, 32 or 128. A longer length, a zone such as
  // %eth0 or a host name gives no result.
  const struct {
    const char* text;
    std::optional<QString> expected;
  } addresses[] = {
      {"10.0.0.1", "10.0.0.1/32"},    {"10.0.0.0/8", "10.0.0.0/8"},   {"2001:db8::", "2001:db8::/128"},
      {"2001:db8::/129", std::nullopt}, {"10.0.0.0/33", std::nullopt}, {"fe80::1%eth0", std::nullopt},
      {"10.0.0.0/x", std::nullopt},   {"host.test", std::nullopt},    {"", std::nullopt},
  };
  for (const auto& c : addresses) EXPECT_EQ(cidr(QString::fromUtf8(c.text)), c.expected) << c.text;

  // Comparisons become inclusive ranges within 0 to 65535: >10 starts at 11, and <1 leaves only
  // 0-0. Nothing lies below 0 or above 65535, so those have no range. A plain number is no
  // comparison.
  const struct {
    const char* text;
    std::optional<QString> range;
  } comparisons[] = {
      {">=8000", "8000-65535"}, {"=> 10", "10-65535"}, {">10", "11-65535"}, {"<=5", "0-5"},
      {"=<5", "0-5"},           {"<1", "0-0"},         {"<0", std::nullopt}, {">65535", std::nullopt},
      {">70000", std::nullopt}, {"80", std::nullopt},
  };
  for (const auto& c : comparisons) EXPECT_EQ(portRange(QString::fromUtf8(c.text)), c.range) << c.text;

  // Ports are separated by slashes and a range may run downwards, but an empty piece or an end
  // above 65535 refuses the whole text.
  for (const char* good : {"80", "80/443/8000-9000", "65535", "9000-8000"}) EXPECT_TRUE(validPorts(good)) << good;
  for (const char* bad : {"70000", "80/", "-1", "80,443", "", "1-65536"}) EXPECT_FALSE(validPorts(bad)) << bad;
}

TEST(MitmReaderLexical, ParameterListsAndArgumentPieces) {
  // Commas inside quotes, brackets, parentheses or braces do not separate parameters. Names are
  // lower-cased, so Q becomes q, a later duplicate wins, so type ends as event, and "bad" is
  // dropped for lack of an equals sign.
  const auto params = scriptParams(R"~(type=cron, cronexp="0 8 * * *",argument=[{a},{b}],x=f(1,2),y={"k":1,"j":2},Q="say \"hi\"",bad,type=event)~");
  ASSERT_TRUE(params);
  const OrderedMap<QString, QString> expected{{"type", "event"},
                                              {"cronexp", "0 8 * * *"},
                                              {"argument", "[{a},{b}]"},
                                              {"x", "f(1,2)"},
                                              {"y", R"~({"k":1,"j":2})~"},
                                              {"q", "say \"hi\""}};
  EXPECT_EQ(*params, expected);
  // An open quote fails, whereas empty text is valid and has no parameters.
  EXPECT_EQ(scriptParams("a=\"open"), std::nullopt);
  EXPECT_EQ(scriptParams(""), (OrderedMap<QString, QString>{}));

  // Pieces keep their quotes, and blank ones are dropped.
  EXPECT_EQ(splitArguments(R"~(a, "b,c", , d)~"), (QStringList{"a", "\"b,c\"", "d"}));
  EXPECT_EQ(splitArguments(" , "), QStringList{});
}

TEST(MitmReaderLexical, NamesDigestsAndRejectPolicies) {
  // The literal pins the digest: a different derivation would rename the providers of modules
  // already in use.
  EXPECT_EQ(ruleSetName("ruleset:x"), "mitm-e985712d3932");
  EXPECT_EQ(sha256Hex("abc", 16), "ba7816bf8f01cfea");

  // The query is cut off before the last segment is taken; an address ending in a slash has no
  // segment.
  EXPECT_EQ(lastPathSegment("https://x.test/a/b.js?q=1"), "b.js");
  EXPECT_EQ(lastPathSegment("https://x.test/"), "");

  // A star becomes any run of characters and a question mark exactly one. Both exclude line ends,
  // so a match cannot run into the next header. The dot is escaped.
  EXPECT_EQ(userAgentHead("My.App*?"), R"~(\r\nUser-Agent: My\.App[^\r\n]*[^\r\n]\r\n)~");

  // One policy has two spellings, one for URL rewrites and one for rule targets. A rule has no
  // form for an image answer, so reject-tinygif is plain REJECT there.
  const struct {
    const char* policy;
    const char* rewrite;
    const char* target;
  } rejects[] = {{"reject-tinygif", "reject-img", "REJECT"}, {"Reject-Drop", "reject", "REJECT-DROP"},
                 {"REJECT-VIDEO", "reject-200", "REJECT"},  {"reject-dict", "reject-dict", "REJECT"}};
  for (const auto& c : rejects) {
    const RejectPolicy* p = rejectPolicy(QString::fromUtf8(c.policy));
    // The entry is dereferenced below, so an unknown policy must end the test here.
    ASSERT_NE(p, nullptr) << c.policy;
    EXPECT_EQ(QStringView(p->rewrite), QString::fromUtf8(c.rewrite));
    EXPECT_EQ(QStringView(p->target), QString::fromUtf8(c.target));
  }
  EXPECT_EQ(rejectPolicy("DIRECT"), nullptr);
}

}  // namespace
}  // namespace ov::mitm_reading

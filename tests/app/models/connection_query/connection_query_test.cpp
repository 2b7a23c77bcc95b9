/*
 * Checks the connection search language from both ends: typed text to conditions and free words,
 * and a connection record to a match or no match. Parsing is pinned by tables first. The printing
 * tests then lean on it, since they judge a printed query by parsing it again and comparing the
 * result with the query they began with. The matcher tests feed query texts straight to
 * trackerInfoQueryMatcher and apply the result to records built by conn(). The last test swaps the
 * current model messages, which are shared state, and has to put the defaults back before it ends.
 */
#include "app/models/connection_query.h"

#include <gtest/gtest.h>

#include <random>

#include "app/common/string.h"
#include "tests/app/models/qt_printers.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using Match = ConditionMatch;
using F = ConnectionField;

// Builds the expected condition of a table row. The defaults describe a plain token, so host:foo
// needs no flags, while -app:=chrome.exe needs true and Match::equals. fromUtf16 without a length
// stops at the first NUL, so a value with a NUL inside can't be given this way.
ConnectionCondition cond(F field, const char16_t* value, bool excludes = false, Match match = Match::contains) {
  return ConnectionCondition(field, QString::fromUtf16(value), excludes, match);
}

// Field names count only at the start of a word, in lower case and with at most one leading dash.
// Anything else stays free text as typed: xhost:foo, HOST:foo and --host:x all end up in rest. A
// field with nothing after it (host:) is free text too, but an empty quoted value (host:"") is
// consumed and leaves nothing behind.
TEST(ConnectionQueryParse, Table) {
  struct Case {
    const char16_t* text;
    QList<ConnectionCondition> conditions;
    // Free words left once the conditions are taken out, joined by single spaces whatever
    // separated them in the text.
    const char16_t* rest;
  };
  const Case cases[] = {
      {u"host:foo bar", {cond(F::host, u"foo")}, u"bar"},
      {u"-app:=chrome.exe", {cond(F::app, u"chrome.exe", true, Match::equals)}, u""},
      {u"rule:\"Proxy Group\" x", {cond(F::rule, u"Proxy Group")}, u"x"},
      {u"rule:\"Proxy Group x", {cond(F::rule, u"Proxy Group x")}, u""},
      {u"host:", {}, u"host:"},
      {u"host:\"\"", {}, u""},
      {u"xhost:foo", {}, u"xhost:foo"},
      {u"HOST:foo", {}, u"HOST:foo"},
      {u"host:a  host:b   c", {cond(F::host, u"a"), cond(F::host, u"b")}, u"c"},
      {u"host", {}, u"host"},
      {u"host:=", {}, u"host:="},
      {u"host:==x", {}, u"host:==x"},
      {u"host: foo", {}, u"host: foo"},
      {u"--host:x", {}, u"--host:x"},
      {u"a-host:x", {}, u"a-host:x"},
      {u"host::x", {cond(F::host, u":x")}, u""},
      {u"exit:ab\"c d", {cond(F::exit, u"ab\"c")}, u"d"},
      {u"host:\"a\"rule:x", {cond(F::host, u"a")}, u"rule:x"},
      {u"host:\"  padded  \"", {cond(F::host, u"padded")}, u""},
      {u"host:\"   \" tail", {}, u"tail"},
      {u"net:udp\tip:=10.0.0.1\nfree  text ", {cond(F::net, u"udp"), cond(F::ip, u"10.0.0.1", false, Match::equals)},
       u"free text"},
      {u"-exit:\"A B\" -rule:=\"C\"", {cond(F::exit, u"A B", true), cond(F::rule, u"C", true, Match::equals)}, u""},
      {u"app:a\u00a0b", {cond(F::app, u"a")}, u"b"},                 // no-break space splits
      {u"app:a\u0085b", {cond(F::app, u"a\u0085b")}, u""},           // NEL does not
      {u"\u3000host:x\u3000y", {cond(F::host, u"x")}, u"y"},
      {u"  lone   words  ", {}, u"lone words"},
      {u"", {}, u""},
      {u"ip:\"1.1 host:x", {cond(F::ip, u"1.1 host:x")}, u""},  // an open quote swallows the rest
  };
  for (const auto& c : cases) {
    const ConnectionQuery q = ConnectionQuery::parse(QString::fromUtf16(c.text));
    EXPECT_EQ(q.conditions, c.conditions) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(q.text, QString::fromUtf16(c.rest)) << QString::fromUtf16(c.text).toStdString();
    // isEmpty() looks at the conditions alone. The row xhost:foo keeps free text and must still
    // report empty, so the call can't be used to tell whether a query has anything to search for.
    EXPECT_EQ(q.isEmpty(), c.conditions.isEmpty());
  }
}

// A value is quoted when it holds whitespace or begins with "=", because a bare host:=x would read
// back as an equality test for x. A value that itself begins with a double quote can't rely on
// quoting, so U+0085 goes in front: the reader then sees no opening quote, and trimming the value
// removes the extra character.
TEST(ConnectionQueryText, TokensReadBackAsTheSameCondition) {
  const QList<std::pair<ConnectionCondition, const char16_t*>> cases = {
      {cond(F::host, u"foo"), u"host:foo"},
      {cond(F::app, u"chrome.exe", true, Match::equals), u"-app:=chrome.exe"},
      {cond(F::rule, u"Proxy Group"), u"rule:\"Proxy Group\""},
      {cond(F::exit, u"A\tB", true), u"-exit:\"A\tB\""},
      {cond(F::ip, u"10.0.0.1", false, Match::equals), u"ip:=10.0.0.1"},
      {cond(F::host, u"=x"), u"host:\"=x\""},
      {cond(F::host, u"=x", false, Match::equals), u"host:=\"=x\""},
      {cond(F::app, u"\"a\"b"), u"app:\u0085\"a\"b"},
      {cond(F::app, u"=a\"b", true), u"-app:\u0085=a\"b"},
      {cond(F::net, u"a\"b"), u"net:a\"b"},
      {cond(F::net, u"a\u0085b"), u"net:a\u0085b"},
  };
  for (const auto& [c, text] : cases) {
    EXPECT_EQ(c.toText(), QString::fromUtf16(text));
    // The free function and the member must print the same text.
    EXPECT_EQ(textOf(c), QString::fromUtf16(text));
    const ConnectionQuery back = ConnectionQuery::parse(c.toText());
    // Has to stop the test here, since conditions[0] below would index an empty list.
    ASSERT_EQ(back.conditions.size(), 1) << c.toText().toStdString();
    EXPECT_EQ(back.conditions[0], c);
    // The needle is the lower-cased value, so Proxy Group is searched as proxy group while value
    // keeps its capitals for printing.
    EXPECT_EQ(back.conditions[0].needle, c.value.toLower());
  }
}

// Random queries made of conditions and free words print and parse back to the same query.
TEST(ConnectionQueryText, GeneratedQueriesRoundTrip) {
  // A fixed seed lets a failing round be repeated with the same build.
  std::mt19937 rng(20261215);
  // Holds characters that force quoting, among them the no-break space, tab and ordinary space,
  // but no double quote. Values with quotes are covered by the tables and by the exhaustive test.
  const QString valueChars = QStringLiteral("abcXYZ019.-_:/*()é中") + QChar(0x00a0) + QStringLiteral("  \t");
  // There is no colon here, so a generated word can't turn into a condition when it is read back.
  // It may still begin with a dash, an equals sign or a quote.
  const QString wordChars = QStringLiteral("abcdefgh-_.=\"é中");
  auto pick = [&](const QString& from) { return from[qsizetype(rng() % from.size())]; };
  const auto fields = enumValues<ConnectionField>();
  for (int round = 0; round < 500; ++round) {
    ConnectionQuery q;
    const int n = int(rng() % 5);
    for (int i = 0; i < n; ++i) {
      QString value;
      const int len = 1 + int(rng() % 8);
      for (int k = 0; k < len; ++k) value += pick(valueChars);
      // The parser trims values, so an untrimmed one could never compare equal after the round
      // trip. A draw of nothing but whitespace becomes empty here, and as an empty value yields no
      // condition, "v" takes its place.
      value = trimWhitespace(value);
      if (value.isEmpty()) value = QStringLiteral("v");
      q.conditions.append(ConnectionCondition(fields[rng() % fields.size()], value, rng() % 2,
                                              rng() % 2 ? Match::equals : Match::contains));
    }
    QStringList words;
    for (int w = int(rng() % 4); w > 0; --w) {
      QString word;
      for (int k = 1 + int(rng() % 6); k > 0; --k) word += pick(wordChars);
      words.append(word);
    }
    // Words have at least one character, so the join gives no double spaces. That is the form the
    // parser leaves free text in, which the comparison below depends on.
    q.text = words.join(u' ');
    const QString printed = q.toQueryText();
    EXPECT_EQ(ConnectionQuery::parse(printed), q) << printed.toStdString();
  }
}

// Print then parse gives back the parsed query, for texts whose query the plain token form got
// wrong: a word glued after a closing quote, values that begin with "=" or (after a U+0085,
// which values are trimmed of but words are not split at) with a double quote.
TEST(ConnectionQueryText, TrickyQueriesReadBack) {
  struct Case {
    const char16_t* text;
    const char16_t* printed;
  };
  // In the first row the query is host=a plus the free word rule:x. Printed as host:a rule:x it
  // would read back as two conditions. The empty token host:"" adds no condition, and the word
  // glued to its closing quote stays free text. In the second row the value a b needs quotes
  // anyway, so the word can be glued to those and no empty token is needed.
  const Case cases[] = {
      {u"host:\"a\"rule:x", u"host:a host:\"\"rule:x"},
      {u"host:\"a b\"rule:x", u"host:\"a b\"rule:x"},
      {u"host:\"\"-app:=y z", u"host:\"\"-app:=y z"},
      {u"ip:\"1\"host:\"x y\"", u"ip:1 host:\"\"host:\"x y\""},  // the glued word holds an open quote
      {u"host:\"a\"host:\"\" b", u"host:a host:\"\"host:\"\" b"},
      {u"host:\"=x\"", u"host:\"=x\""},
      {u"rule:=\"=x y\"", u"rule:=\"=x y\""},
      {u"host:\u0085\"b", u"host:\u0085\"b"},
      {u"host:\u0085=b", u"host:\"=b\""},
      {u"-exit:=\u0085\u0085\"a\"b\u0085", u"-exit:=\u0085\"a\"b"},
      {u"app:a\u0085\"b", u"app:a\u0085\"b"},
      {u"net:ab\"c", u"net:ab\"c"},
      {u"x \u0085 y", u"x \u0085 y"},
      {u"host:\"a\"\"b\"", u"host:a \"b\""},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    const ConnectionQuery q = ConnectionQuery::parse(text);
    const QString printed = q.toQueryText();
    // The exact text is pinned as well as the round trip, because several texts can mean the same
    // query: host:<U+0085>=b is printed as host:"=b".
    EXPECT_EQ(printed, QString::fromUtf16(c.printed)) << text.toStdString();
    EXPECT_EQ(ConnectionQuery::parse(printed), q) << text.toStdString() << " -> " << printed.toStdString();
  }
}

// Every text of up to five pieces from the characters that matter to the token reader.
TEST(ConnectionQueryText, AllShortTextsReadBack) {
  const QList<QString> pieces = {u"host:"_qs, u"-"_qs, u"="_qs, u"\""_qs, u" "_qs, QString(QChar(0x85)), u"a"_qs,
                                 u"ip:"_qs};
  // Works as an odometer: each entry is an index into pieces, and the list as a whole is a base-8
  // number with length digits.
  QList<qsizetype> digits;
  qint64 checked = 0;
  for (int length = 0; length <= 5; ++length) {
    // fill() also resizes the list. At length 0 it is empty, so the loop below checks the empty
    // text once and leaves with k at -1.
    digits.fill(0, length);
    while (true) {
      QString text;
      for (const qsizetype d : digits) text += pieces[d];
      const ConnectionQuery q = ConnectionQuery::parse(text);
      const QString printed = q.toQueryText();
      // ASSERT ends the test at the first bad text, since one mistake in the printer could
      // otherwise report thousands.
      ASSERT_EQ(ConnectionQuery::parse(printed), q) << text.toStdString() << " -> " << printed.toStdString();
      ++checked;
      // Adds one with carry from the right. For length 2, [0,7] overflows its last digit, resets
      // it and becomes [1,0]. From [7,7] both digits reset, k falls to -1 and this length is done.
      int k = length - 1;
      while (k >= 0 && ++digits[k] == pieces.size()) digits[k--] = 0;
      if (k < 0) break;
    }
  }
  // Guards the enumeration itself: 1 + 8 + 64 + 512 + 4096 + 32768. Adding a piece or a length
  // changes the total, for example to 66430 with nine pieces.
  EXPECT_EQ(checked, 37449);  // 8^0 + ... + 8^5
}

// Any text parses; what comes out is well formed.
TEST(ConnectionQueryParse, ArbitraryTextNeverFails) {
  std::mt19937 rng(7);
  // Field names come without their colon, so conditions arise only where the pieces happen to line
  // up. The odd ones are a byte order mark, a lone surrogate and a NUL, which QString carries as
  // ordinary characters.
  const QList<QString> pieces = {u"host"_qs, u"app"_qs, u"exit"_qs, u"rule"_qs, u"net"_qs, u"ip"_qs, u":"_qs,
                                 u"="_qs,    u"-"_qs,   u"\""_qs,   u" "_qs,    u"\t"_qs,  u"\n"_qs, u"x"_qs,
                                 u"中"_qs,   QString(QChar(0xfeff)), QString(QChar(0x85)), QString(QChar(0xd800)),
                                 QString(QChar(0)),     u"HOST"_qs};
  for (int round = 0; round < 5000; ++round) {
    QString text;
    for (int k = int(rng() % 24); k > 0; --k) text += pieces[qsizetype(rng() % pieces.size())];
    const ConnectionQuery q = ConnectionQuery::parse(text);
    for (const auto& c : q.conditions) {
      EXPECT_FALSE(c.value.isEmpty()) << text.toStdString();
      EXPECT_EQ(c.value, trimWhitespace(c.value)) << text.toStdString();
      EXPECT_EQ(c.needle, c.value.toLower());
    }
    EXPECT_EQ(q.text, trimWhitespace(q.text));
    EXPECT_FALSE(q.text.contains(u"  "_qs));
    // Tabs and newlines between words must have become plain spaces. U+0085 may remain inside the
    // text, as words aren't split at it, but not at the ends, where the trim check above would
    // catch it.
    for (const QChar ch : q.text) EXPECT_TRUE(ch == u' ' || !isPatternWhitespace(ch.unicode())) << text.toStdString();
    const QString printed = q.toQueryText();
    EXPECT_EQ(ConnectionQuery::parse(printed), q) << text.toStdString() << " -> " << printed.toStdString();
  }
}

// Only the host, process and two addresses are set. Rule and chain stay as testing::connection
// gives them, which the rows searching for match and proxy rely on.
TrackerInfo conn(const char16_t* host, const char16_t* process, const char16_t* dst = u"203.0.113.5",
                 const char16_t* src = u"192.168.1.2") {
  TrackerInfo c = testing::connection(u"c"_qs);
  c.metadata.host = QString::fromUtf16(host);
  c.metadata.process = QString::fromUtf16(process);
  c.metadata.destinationIP = QString::fromUtf16(dst);
  c.metadata.sourceIP = QString::fromUtf16(src);
  return c;
}

TEST(TrackerInfoQueryMatcher, Semantics) {
  struct Case {
    const char16_t* query;
    TrackerInfo connection;
    bool matches;
  };
  const Case cases[] = {
      {u"-app:=chrome.exe", conn(u"a.com", u"Chrome.exe"), false},  // equality ignores case
      {u"-app:=chrome.exe", conn(u"a.com", u"chrome"), true},
      {u"host:a.com host:b.com", conn(u"b.com", u"x"), true},  // same field: either
      {u"host:a.com host:b.com", conn(u"c.com", u"x"), false},
      {u"host:a.com app:curl", conn(u"a.com", u"wget"), false},  // different fields: both
      {u"host:a.com app:curl", conn(u"a.com", u"curl"), true},
      {u"ip:=203.0.113.5", conn(u"", u""), true},
      {u"ip:=192.168.1.2", conn(u"", u""), true},
      {u"ip:=203.0.113", conn(u"", u""), false},
      {u"ip:203.0.113", conn(u"", u""), true},
      {u"curl a.com", conn(u"a.com", u"curl"), true},
      {u"curl a.com", conn(u"a.com", u"wget"), false},
      {u"CURL host:A.COM", conn(u"a.com", u"curl"), true},
      {u"wget host:a.com", conn(u"a.com", u"curl"), false},  // free text and condition both needed
      {u"host:b.com curl", conn(u"a.com", u"curl"), false},
      {u"-host:a.com host:a.com", conn(u"a.com", u"curl"), false},  // an exclusion overrides
      {u"match", conn(u"a.com", u"curl"), true},  // the rule is searched
      {u"proxy", conn(u"a.com", u"curl"), true},  // and the chain
      {u"rule:match", conn(u"a.com", u"curl"), true},
      {u"host:\"a.com\ncurl\"", conn(u"a.com", u"curl"), false},  // host and title only
  };
  for (const auto& c : cases) {
    const auto matcher = trackerInfoQueryMatcher(QString::fromUtf16(c.query));
    // Dereferencing an empty optional is undefined, so a row without a matcher must stop here.
    ASSERT_TRUE(matcher.has_value()) << QString::fromUtf16(c.query).toStdString();
    EXPECT_EQ((*matcher)(c.connection), c.matches) << QString::fromUtf16(c.query).toStdString();
  }
  // A query with neither conditions nor free words gives no matcher at all, so callers have to
  // handle nullopt. host:"" belongs here because it parses to nothing.
  EXPECT_FALSE(trackerInfoQueryMatcher(QString()).has_value());
  EXPECT_FALSE(trackerInfoQueryMatcher(u" \t\n "_qs).has_value());
  EXPECT_FALSE(trackerInfoQueryMatcher(u"host:\"\""_qs).has_value());
}

// With an empty rule the searched text depends on the chain: GLOBAL alone reads as global mode,
// and adding a second entry changes it to a text containing no rule. The equality query shows that
// the whole text is global mode, apart from case.
TEST(TrackerInfoQueryMatcher, EmptyRuleIsSearchedAsItsShownText) {
  TrackerInfo c = conn(u"a.com", u"curl");
  c.rule.clear();
  c.chains = {u"GLOBAL"_qs};
  EXPECT_TRUE((*trackerInfoQueryMatcher(u"global mode"_qs))(c));
  EXPECT_TRUE((*trackerInfoQueryMatcher(u"rule:=\"global mode\""_qs))(c));
  c.chains = {u"GLOBAL"_qs, u"node"_qs};
  EXPECT_TRUE((*trackerInfoQueryMatcher(u"rule:\"no rule\""_qs))(c));
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

// The remembered search texts follow the record: a changed copy, a changed locale, and many
// records coming and going.
TEST(TrackerInfoQueryMatcher, RememberedTextsNeverGoStale) {
  const auto matcher = *trackerInfoQueryMatcher(u"host:alpha beta"_qs);
  TrackerInfo a = conn(u"alpha.example", u"beta");
  EXPECT_TRUE(matcher(a));
  TrackerInfo b = a;  // shares every text with a
  EXPECT_TRUE(matcher(b));
  b.metadata.host = u"gamma.example"_qs;
  EXPECT_FALSE(matcher(b));
  EXPECT_TRUE(matcher(a));
  b = a;
  // Indexing a non-const QString detaches it first, so a keeps beta while b now holds xeta, and
  // the free word beta is no longer found in b.
  b.metadata.process[0] = u'x';  // changed in place: the text detaches from a's
  EXPECT_FALSE(matcher(b));
  // b starts again from a before each change, so each check below depends on one difference only.
  b = a;
  b.chains.append(u"extra"_qs);
  EXPECT_TRUE(matcher(b));
  EXPECT_FALSE((*trackerInfoQueryMatcher(u"exit:extra"_qs))(a));
  EXPECT_TRUE((*trackerInfoQueryMatcher(u"exit:extra"_qs))(b));

  TrackerInfo global = a;
  global.rule.clear();
  global.chains = {u"GLOBAL"_qs};
  // Built before the messages change and used across both switches, so the rule's shown text has
  // to be looked up when a record is matched, not when the matcher is made.
  const auto byRule = *trackerInfoQueryMatcher(u"rule:=\"mode global\""_qs);
  EXPECT_FALSE(byRule(global));
  ModelMessages french;
  french.connectionRuleGlobal = u"Mode global"_qs;
  setCurrentModelMessages(french);
  EXPECT_TRUE(byRule(global));
  EXPECT_TRUE((*trackerInfoQueryMatcher(u"mode global"_qs))(global));
  // Later tests expect the default messages. Only EXPECT checks stand between the switch and this
  // line, so a failed one still lets it run.
  setCurrentModelMessages(ModelMessages{});
  EXPECT_FALSE(byRule(global));

  // Thousands of short-lived records pass through the cache; each is matched on its own texts.
  for (int i = 0; i < 5000; ++i) {
    // The record dies at the end of each round, so a later one may reuse its memory. A remembered
    // text wrongly carried over would show as a wrong answer, since odd rounds hold alpha and must
    // match while even ones hold omega and must not.
    TrackerInfo c = conn(u"x", u"y");
    c.id = QStringLiteral("id-%1").arg(i);
    c.metadata.host = (i % 2) ? QStringLiteral("alpha-%1").arg(i) : QStringLiteral("omega-%1").arg(i);
    c.metadata.process = u"beta"_qs;
    EXPECT_EQ(matcher(c), i % 2 == 1) << i;
  }
}

}  // namespace
}  // namespace ov

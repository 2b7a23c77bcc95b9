// Finding and replacing: the counter, the options, stepping with wrap, replacing with captures,
// replace all as one undo step, and matches found again after an edit.

#include "code_area_fixture.h"

#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/code_area/find_controller.h"
#include "app/common/ui/editor/editor_documents.h"

namespace tavik {
namespace {

using testing::CodeAreaTest;

// The text has matches at 0, 2 and 4. Stepping wraps both ways: three steps forward from 1/3 come
// back to 1/3, and one step back from there gives 3/3.
TEST_F(CodeAreaTest, TheCounterReadsTheCurrentMatchOrNone) {
  auto document = ov::editorDocument(QStringLiteral("a a a"));
  FindController find(document);
  // Without a query the counter is empty. "None" is kept for a query that was searched and found
  // nothing.
  EXPECT_EQ(find.counterText(), "");
  find.setQuery(QStringLiteral("a"));
  EXPECT_EQ(find.counterText(), "1/3");
  find.next();
  EXPECT_EQ(find.counterText(), "2/3");
  // A CodeMatch is a start offset and a length, so the second "a" is {2, 1}.
  EXPECT_EQ(find.current(), (CodeMatch{2, 1}));
  find.next();
  find.next();  // wraps
  EXPECT_EQ(find.counterText(), "1/3");
  find.previous();
  EXPECT_EQ(find.counterText(), "3/3");
  find.seek(1);
  EXPECT_EQ(find.counterText(), "2/3");
  // With no match the index is -1, and both replace calls must report that they did nothing: false
  // for the current match, a count of 0 for all.
  find.setQuery(QStringLiteral("b"));
  EXPECT_EQ(find.counterText(), "None");
  EXPECT_EQ(find.currentIndex(), -1);
  EXPECT_FALSE(find.replaceCurrent());
  EXPECT_EQ(find.replaceAll(), 0);
}

// The cases share one controller, so each sets the query and all three options; otherwise a flag
// from the previous case would carry over. "Whole word" drops the match at 12 because that "port"
// is the tail of "export". The anchored pattern matches the "t" at 8 with length 1, so `$` holds
// at the end of an inner line and the line break stays out of the match.
TEST_F(CodeAreaTest, OptionsChooseTheMatches) {
  struct Case {
    const char* name;
    const char* query;
    bool caseSensitive, wholeWord, regex;
    QList<CodeMatch> matches;
  };
  // "Port port\nexport: 1\nport-2": line 1 starts at 10, line 2 at 20.
  const Case cases[] = {
      {"any case", "port", false, false, false, {{0, 4}, {5, 4}, {12, 4}, {20, 4}}},
      {"match case", "Port", true, false, false, {{0, 4}}},
      {"whole word", "port", false, true, false, {{0, 4}, {5, 4}, {20, 4}}},
      {"regex anchored at a line end", "t\\s*$", false, false, true, {{8, 1}}},
      {"regex", "\\d+", false, false, true, {{18, 1}, {25, 1}}},
      {"regex whole word", "p\\w+", false, true, true, {{0, 4}, {5, 4}, {20, 4}}},
      {"broken regex finds nothing", "(", false, false, true, {}},
      {"special characters as typed", "t-2", false, false, false, {{23, 3}}},
  };
  auto document = ov::editorDocument(QStringLiteral("Port port\nexport: 1\nport-2"));
  FindController find(document);
  for (const Case& c : cases) {
    find.setQuery(QString::fromUtf8(c.query));
    find.setCaseSensitive(c.caseSensitive);
    find.setWholeWord(c.wholeWord);
    find.setRegex(c.regex);
    EXPECT_EQ(find.matches(), c.matches) << c.name;
  }
  // The last case ran as plain text, so no error may linger from the "(" case before it.
  EXPECT_FALSE(find.regexError().has_value());
  find.setRegex(true);
  find.setQuery(QStringLiteral("("));
  EXPECT_TRUE(find.regexError().has_value());
}

TEST_F(CodeAreaTest, ReplacingTheCurrentAndAll) {
  auto document = ov::editorDocument(QStringLiteral("k1: v1\nk2: v2\nk3: v3"));
  FindController find(document);
  find.setRegex(true);
  find.setQuery(QStringLiteral("k(\\d)"));
  // `$1` inserts the captured digit and `$$` a literal dollar sign, so "k2" becomes "key2$".
  find.replacement = QStringLiteral("key$1$$");
  find.next();
  ASSERT_TRUE(find.replaceCurrent());
  EXPECT_EQ(document->text(), "k1: v1\nkey2$: v2\nk3: v3");
  EXPECT_EQ(find.counterText(), "2/2");  // the one after the replaced text
  // "key2$" no longer fits the pattern, since "k" is now followed by "e", so only k1 and k3 are
  // left to replace.
  EXPECT_EQ(find.replaceAll(), 2);
  EXPECT_EQ(document->text(), "key1$: v1\nkey2$: v2\nkey3$: v3");
  // One undo takes back both replacements of replaceAll, while the earlier single replacement
  // stays.
  document->undo();
  EXPECT_EQ(document->text(), "k1: v1\nkey2$: v2\nk3: v3");
}

TEST_F(CodeAreaTest, MatchesFollowEdits) {
  auto document = ov::editorDocument(QStringLiteral("ab ab"));
  FindController find(document);
  int told = 0;
  find.onChanged = [&] { ++told; };
  find.setQuery(QStringLiteral("ab"));
  EXPECT_EQ(find.matches().size(), 2);
  document->replace(5, 5, QStringLiteral(" ab"));
  EXPECT_EQ(find.matches().size(), 3);
  document->replace(0, 2, QString());
  EXPECT_EQ(find.matches(), (QList<CodeMatch>{{1, 2}, {4, 2}}));
  // Setting the query and the two edits must give at least three reports; the lower bound leaves
  // room for more.
  EXPECT_GE(told, 3);
}

// While the panel shows, an edit finds again only in the lines it wrote and moves the matches
// after them: after each splice the matches equal those a fresh search finds.
TEST_F(CodeAreaTest, ShownMatchesFollowEditsAsAFreshSearchFindsThem) {
  struct Splice {
    const char* name;
    qsizetype start, end;
    const char* text;
  };
  // Each splice works on the text the previous ones left, so changing or reordering a row shifts
  // what the later offsets hit. The offset 1000 lies beyond this short text and stands for its
  // end.
  const Splice splices[] = {
      {"a letter typed inside a match", 1, 1, "x"},
      {"the letter taken back", 1, 2, ""},
      {"a match made across the splice", 8, 8, "no"},
      {"a line break inside a match", 13, 13, "\n"},
      {"lines joined", 13, 14, ""},
      {"several lines written", 0, 0, "node\nnode node\n\n"},
      {"a span over lines removed", 3, 20, ""},
      {"the end of the text", 1000, 1000, "\nnode"},
      {"everything removed", 0, 1000, ""},
      {"text again", 0, 0, "a node\nnode"},
  };
  // Each mode gets its own document, because the splices rewrite it. The pattern "no?de" also
  // matches "nde", which the plain query does not.
  for (const bool regex : {false, true}) {
    auto document = ov::editorDocument(QStringLiteral("node a node\nb de nodenode\n\nnode"));
    FindController find(document);
    find.visible = true;
    find.setRegex(regex);
    find.setQuery(regex ? QStringLiteral("no?de") : QStringLiteral("node"));
    ASSERT_FALSE(find.matches().isEmpty());
    for (const Splice& s : splices) {
      document->replace(s.start, s.end, QString::fromUtf8(s.text));
      const QList<CodeMatch> followed = find.matches();
      // Created after the splice, this controller has no earlier matches to move along, so its
      // result is the yardstick.
      FindController fresh(document);
      fresh.setRegex(regex);
      fresh.setQuery(find.query());
      EXPECT_EQ(followed, fresh.matches()) << s.name << (regex ? " (regex)" : "") << "\n" << document->text().toStdString();
      // A current match must exist exactly when there are matches: it goes away when the text is
      // emptied and comes back once text is written again.
      EXPECT_EQ(find.currentIndex() >= 0, !followed.isEmpty()) << s.name;
    }
  }
}

}  // namespace
}  // namespace tavik

// Carets and selections: keys with and without Shift, several carets typing at once, the
// input-method composition, selections following edits made elsewhere.

#include "code_area_fixture.h"

#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/code_area/code_editing.h"
#include "app/common/ui/editor/editor_documents.h"

namespace tavik {
namespace {

using testing::CodeAreaTest;

TEST_F(CodeAreaTest, KeysMoveAndExtendTheSelection) {
  struct Case {
    const char* name;
    // A selection is the fixed end, then the caret. With extend only the second number moves, and
    // it may pass before the first, as in {5, 3} for a word to the left.
    CodeSelection from;
    CodeMove move;
    bool extend;
    CodeSelection to;
  };
  // "ab cd\n  ef\n\U0001F600x": line 1 starts at 6, line 2 at 11.
  const Case cases[] = {
      {"right", {0, 0}, CodeMove::right, false, {1, 1}},
      {"shift right", {0, 0}, CodeMove::right, true, {0, 1}},
      {"left collapses to the start", {1, 4}, CodeMove::left, false, {1, 1}},
      {"right over a surrogate pair", {11, 11}, CodeMove::right, false, {13, 13}},
      {"left over a surrogate pair", {13, 13}, CodeMove::left, false, {11, 11}},
      {"down keeps the column", {4, 4}, CodeMove::down, false, {10, 10}},
      {"down to a shorter line", {4, 4}, CodeMove::down, true, {4, 10}},
      {"up from the first line", {3, 3}, CodeMove::up, false, {0, 0}},
      {"home to the indentation", {10, 10}, CodeMove::lineStart, false, {8, 8}},
      {"home again to the line start", {8, 8}, CodeMove::lineStart, false, {6, 6}},
      {"end", {6, 6}, CodeMove::lineEnd, false, {10, 10}},
      {"word right", {0, 0}, CodeMove::wordRight, false, {2, 2}},
      {"word left", {5, 5}, CodeMove::wordLeft, true, {5, 3}},
      {"document end", {0, 0}, CodeMove::documentEnd, true, {0, 14}},
  };
  // The emoji takes two units, 11 and 12, so "x" is at 13 and the text ends at 14. Column 4 of the
  // first line falls on 6 + 4 = 10, the end of the second.
  auto document = ov::editorDocument(QString::fromUtf8("ab cd\n  ef\n\xF0\x9F\x98\x80x"));
  CodeEditing editing(document);
  for (const Case& c : cases) {
    // Sets the start afresh, so no case depends on where the one before left the caret.
    editing.setSelection(c.from);
    editing.move(c.move, c.extend);
    EXPECT_EQ(editing.primary(), c.to) << c.name;
  }
}

TEST_F(CodeAreaTest, TypingReplacesEverySelection) {
  auto document = ov::editorDocument(QStringLiteral("one two one"));
  CodeEditing editing(document);
  editing.setSelection({0, 3});
  editing.addSelection({8, 11});
  editing.insertText(QStringLiteral("1"));
  EXPECT_EQ(document->text(), "1 two 1");
  // Each caret ends after its own "1". The first replacement shortens the text by two, so the
  // second selection starts at 6 instead of 8 and its caret lands on 7.
  EXPECT_EQ(editing.selections(), (QList<CodeSelection>{{1, 1}, {7, 7}}));
  editing.backspace();
  EXPECT_EQ(document->text(), " two ");
  // One undo brings back what both carets deleted, and the typing before it stays a step of its
  // own.
  editing.undo();
  EXPECT_EQ(document->text(), "1 two 1");
  editing.undo();
  EXPECT_EQ(document->text(), "one two one");
}

TEST_F(CodeAreaTest, BackspaceDeleteAndNewlineAtTheEdges) {
  auto document = ov::editorDocument(QString::fromUtf8("  a\xF0\x9F\x98\x80"));
  CodeEditing editing(document);
  editing.setSelection({0, 0});
  editing.backspace();  // nothing before the text
  // Two spaces, "a" and the two units of the emoji make five.
  EXPECT_EQ(document->length(), 5);
  editing.setSelection({5, 5});
  editing.backspace();  // a whole surrogate pair
  EXPECT_EQ(document->text(), "  a");
  editing.newline();  // keeps the indentation
  EXPECT_EQ(document->text(), "  a\n  ");
  // The caret goes after the copied indentation: three units of text, the newline and two spaces.
  EXPECT_EQ(editing.primary().caret, 6);
  // The caret is still at the end here. That this call changed nothing shows in the last check,
  // where just one leading space is gone.
  editing.deleteForward();  // nothing after the text
  editing.setSelection({0, 0});
  editing.deleteForward();
  EXPECT_EQ(document->text(), " a\n  ");
}

TEST_F(CodeAreaTest, CompositionEntersTheTextOnlyWhenCommitted) {
  auto document = ov::editorDocument(QStringLiteral("ab"));
  CodeEditing editing(document);
  editing.setSelection({1, 1});
  editing.setComposition(QStringLiteral("ni"));
  // Each call replaces the composition before it, so the result is "nih" and not "ninih". The
  // document keeps "ab" throughout.
  editing.setComposition(QStringLiteral("nih"));
  EXPECT_EQ(document->text(), "ab");
  EXPECT_EQ(editing.composition(), "nih");
  editing.commitComposition(QString::fromUtf8("你好"));
  EXPECT_EQ(document->text(), QString::fromUtf8("a你好b"));
  EXPECT_EQ(editing.composition(), "");
  // The commit goes in at the caret: 1 plus two characters of one unit each.
  EXPECT_EQ(editing.primary().caret, 3);
  editing.setComposition(QStringLiteral("x"));
  editing.commitComposition(QString());  // a cancelled composition leaves nothing
  EXPECT_EQ(document->text(), QString::fromUtf8("a你好b"));
}

TEST_F(CodeAreaTest, SelectionsFollowEditsMadeElsewhereAndReadOnlyRefuses) {
  auto document = ov::editorDocument(QStringLiteral("hello world"));
  CodeEditing editing(document);
  editing.setSelection({6, 11});
  // Goes to the document directly, past the editing object. Five units become two, so both ends of
  // the selection shift back by three and still hold "world".
  document->replace(0, 5, QStringLiteral("hi"));
  EXPECT_EQ(editing.primary(), (CodeSelection{3, 8}));
  EXPECT_EQ(editing.selectedText(), "world");
  editing.readOnly = true;
  editing.insertText(QStringLiteral("x"));
  editing.backspace();
  // The replace above left a step to undo, so the refusal comes from readOnly and not from an
  // empty history.
  EXPECT_FALSE(editing.undo());
  EXPECT_EQ(document->text(), "hi world");
}

}  // namespace
}  // namespace tavik

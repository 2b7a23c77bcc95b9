/*
 * A text editing controller is exercised without any widget: key events, direct calls and input
 * method events go in, and text, selection, clipboard and undo history are checked. The table of
 * scripts covers keyboard editing, with a fresh controller and clipboard for each script. The
 * separate tests cover what a key script can't express: length limits, obscured text, compositions
 * and pointer selection. Offsets count UTF-16 units throughout, while caret steps and the length
 * limit go by grapheme, so the two differ for emoji and combining marks.
 */
#include "toolkit/text/text_editing.h"

#include <QInputMethodEvent>
#include <gtest/gtest.h>

using namespace tk;

namespace {

// One scripted key: a Qt key with modifiers, or typed text (key 0).
struct K {
  int key;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  // The defaults let a script write a bare key as {Qt::Key_Home}; typed text sets this member and
  // leaves the key at 0.
  QString text = {};
};
K type(const QString& t) { return {0, Qt::NoModifier, t}; }
K ctrl(int k) { return {k, Qt::ControlModifier}; }
K shift(int k) { return {k, Qt::ShiftModifier}; }

struct Script {
  const char* name;
  // The caret starts at the end of this text, so scripts that need it elsewhere move it first.
  QString initial;
  std::vector<K> keys;
  QString expectedText;
  // Order counts: the first offset stays put and the second moves with the caret, so two
  // Shift+Left steps from 3 give {3, 1}.
  TextSelection expectedSelection;
  // Empty by default, so a script that copies nothing also checks that the clipboard stayed empty.
  QString expectedClipboard = {};
};

class EditingScript : public ::testing::TestWithParam<Script> {};

TEST_P(EditingScript, KeysGiveTextSelectionAndClipboard) {
  const Script& s = GetParam();
  MemoryClipboard clip;
  TextEditingController c(s.initial);
  c.clipboard = &clip;
  // Key-down events alone drive the controller, and the checks follow the whole script, so it is
  // the final state that counts, not the steps between.
  for (const K& k : s.keys) c.handleKey(KeyEvent{KeyEvent::Type::down, k.key, k.mods, k.text});
  EXPECT_EQ(c.text(), s.expectedText) << s.name;
  EXPECT_EQ(c.selection(), s.expectedSelection) << s.name;
  EXPECT_EQ(clip.text(), s.expectedClipboard) << s.name;
}

const QString kFamily = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // one grapheme, 8 units
const QString kHebrew = QString::fromUtf8("שלום עולם");

// Word moves stop at the end of a word: in "hello brave world" Ctrl+Right goes from 0 to 5, Right
// to 6, and Ctrl+Shift+Right to 11. In the undo script a, b and Backspace leave "xa"; the first
// undo brings back "xab", the second drops the typing run as a whole to "x", and redo restores
// "xab". Tests are named by index because the script names hold spaces, which gtest does not
// accept, so inserting a script renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditingScript,
    ::testing::Values(
        Script{"typing and backspace", "", {type("h"), type("e"), type("y"), {Qt::Key_Backspace}}, "he", {2, 2}},
        Script{"word moves and shift select",
               "hello brave world",
               {{Qt::Key_Home}, ctrl(Qt::Key_Right), {Qt::Key_Right}, {Qt::Key_Right | 0, Qt::ShiftModifier | Qt::ControlModifier}},
               "hello brave world",
               {6, 11}},
        Script{"cut and paste moves a word",
               "one two",
               {{Qt::Key_Home}, {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier}, ctrl(Qt::Key_X),
                {Qt::Key_End}, ctrl(Qt::Key_V)},
               " twoone",
               {7, 7},
               "one"},
        Script{"ctrl backspace deletes a word", "alpha beta", {{Qt::Key_Backspace, Qt::ControlModifier}}, "alpha ", {6, 6}},
        Script{"ctrl delete deletes the word after the caret",
               "alpha beta",
               {{Qt::Key_Home}, {Qt::Key_Delete, Qt::ControlModifier}},
               " beta",
               {0, 0}},
        Script{"delete takes the whole emoji sequence after the caret",
               "a" + kFamily + "b",
               {{Qt::Key_Home}, {Qt::Key_Right}, {Qt::Key_Delete}},
               "ab",
               {1, 1}},
        Script{"delete at the end changes nothing", "ab", {{Qt::Key_End}, {Qt::Key_Delete}}, "ab", {2, 2}},
        Script{"an emoji sequence is one step",
               "a" + kFamily + "b",
               {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Backspace}},
               kFamily + "b",
               {0, 0}},
        Script{"CJK characters step one by one",
               QString::fromUtf8("日本語"),
               {shift(Qt::Key_Left), shift(Qt::Key_Left), ctrl(Qt::Key_C)},
               QString::fromUtf8("日本語"),
               {3, 1},
               QString::fromUtf8("本語")},
        Script{"in RTL text Left moves forward", kHebrew, {{Qt::Key_Home}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Right}},
               kHebrew, {1, 1}},
        Script{"select all and type replaces", "old", {ctrl(Qt::Key_A), type("new")}, "new", {3, 3}},
        Script{"shift delete cuts, shift insert pastes",
               "one two",
               {{Qt::Key_Home}, {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier}, shift(Qt::Key_Delete),
                {Qt::Key_End}, shift(Qt::Key_Insert)},
               " twoone",
               {7, 7},
               "one"},
        Script{"ctrl insert copies", "abc", {shift(Qt::Key_Left), ctrl(Qt::Key_Insert)}, "abc", {3, 2}, "c"},
        Script{"undo reverts a typing run, redo restores it",
               "x",
               {type("a"), type("b"), {Qt::Key_Backspace}, ctrl(Qt::Key_Z), ctrl(Qt::Key_Z), ctrl(Qt::Key_Y)},
               "xab",
               {3, 3}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A length limit counts grapheme clusters, cuts a paste at the limit, refuses typing past it,
// lets a program's longer text stand, and ends a composition whose commit it refuses.
TEST(TextEditing, LengthLimitCountsGraphemesAndShapesUserEditsOnly) {
  MemoryClipboard clip;
  TextEditingController c;
  c.clipboard = &clip;
  c.inputFormatters = {lengthLimitingFormatter(3)};
  // 1 + 1 + 1, although the string holds 8 + 1 + 2 = 11 units: the accent is a combining mark that
  // joins its letter.
  EXPECT_EQ(graphemeCount(kFamily + "a" + QString::fromUtf8("e\u0301")), 3);

  c.insertText(kFamily);
  c.insertText("ab");
  EXPECT_EQ(c.text(), kFamily + "ab") << "the family sequence counts once";
  c.insertText("c");
  EXPECT_EQ(c.text(), kFamily + "ab") << "typing at the limit is refused";

  c.setText({});
  clip.setText("abcdef");
  c.paste();
  EXPECT_EQ(c.text(), "abc");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(3));

  c.setText("abcdef");
  EXPECT_EQ(c.text(), "abcdef") << "a program's value is not cut";
  // The result, five characters, is still over the limit of three. The formatter has to let an
  // edit through when it shortens the text, or an over-long value could not be trimmed by hand.
  c.handleKey(KeyEvent{KeyEvent::Type::down, Qt::Key_Backspace, Qt::NoModifier, {}});
  EXPECT_EQ(c.text(), "abcde") << "deleting from an over-long text is allowed";
  c.insertText("x");
  EXPECT_EQ(c.text(), "abcde") << "lengthening it is not";

  c.setText("ab");
  // Two of the three places are taken, yet the three-character preedit shows, since the limit
  // applies at the commit. That commit then has room for one of its two characters.
  c.setComposing(QString::fromUtf8("にほん"), 3);
  EXPECT_EQ(c.text(), QString::fromUtf8("abにほん")) << "a preedit shows whole";
  c.commitComposing(QString::fromUtf8("日本"));
  EXPECT_EQ(c.text(), QString::fromUtf8("ab日"));
  EXPECT_FALSE(c.isComposing());
  c.setComposing(QString::fromUtf8("ご"), 1);
  c.commitComposing(QString::fromUtf8("語"));
  EXPECT_EQ(c.text(), QString::fromUtf8("ab日")) << "a refused commit drops the preedit";
  EXPECT_FALSE(c.isComposing());
  // One step takes back the accepted commit, so neither the preedits nor the refused commit left
  // an entry in the history.
  c.undo();
  EXPECT_EQ(c.text(), "ab");
}

TEST(TextEditing, ObscuredTextIsNeverCopied) {
  MemoryClipboard clip;
  // Known content makes an unwanted write visible, even a write of an empty string.
  clip.setText("before");
  TextEditingController c("secret");
  c.clipboard = &clip;
  c.obscureText = true;
  c.selectAll();
  EXPECT_FALSE(c.copy());
  EXPECT_FALSE(c.cut());
  EXPECT_EQ(clip.text(), "before");
  EXPECT_EQ(c.text(), "secret");
  EXPECT_EQ(c.displayText(), QString(6, QChar(0x2022)));
  // Word moves and word deletions would reveal word lengths: they reach the ends instead.
  c.setSelection(TextSelection::collapsed(3));
  c.moveCaret(false, true, false);
  EXPECT_EQ(c.selection(), TextSelection::collapsed(0));
  c.setText("two words here");
  c.setSelection(TextSelection::collapsed(9));
  c.deleteForward(true);
  EXPECT_EQ(c.text(), "two words");
  // The caret is at 9, after "words". Deleting by word would leave "two "; with obscured text
  // everything before the caret goes.
  c.deleteBackward(true);
  EXPECT_EQ(c.text(), "");
}

TEST(TextEditing, InputMethodPreeditAndCommitWithUndo) {
  TextEditingController c(QString::fromUtf8("名前:"));
  std::vector<QList<QInputMethodEvent::Attribute>> none(1);
  QInputMethodEvent pre1(QString::fromUtf8("に"), {});
  c.handleInputMethodEvent(pre1);
  EXPECT_EQ(c.text(), QString::fromUtf8("名前:に"));
  // The existing text is 3 units long, so a one-character preedit spans 3 to 4.
  EXPECT_EQ(c.value().composing, (TextRange{3, 4}));
  // A new preedit replaces the previous one in place. Its cursor attribute counts from the start
  // of the preedit, so the caret lands at 3 + 1 = 4 and not at the end, 6.
  QInputMethodEvent pre2(QString::fromUtf8("にほん"), {{QInputMethodEvent::Cursor, 1, 1}});
  c.handleInputMethodEvent(pre2);
  EXPECT_EQ(c.text(), QString::fromUtf8("名前:にほん"));
  EXPECT_EQ(c.selection(), TextSelection::collapsed(4));
  // An event with a commit string and no preedit ends the composition: the two characters take the
  // preedit's place and the caret ends at 3 + 2 = 5.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("日本"));
  c.handleInputMethodEvent(commit);
  EXPECT_EQ(c.text(), QString::fromUtf8("名前:日本"));
  EXPECT_FALSE(c.isComposing());
  EXPECT_EQ(c.selection(), TextSelection::collapsed(5));
  // The preedit never reached the history: one undo returns to before the composition.
  EXPECT_TRUE(c.undo());
  EXPECT_EQ(c.text(), QString::fromUtf8("名前:"));
  EXPECT_FALSE(c.canUndo());
  // A preedit cancelled with an empty event leaves the text as it was.
  c.handleInputMethodEvent(pre1);
  QInputMethodEvent cancel;
  c.handleInputMethodEvent(cancel);
  EXPECT_EQ(c.text(), QString::fromUtf8("名前:"));
}

TEST(TextEditing, PointerSelectionAndWords) {
  TextEditingController c("drag the mouse");
  c.tapAt(2);
  c.dragTo(8);
  EXPECT_EQ(c.selection(), (TextSelection{2, 8}));
  // Offset 10 lies inside "mouse", which spans 9 to 14.
  c.doubleTapAt(10);
  EXPECT_EQ(c.selection(), (TextSelection{9, 14}));
  c.tapAt(0);
  // With `true` the press extends from the earlier one at 0 instead of placing a new caret.
  c.tapAt(4, true);
  EXPECT_EQ(c.selection(), (TextSelection{0, 4}));
  c.readOnly = true;
  // The selection still covers "drag", so an accepted insertion would give "x the mouse".
  c.insertText("x");
  EXPECT_EQ(c.text(), "drag the mouse");
}

}  // namespace

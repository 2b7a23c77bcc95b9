/*
 * Drives an editable text field inside an in-memory view and checks what the user would get: text,
 * selection, clipboard, focus, caret, context menu and touch handles. A shared fixture owns the
 * controller, clipboard and view; each test sets the text, mounts a field, then sends keys through
 * the focus manager, composition through the input method hook, or presses through a pointer
 * tester. Expectations are read back from the controller and the render box. Nothing happens until
 * the view is pumped, so the helpers pump after each key or composition event, while pointer calls
 * are followed by explicit pumps that also decide whether two presses count as one double press.
 * Positions come from the laid-out caret, so a field must be mounted before a point is asked for.
 */
#include "toolkit/gestures/gesture_settings.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_tester.h"

#include <QInputMethodEvent>
#include <gtest/gtest.h>

using namespace tk;

namespace {

// Builds a key-down event only; no test sends the release. Typed characters travel in `text` with
// key 0, while commands such as Ctrl+A carry a key code and leave `text` empty.
KeyEvent press(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QString text = {}) {
  return KeyEvent{KeyEvent::Type::down, k, m, std::move(text)};
}

// Comparing UTF-8 std::strings lets a failed check print the text itself.
std::string u(const QString& s) { return s.toStdString(); }

// The size of 18 matters to the line height test: with a height factor of 1.5 it gives the 27 px
// expected there.
TextStyle fieldStyle() {
  TextStyle s;
  s.fontSize = 18;
  s.color = QColor(20, 20, 20);
  return s;
}

// A field at the top left of the view, 300 px wide, with a focusable node after it.
class FieldTest : public ::testing::Test {
 protected:
  // Copy, cut and paste go to the fixture's own clipboard, so a test can preset it and read it
  // back.
  void SetUp() override { controller.clipboard = &clipboard; }
  // The focus manager is a singleton that outlives the fixture. Focus is moved to its root while
  // `next` and the field's node still exist, since gtest runs TearDown before the fixture's
  // members are destroyed.
  void TearDown() override { FocusManager::instance().rootScope().requestFocus(); }
  // `configure` runs before the field is pumped, so its settings hold from the first build. The
  // field gets a width of 300 and a free height, and `next` follows it as the place Tab goes to. A
  // test may call this repeatedly to put in a newly configured field.
  void mount(std::function<void(EditableText&)> configure = {}) {
    auto field = make<EditableText>(&controller, fieldStyle());
    if (configure) configure(*field);
    auto after = make<Focus>(make<SizedBox>(40.0, 20.0), &next);
    tester.pumpWidget(make<Align>(Alignment::topLeft(),
                                  make<Column>(std::vector<WidgetRef>{make<SizedBox>(300.0, std::nullopt, field), after})));
  }
  // Looked up again on each call, so it stays right after another mount. It dereferences the
  // result at once and therefore needs a mounted field.
  EditableTextState& state() { return *tester.findState<EditableTextState>(); }
  RenderEditable& box() { return *state().renderEditable(); }
  // The window point of the caret at `offset`, in the middle of its line.
  QPointF pointAt(int offset) {
    // The half pixel puts the point just inside the caret's left edge instead of on the boundary,
    // and the line's middle keeps it clear of neighbouring lines.
    const QRectF r = box().caretRectFor(offset);
    return box().localToGlobal(QPointF(r.left() + 0.5, r.center().y()));
  }
  // Takes the focus route a real key would, so the result tells whether something along the focus
  // chain used the key. The pump lets the next check see the rebuilt field.
  KeyEventResult key(const KeyEvent& e) {
    const KeyEventResult r = FocusManager::instance().handleKeyEvent(e);
    tester.pump();
    return r;
  }
  void typeText(const QString& s) {
    // Sends one key event per user-perceived character, not per UTF-16 unit. The thumbs-up with a
    // skin tone is two code points and four units, yet goes out as a single event; splitting it
    // would send lone surrogates.
    for (int i = 0; i < s.size();) {
      const int n = nextGrapheme(s, i);
      key(press(0, Qt::NoModifier, s.mid(i, n - i)));
      i = n;
    }
  }
  // Plays one input method event. A preedit alone starts or replaces the composition, with a
  // visible cursor (length 1) at its end; an empty preedit with a commit string ends the
  // composition and inserts the final text.
  void ime(const QString& preedit, const QString& commit = {}) {
    QList<QInputMethodEvent::Attribute> attrs;
    if (!preedit.isEmpty()) attrs.append({QInputMethodEvent::Cursor, int(preedit.size()), 1});
    QInputMethodEvent e(preedit, attrs);
    if (!commit.isEmpty()) e.setCommitString(commit);
    // Guards the dereference below. A fatal assertion in a helper returns from the helper only, so
    // the calling test still goes on to its own checks.
    ASSERT_NE(TextInput::instance().current(), nullptr) << "no editable text attached to the input method";
    TextInput::instance().current()->inputMethodEvent(e);
    tester.pump();
  }

  // The controller and the node outlive the view that uses them.
  MemoryClipboard clipboard;
  TextEditingController controller;
  FocusNode next{QStringLiteral("next")};
  // Has to stay the last member: members are destroyed in reverse order, so the view goes first
  // and lets go of the controller and node above.
  ViewTester tester;
};

// `word` is typed with keys, `preedit` is then composed after it, and `commit` takes the preedit's
// place. `name` becomes the test's suffix, so gtest allows only letters, digits and underscores in
// it.
struct ScriptCase {
  const char* name;
  QString word, preedit, commit;
};

// FieldTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FieldScripts : public FieldTest, public ::testing::WithParamInterface<ScriptCase> {};

// Typing, input-method composition, clipboard, undo/redo, deletion and pointer selection,
// through the focus chain and the input method hook, in scripts of either direction.
TEST_P(FieldScripts, KeysPreeditClipboardUndoAndPointer) {
  const ScriptCase& s = GetParam();
  // Mounted without autofocus, so the focus checked below can only come from the press.
  mount();
  PointerTester pointer(tester);
  pointer.tap(box().localToGlobal(QPointF(5, 5)));
  tester.pump();
  ASSERT_TRUE(state().focusNode().hasPrimaryFocus()) << "a press focuses the field";
  EXPECT_EQ(TextInput::instance().current(), &state());

  typeText(s.word);
  EXPECT_EQ(u(controller.text()), u(s.word));
  // Offsets count UTF-16 units, not characters: "Hello " gives 6, the emoji word 3 + 4 + 1 = 8.
  const int w = int(s.word.size());

  // In the latin case the text becomes "Hello wor" with the composing range {6, 9}. The commit
  // then replaces those three units, giving "Hello world" with the caret at 11 and no composing
  // range.
  ime(s.preedit);
  EXPECT_EQ(u(controller.text()), u(s.word + s.preedit)) << "the preedit shows inside the text";
  EXPECT_EQ(controller.value().composing, (TextRange{w, w + int(s.preedit.size())}));
  ime({}, s.commit);
  const QString committed = s.word + s.commit;
  EXPECT_EQ(u(controller.text()), u(committed));
  EXPECT_TRUE(controller.value().composing.isEmpty());
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(int(committed.size())));

  // Select all, copy, paste at the end: the text twice. Undo takes the paste back; redo again.
  key(press(Qt::Key_A, Qt::ControlModifier));
  key(press(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(u(clipboard.text()), u(committed));
  // Drops the select-all first; pasting over it would replace the text and leave one copy instead
  // of two.
  key(press(Qt::Key_End));
  key(press(Qt::Key_V, Qt::ControlModifier));
  EXPECT_EQ(u(controller.text()), u(committed + committed));
  key(press(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_EQ(u(controller.text()), u(committed));
  key(press(Qt::Key_Y, Qt::ControlModifier));
  EXPECT_EQ(u(controller.text()), u(committed + committed));
  // Back to a single copy, which the deletion and pointer steps below count from.
  key(press(Qt::Key_Z, Qt::ControlModifier));

  // Backspace takes one user-perceived character.
  key(press(Qt::Key_Backspace));
  // The expected text is cut at a grapheme boundary: in the emoji case the last character is a
  // surrogate pair, so two units have to go at once.
  EXPECT_EQ(u(controller.text()), u(committed.left(previousGrapheme(committed, int(committed.size())))));
  key(press(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_EQ(u(controller.text()), u(committed));

  // A press between the word and the committed text puts the caret there; a drag from the
  // start to the end selects everything, whichever side the text starts on.
  tester.pump(500ms);  // long after the focusing press: no double press
  pointer.tap(pointAt(w));
  // Enough time for the drag's press not to pair with this tap as a double press, which would
  // select a word.
  tester.pump(400ms);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(w));
  // Both ends are measured before the press. In the Hebrew case offset 0 lies at the right, so the
  // drag runs leftwards, yet the selection must still have base 0 and the text's length as extent.
  const QPointF from = pointAt(0), to = pointAt(int(committed.size()));
  pointer.drag(from, to - from);
  tester.pump();
  EXPECT_EQ(controller.selection(), (TextSelection{0, int(committed.size())}));
  key(press(Qt::Key_X, Qt::ControlModifier));
  EXPECT_EQ(u(controller.text()), u(QString()));
  EXPECT_EQ(u(clipboard.text()), u(committed));
}

// Each case strains a different part: cjk composes Latin letters that are replaced by two
// ideographs, hebrew reverses the visual order, and emoji has characters of several units. The
// generator names the tests after the script instead of an index.
INSTANTIATE_TEST_SUITE_P(Scripts, FieldScripts,
                         ::testing::Values(ScriptCase{"latin", QStringLiteral("Hello "), QStringLiteral("wor"), QStringLiteral("world")},
                                           ScriptCase{"cjk", QStringLiteral("\u4f60\u597d"), QStringLiteral("shi"),
                                                      QStringLiteral("\u4e16\u754c")},
                                           ScriptCase{"hebrew", QStringLiteral("\u05e9\u05dc\u05d5\u05dd "),
                                                      QStringLiteral("\u05e2\u05d5"), QStringLiteral("\u05e2\u05d5\u05dc\u05dd")},
                                           ScriptCase{"emoji", QStringLiteral("ok \U0001F44D\U0001F3FD "), QStringLiteral(":sm"),
                                                      QStringLiteral("\U0001F600")}),
                         [](const ::testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

TEST_F(FieldTest, CaretBlinksWhileFocusedAndFocusLossCommitsThePreedit) {
  controller.setText(QStringLiteral("abc"));
  mount([](EditableText& f) { f.autofocus = true; });
  tester.pump();
  ASSERT_TRUE(state().focusNode().hasFocus());
  EXPECT_TRUE(box().showCaret());
  tester.pump(EditableTextState::kBlinkHalfPeriod);
  EXPECT_FALSE(box().showCaret());
  tester.pump(EditableTextState::kBlinkHalfPeriod);
  EXPECT_TRUE(box().showCaret());
  // Ends on a hidden caret on purpose, so the check after typing tells a caret brought back by the
  // key from one that happened to be on.
  tester.pump(EditableTextState::kBlinkHalfPeriod);
  EXPECT_FALSE(box().showCaret());
  typeText(QStringLiteral("d"));
  EXPECT_TRUE(box().showCaret()) << "typing shows the caret at once";

  // Leaves "xy" uncommitted as focus moves away. The field must then keep it as plain text, clear
  // the composing range and detach from the input method.
  ime(QStringLiteral("xy"));
  // Tab is no edit: it moves focus on, and the preedit stays as typed.
  EXPECT_EQ(key(press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"))), KeyEventResult::handled);
  EXPECT_TRUE(next.hasPrimaryFocus());
  EXPECT_EQ(u(controller.text()), u(QStringLiteral("abcdxy")));
  EXPECT_TRUE(controller.value().composing.isEmpty());
  EXPECT_EQ(TextInput::instance().current(), nullptr);
  EXPECT_FALSE(box().showCaret());
  // An odd number of half periods: a blink still toggling from hidden would end up shown.
  tester.pump(EditableTextState::kBlinkHalfPeriod * 3);
  EXPECT_FALSE(box().showCaret());
}

// Builds its own tree instead of using `mount`, because the field has to sit below Shortcuts and
// Actions. Ctrl+S means nothing to the field, so it travels up to Shortcuts, becomes a SaveIntent
// and is run by the action registered for that type.
TEST_F(FieldTest, UnhandledKeysBubbleAndSingleLineSubmits) {
  QStringList log;
  controller.setText(QStringLiteral("secret"));
  auto field = make<EditableText>(&controller, fieldStyle());
  field->obscureText = true;
  field->autofocus = true;
  field->onSubmitted = [&log](const QString& t) { log << QStringLiteral("submit ") + t; };
  // The map finds the action by the intent's C++ type, so the shortcut must create this same
  // class.
  class SaveIntent final : public Intent {};
  auto save = std::make_shared<CallbackAction>([&log](const Intent&) { log << QStringLiteral("save"); });
  tester.pumpWidget(make<Actions>(
      Actions::Map{{std::type_index(typeid(SaveIntent)), save}},
      make<Shortcuts>(Shortcuts::Map{{SingleActivator{Qt::Key_S, Qt::ControlModifier}, std::make_shared<SaveIntent>()}},
                      make<Align>(Alignment::topLeft(), make<SizedBox>(300.0, std::nullopt, field)))));
  tester.pump();
  ASSERT_TRUE(state().focusNode().hasFocus());
  // One bullet for each of the six letters of "secret". Only the display changes: the controller
  // keeps the real text, as the submitted value shows at the end.
  EXPECT_EQ(u(box().textPainter().plainText()), u(QString(6, QChar(0x2022)))) << "obscured text shows bullets";
  // A known value on the clipboard shows a refused copy: neither the text nor its bullets may
  // replace it.
  clipboard.setText(QStringLiteral("before"));
  key(press(Qt::Key_A, Qt::ControlModifier));
  key(press(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(u(clipboard.text()), u(QStringLiteral("before"))) << "obscured text is never copied";
  key(press(Qt::Key_S, Qt::ControlModifier));
  key(press(Qt::Key_Return));
  // The list compares order as well as content, and exactly one entry for each key.
  EXPECT_EQ(log, (QStringList{"save", "submit secret"}));
}

// "first line" takes offsets 0 to 9, the break is at 10, and the second line starts at 11, so
// "second" is [11, 17).
TEST_F(FieldTest, MultiLineFieldMovesTheCaretBetweenLinesAndDoubleClickSelectsAWord) {
  controller.setText(QStringLiteral("first line\nsecond line"));
  mount([](EditableText& f) {
    f.maxLines = std::nullopt;
    f.autofocus = true;
  });
  tester.pump();
  controller.setSelection(TextSelection::collapsed(3));
  key(press(Qt::Key_Down));
  // Down keeps the horizontal position, not the column, so the landing offset depends on glyph
  // widths. Column 3 of the second line would be 14; the range allows for narrower or wider
  // letters. Up must still come back to exactly 3.
  const int down = controller.selection().extent;
  EXPECT_GE(down, 11);
  EXPECT_LE(down, 15);
  key(press(Qt::Key_Up));
  EXPECT_EQ(controller.selection().extent, 3);
  EXPECT_EQ(key(press(Qt::Key_Up)), KeyEventResult::ignored) << "above the first line the key moves on";
  key(press(Qt::Key_End));
  key(press(Qt::Key_Return));
  // Holds only if End went to the end of the whole text: a break put in after "first line" would
  // leave the text ending in "line" with nothing after it.
  EXPECT_TRUE(controller.text().endsWith(QStringLiteral("line\n")));

  PointerTester pointer(tester);
  // Offset 14 is inside "second". Two taps there 100 ms apart make a double press, which takes the
  // whole word and not the space after it.
  const QPointF onSecond = pointAt(14);
  pointer.tap(onSecond);
  tester.pump(100ms);
  pointer.tap(onSecond);
  tester.pump(400ms);
  EXPECT_EQ(controller.selection().start(), 11);
  EXPECT_EQ(controller.selection().end(), 17) << "the word \"second\"";
}

}  // namespace

namespace {

// A press (or drag, or double press) with modifiers held, on a field whose selection was
// `before`. Offsets in "alpha beta gamma": words at [0,5), [6,10), [11,16).
struct PressCase {
  const char* name;
  // Selections are written base first, extent second, so a backward one has the smaller extent, as
  // in {6, 2}.
  TextSelection before;
  Qt::KeyboardModifiers modifiers;
  int at;
  std::optional<int> dragTo;  // none: a click
  // Looked at only when `dragTo` is empty; a drag case leaves it false.
  bool doublePress;
  TextSelection expected;
};

class FieldPresses : public FieldTest, public ::testing::WithParamInterface<PressCase> {};

// The starting selection is set after autofocus has settled, so the press under test is the only
// thing that changes it.
TEST_P(FieldPresses, ShiftExtendsFromTheBaseOtherPressesPlaceTheCaret) {
  const PressCase& c = GetParam();
  controller.setText(QStringLiteral("alpha beta gamma"));
  mount([](EditableText& f) { f.autofocus = true; });
  tester.pump();
  ASSERT_TRUE(state().focusNode().hasFocus());
  controller.setSelection(c.before);
  tester.pump();

  PointerTester pointer(tester);
  // Stays set on the tester, so both taps of a double press carry the modifiers.
  pointer.modifiers = c.modifiers;
  const QPointF from = pointAt(c.at);
  if (c.dragTo) {
    pointer.drag(from, pointAt(*c.dragTo) - from);
  } else {
    pointer.tap(from);
    if (c.doublePress) {
      tester.pump(100ms);
      pointer.tap(from);
    }
  }
  tester.pump(400ms);
  EXPECT_EQ(controller.selection(), c.expected)
      << "got {" << controller.selection().base << ", " << controller.selection().extent << "}";
}

// With Shift the base stays and the extent moves: {6, 10} pressed at 14 gives {6, 14}, at 2 gives
// {6, 2}. A Shift double press goes to the word edge farther from the base: from 0, a press at 13
// reaches 16; from 16, a press at 8 reaches 6. Control alone acts like a plain click.
INSTANTIATE_TEST_SUITE_P(
    Presses, FieldPresses,
    ::testing::Values(
        PressCase{"click", {6, 10}, Qt::NoModifier, 3, std::nullopt, false, TextSelection::collapsed(3)},
        PressCase{"controlClickPlacesTheCaret", TextSelection::collapsed(2), Qt::ControlModifier, 8, std::nullopt, false,
                  TextSelection::collapsed(8)},
        PressCase{"shiftClickAfterTheCaret", TextSelection::collapsed(2), Qt::ShiftModifier, 8, std::nullopt, false, {2, 8}},
        PressCase{"shiftClickMovesTheExtentOfASelection", {6, 10}, Qt::ShiftModifier, 14, std::nullopt, false, {6, 14}},
        PressCase{"shiftClickBeforeTheBaseReverses", {6, 10}, Qt::ShiftModifier, 2, std::nullopt, false, {6, 2}},
        PressCase{"controlShiftClickExtends", TextSelection::collapsed(2), Qt::ShiftModifier | Qt::ControlModifier, 8,
                  std::nullopt, false, {2, 8}},
        PressCase{"dragSelectsFromThePress", TextSelection::collapsed(2), Qt::NoModifier, 6, 12, false, {6, 12}},
        PressCase{"shiftDragSelectsFromTheBase", TextSelection::collapsed(2), Qt::ShiftModifier, 6, 12, false, {2, 12}},
        PressCase{"shiftDragBackOverTheBase", TextSelection::collapsed(8), Qt::ShiftModifier, 12, 3, false, {8, 3}},
        PressCase{"doublePressSelectsTheWord", TextSelection::collapsed(0), Qt::NoModifier, 13, std::nullopt, true, {11, 16}},
        PressCase{"shiftDoublePressExtendsToTheWordEnd", TextSelection::collapsed(0), Qt::ShiftModifier, 13, std::nullopt, true,
                  {0, 16}},
        PressCase{"shiftDoublePressBeforeTheBaseExtendsToTheWordStart", TextSelection::collapsed(16), Qt::ShiftModifier, 8,
                  std::nullopt, true, {16, 6}}),
    [](const ::testing::TestParamInfo<PressCase>& i) { return std::string(i.param.name); });

}  // namespace

// A style's height factor sets the line an editable takes, empty or not, as a paragraph of the
// same style does; a field that shows no cursor still takes focus and selects.
TEST(EditableTextLayout, LineHeightFollowsTheStyleAndTheCursorCanBeHidden) {
  TextStyle style = fieldStyle();
  style.height = 1.5;
  TextEditingController controller;
  ViewTester tester;
  FocusNode node{QStringLiteral("field")};
  for (const QString& text : {QString(), QStringLiteral("Ag")}) {
    controller.setText(text);
    auto field = make<EditableText>(&controller, style);
    field->focusNode = &node;
    field->showCursor = false;
    tester.pumpWidget(make<Align>(Alignment::topLeft(), make<SizedBox>(300.0, std::nullopt, field)));
    node.requestFocus();
    tester.pump();
    auto* r = tester.findState<EditableTextState>()->renderEditable();
    // 18 px times 1.5 is 27. The empty text has to give the same height, or the field would jump
    // at the first letter typed.
    EXPECT_DOUBLE_EQ(r->size().height(), 27) << text.toStdString();
    EXPECT_FALSE(r->showCaret()) << text.toStdString();
    EXPECT_TRUE(node.hasFocus());
  }
  // `node` is declared after the tester and is destroyed before it. Replacing the field and moving
  // focus to the root takes both off the node while it still exists.
  tester.pumpWidget(make<SizedBox>(0.0, 0.0));
  FocusManager::instance().rootScope().requestFocus();
}

// A single line shorter than its field sits at the aligned edge: the start edge of its own
// direction (the right one for right-to-left text), the end, or the middle.
TEST_F(FieldTest, ShortLineSitsAtItsAlignedEdge) {
  // A gap of 0 or more is checked as a distance in pixels. -1 skips that side; -2 fails both of
  // those checks and reaches only the comparison of the two gaps.
  struct Case {
    const char* name;
    QString text;
    TextAlign align;
    double leftGap, rightGap;  // -1: whatever is left over
  };
  const QString hebrew = QString::fromUtf8("שלום");
  const Case cases[] = {
      {"left to right, start", "abc", TextAlign::start, 0, -1},
      {"left to right, end", "abc", TextAlign::end, -1, 0},
      {"right to left, start", hebrew, TextAlign::start, -1, 0},
      {"right to left, end", hebrew, TextAlign::end, 0, -1},
      {"centre", "abc", TextAlign::center, -2, -2},  // -2: equal gaps
  };
  for (const Case& c : cases) {
    controller.setText(c.text);
    mount([&](EditableText& f) { f.textAlign = c.align; });
    const int n = int(c.text.size());
    const double a = box().caretRectFor(0).left(), b = box().caretRectFor(n).left();
    // In right-to-left text offset 0 is at the right and offset n at the left, so the edges are
    // sorted first. The caret's width counts as part of the line: an end-aligned line leaves room
    // for the caret, and its right gap is then 0.
    const double textLeft = std::min(a, b), textRight = std::max(a, b) + RenderEditable::kCaretWidth;
    const double leftGap = textLeft, rightGap = 300 - textRight;
    if (c.leftGap >= 0) {
      EXPECT_NEAR(leftGap, c.leftGap, 0.5) << c.name;
    }
    if (c.rightGap >= 0) {
      EXPECT_NEAR(rightGap, c.rightGap, 0.5) << c.name;
    }
    if (c.leftGap == -2) {
      EXPECT_NEAR(leftGap, rightGap, 0.5) << c.name;
    }
    // The text must take less than 100 of the 300 px; a line that filled the field would touch
    // both edges and pass under any alignment.
    EXPECT_GT(leftGap + rightGap, 200) << c.name << ": the line is short";
  }
}

TEST_F(FieldTest, EnterSubmitsOrBreaksTheLineAsTheFieldSays) {
  struct Case {
    const char* name;
    std::optional<int> maxLines;
    std::optional<bool> submitOnEnter;
    bool submits;
  };
  // With `submitOnEnter` unset the line limit decides: one line submits, a growing field breaks
  // the line. The third case shows an explicit true winning over that.
  for (const Case& c : {Case{"one line", 1, std::nullopt, true}, Case{"growing", std::nullopt, std::nullopt, false},
                        Case{"growing, submitting", std::nullopt, true, true}}) {
    SCOPED_TRACE(c.name);
    controller.setText(QStringLiteral("ab"));
    int submits = 0;
    mount([&](EditableText& f) {
      f.maxLines = c.maxLines;
      f.submitOnEnter = c.submitOnEnter;
      f.onSubmitted = [&](const QString&) { ++submits; };
    });
    // These fields have no autofocus and are not pressed, so Enter reaches them only after this
    // request.
    state().focusNode().requestFocus();
    tester.pump();
    key(press(Qt::Key_Return));
    EXPECT_EQ(submits, c.submits ? 1 : 0);
    // A submit leaves the text in place; clearing it is up to the handler.
    EXPECT_EQ(u(controller.text()), c.submits ? "ab" : "ab\n");
  }
}

TEST_F(FieldTest, ContextMenuRequests) {
  controller.setText(QStringLiteral("one two three"));
  std::vector<QPointF> asked;
  mount([&](EditableText& f) { f.onContextMenu = [&](QPointF at) { asked.push_back(at); }; });
  PointerTester mouse(tester);
  // A right click outside the selection puts the caret there and focuses the field.
  controller.setSelection({0, 3});
  // Offset 9 is in "three", outside the selected "one". The callback receives the pressed point in
  // window coordinates.
  mouse.tap(pointAt(9), kSecondaryButton);
  tester.pump();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.back(), pointAt(9));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(9));
  EXPECT_TRUE(state().focusNode().hasFocus());
  // Inside the selection it keeps the selection.
  controller.setSelection({4, 13});
  // {4, 13} covers "two three", so offset 6 is inside it and the selection must survive.
  mouse.tap(pointAt(6), kSecondaryButton);
  tester.pump();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(controller.selection(), (TextSelection{4, 13}));
  // The Menu key and Shift+F10 ask at the caret; F10 alone is not a request.
  EXPECT_EQ(key(press(Qt::Key_Menu)), KeyEventResult::handled);
  EXPECT_EQ(key(press(Qt::Key_F10, Qt::ShiftModifier)), KeyEventResult::handled);
  EXPECT_EQ(key(press(Qt::Key_F10)), KeyEventResult::ignored);
  // Two right clicks, Menu and Shift+F10 make four; plain F10 was ignored and adds none.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[2], state().cursorRect().bottomLeft());
  // A primary press still places the caret as before.
  mouse.tap(pointAt(2));
  tester.pump();
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(2));
  EXPECT_EQ(asked.size(), 4u);
}

// ---- touch selection handles

namespace {

// Boxes 10 wide reaching 10 past the line: the start's above the line, the end's below it.
class BoxHandles final : public TextSelectionControls {
 public:
  // Twice as tall as needed for no style: a box as high as the line plus 10, so the handle's
  // rectangle can be worked out exactly from the line height.
  QSizeF handleSize(double line) const override { return {10, line + 10}; }
  // The point within the handle's box that is placed on the bottom of the caret at its offset. For
  // a line of height L, `left` hangs the whole box above that point, `right` puts the box's top at
  // the line's top, and `collapsed` at L + 5 makes it reach 5 past the line both ways.
  QPointF handleAnchor(TextSelectionHandleType type, double line) const override {
    switch (type) {
      case TextSelectionHandleType::left: return {5, line + 10};
      case TextSelectionHandleType::right: return {5, line};
      case TextSelectionHandleType::collapsed: break;
    }
    return {5, line + 5};
  }
  WidgetRef buildHandle(BuildContext&, TextSelectionHandleType, double) const override { return ColoredBox(Qt::blue); }
};

struct Change {
  TextSelection selection;
  SelectionChangedCause cause;
  bool touch;
};

// The field in an overlay, with the box handles, telling each cause and magnifier update.
class HandlesTest : public FieldTest {
 protected:
  // The 40 px of padding leaves room for handles, which reach 10 px past the line and 5 px left of
  // offset 0. It also moves the field off the window's origin, so mixing up local and window
  // coordinates would show.
  void mountInOverlay(bool showHandles = true) {
    auto field = make<EditableText>(&controller, fieldStyle());
    field->autofocus = true;
    field->selectionControls = &controls;
    field->showSelectionHandles = showHandles;
    field->onSelectionChanged = [this](const TextSelection& s, SelectionChangedCause c, bool touch) { changes.push_back({s, c, touch}); };
    field->onSelectionToolbarRequested = [this] { ++menus; };
    field->onSelectionHandleTapped = [this] { ++handleTaps; };
    field->onMagnifierChanged = [this](const std::optional<TextMagnifierInfo>& i) { magnifier.push_back(i); };
    auto page = std::make_shared<OverlayEntry>([this, field](BuildContext&) -> WidgetRef {
      auto after = make<Focus>(make<SizedBox>(40.0, 20.0), &next);
      return make<Padding>(EdgeInsets::all(40), make<Align>(Alignment::topLeft(), make<Column>(std::vector<WidgetRef>{
                                                                                   make<SizedBox>(300.0, std::nullopt, field), after})));
    });
    tester.pumpWidget(make<Overlay>(std::vector<OverlayEntryRef>{page}));
    tester.pump();
  }
  // The shown handles' window rectangles, by type.
  std::map<TextSelectionHandleType, QRectF> handles() {
    std::map<TextSelectionHandleType, QRectF> out;
    for (Element* e : tester.findAll([](Element& x) { return dynamic_cast<const TextSelectionHandle*>(&x.widget()); })) {
      auto* r = static_cast<RenderTextSelectionHandle*>(e->renderObject());
      // A handle may be in the tree without being shown, so finding its widget is not enough to
      // count it.
      if (!r->shown() || !r->child()) continue;
      out[static_cast<const TextSelectionHandle&>(e->widget()).type] =
          QRectF(r->child()->localToGlobal(QPointF()), r->child()->size());
    }
    return out;
  }
  // The window point a handle's anchor must fall on, and the reference for every handle rectangle
  // expected below.
  QPointF endPoint(int offset) { return box().localToGlobal(box().caretRectFor(offset).bottomLeft()); }

  BoxHandles controls;
  std::vector<Change> changes;
  std::vector<std::optional<TextMagnifierInfo>> magnifier;
  int menus = 0, handleTaps = 0;
};

TEST_F(HandlesTest, HandlesStandOnTheSelectionEndsAndADragMovesItsEnd) {
  controller.setText(QStringLiteral("alpha beta gamma"));
  mountInOverlay();
  controller.setSelection({6, 10});
  tester.pump();
  const double line = box().caretRectFor(6).height();
  auto shown = handles();
  ASSERT_EQ(shown.size(), 2u);
  // Top left is the selection end minus the anchor: 5 to the left, and line + 10 up for the
  // start's handle but only line up for the end's.
  EXPECT_EQ(shown[TextSelectionHandleType::left], QRectF(endPoint(6) - QPointF(5, line + 10), QSizeF(10, line + 10)));
  EXPECT_EQ(shown[TextSelectionHandleType::right], QRectF(endPoint(10) - QPointF(5, line), QSizeF(10, line + 10)));

  // The end's handle, taken at its middle, dragged to the middle of "gamma".
  PointerTester finger(tester, PointerDeviceKind::touch);
  const QPointF grab = shown[TextSelectionHandleType::right].center();
  // The distance is the difference of two caret points, so where the finger holds the handle
  // cancels out and the end goes from 10 to 13.
  finger.drag(grab, QPointF(pointAt(13).x() - pointAt(10).x(), 0), 8);
  tester.pump();
  EXPECT_EQ(controller.selection(), (TextSelection{6, 13}));
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().cause, SelectionChangedCause::drag);
  EXPECT_TRUE(changes.back().touch);
  // The magnifier followed the finger over the moved end, then went.
  ASSERT_GE(magnifier.size(), 3u);
  // The last entry is the empty one sent on release, so the one before it holds the final
  // position: the gesture point follows the finger, while the caret rectangle sits exactly on
  // offset 13.
  ASSERT_TRUE(magnifier[magnifier.size() - 2]);
  EXPECT_NEAR(magnifier[magnifier.size() - 2]->globalGesturePosition.x(), grab.x() + pointAt(13).x() - pointAt(10).x(), 0.5);
  EXPECT_EQ(magnifier[magnifier.size() - 2]->caretRect.left(), endPoint(13).x());
  EXPECT_FALSE(magnifier.back());
  EXPECT_EQ(menus, 1) << "a selection's menu comes back when the drag ends";
  EXPECT_EQ(handles()[TextSelectionHandleType::right].left(), endPoint(13).x() - 5) << "the handle followed";

  // The start's handle dragged past the end stops a character short of it.
  const QPointF start = handles()[TextSelectionHandleType::left].center();
  // Aims at 16 while the other end is at 13, so the start stops at 12. The fixed end becomes the
  // base and the dragged one the extent, hence {13, 12}.
  finger.drag(start, QPointF(pointAt(16).x() - pointAt(6).x(), 0), 8);
  tester.pump();
  EXPECT_EQ(controller.selection(), (TextSelection{13, 12}));
  EXPECT_EQ(handles().size(), 2u);
}

TEST_F(HandlesTest, TheCaretsHandleDragsTheCaretAndTapsAreTold) {
  controller.setText(QStringLiteral("alpha beta gamma"));
  mountInOverlay();
  controller.setSelection(TextSelection::collapsed(2));
  tester.pump(kDoubleTapTimeout);
  auto shown = handles();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown.count(TextSelectionHandleType::collapsed));
  PointerTester finger(tester, PointerDeviceKind::touch);
  finger.tap(shown[TextSelectionHandleType::collapsed].center());
  // Lets the double-tap time run out, so the drag below starts a gesture of its own. The tap left
  // the caret at 2, so the rectangle in `shown` still holds.
  tester.pump(kDoubleTapTimeout);
  EXPECT_EQ(handleTaps, 1);
  finger.drag(shown[TextSelectionHandleType::collapsed].center(), QPointF(pointAt(8).x() - pointAt(2).x(), 0), 8);
  tester.pump();
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(8));
  EXPECT_EQ(menus, 0) << "moving the caret asks for no menu";
  EXPECT_FALSE(magnifier.back());

  // A double tap whose second tap lands on the handle that the first one brought up selects the
  // word all the same.
  finger.tap(pointAt(13));
  tester.pump(100ms);
  // Confirms that the handle is already up and covers the tapped point, so the second tap really
  // lands on it. It must count towards the double tap and not as a handle tap, which is why
  // `handleTaps` stays at 1.
  ASSERT_EQ(handles().size(), 1u);
  finger.tap(pointAt(13));
  tester.pump();
  EXPECT_EQ(controller.selection(), (TextSelection{11, 16}));
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(handleTaps, 1);
}

TEST_F(HandlesTest, EachUserActionTellsItsCauseAndATouchLongPressSelectsWords) {
  controller.setText(QStringLiteral("alpha beta gamma"));
  // The owner hides the handles here, so selection causes and the long press are seen to work
  // without them.
  mountInOverlay(false);
  PointerTester mouse(tester), finger(tester, PointerDeviceKind::touch);
  mouse.tap(pointAt(3));
  tester.pump(kDoubleTapTimeout);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().cause, SelectionChangedCause::tap);
  EXPECT_FALSE(changes.back().touch);
  finger.tap(pointAt(4));
  tester.pump(kDoubleTapTimeout);
  EXPECT_EQ(changes.back().cause, SelectionChangedCause::tap);
  EXPECT_TRUE(changes.back().touch);
  key(press(Qt::Key_Right));
  EXPECT_EQ(changes.back().cause, SelectionChangedCause::keyboard);
  EXPECT_EQ(changes.back().selection, TextSelection::collapsed(5));
  EXPECT_TRUE(handles().empty()) << "the owner shows none";

  // Held: the word under the finger; moving on adds whole words; the menu is asked for at the end.
  finger.down(pointAt(7));
  // 10 ms beyond the timeout, with the finger still down, so the long press fires before any move
  // or release.
  tester.pump(kLongPressTimeout + 10ms);
  EXPECT_EQ(controller.selection(), (TextSelection{6, 10}));
  EXPECT_EQ(changes.back().cause, SelectionChangedCause::longPress);
  finger.moveTo(pointAt(12));
  tester.pump();
  // Offset 12 is in "gamma", so the extent goes to that word's end at 16 while the base keeps the
  // start of "beta" at 6.
  EXPECT_EQ(controller.selection(), (TextSelection{6, 16}));
  EXPECT_EQ(menus, 0);
  finger.up();
  tester.pump();
  EXPECT_EQ(menus, 1);

  // A mouse held as long stays a caret.
  mouse.down(pointAt(2));
  tester.pump(kLongPressTimeout + 10ms);
  mouse.up();
  tester.pump(kDoubleTapTimeout);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(2));
  EXPECT_EQ(menus, 1);
}

// The selection itself is not cleared; losing focus alone has to take the handles away, both from
// the tree and from the state's own flag.
TEST_F(HandlesTest, NoHandlesWithoutFocusOrWhileTheOwnerHidesThem) {
  controller.setText(QStringLiteral("alpha"));
  mountInOverlay();
  controller.setSelection({0, 5});
  tester.pump();
  EXPECT_EQ(handles().size(), 2u);
  next.requestFocus();
  tester.pump();
  EXPECT_TRUE(handles().empty());
  EXPECT_FALSE(state().handlesShown());
}

}  // namespace

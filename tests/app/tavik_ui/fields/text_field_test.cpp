// The kit text field through the pointer and key testers: typing, selection, the length limit
// and its counter, input-method composition, the enabled, hover and focus states.
#include "field_fixture.h"

#include "app/tavik_ui/selection/selection_colour.h"
#include "toolkit/text/text_input.h"
#include "toolkit/widgets/media_query.h"

#include <QInputMethodEvent>

namespace tavik {
namespace {

class TextFieldTest : public FieldFixture {
 protected:
  // Plays one step of an input method against the current text input client, so the field must
  // have focus first. A preedit alone starts or updates the composition; an empty preedit with a
  // commit ends it and inserts the text.
  void ime(const QString& preedit, const QString& commit = {}) {
    QList<QInputMethodEvent::Attribute> attrs;
    // The cursor goes after the last preedit character; Qt hides the cursor if the length given
    // here is 0.
    if (!preedit.isEmpty()) attrs.append({QInputMethodEvent::Cursor, int(preedit.size()), 1});
    QInputMethodEvent e(preedit, attrs);
    if (!commit.isEmpty()) e.setCommitString(commit);
    ASSERT_NE(tk::TextInput::instance().current(), nullptr);
    tk::TextInput::instance().current()->inputMethodEvent(e);
    tester.pump(16ms);
  }
  // Half a pixel right of the caret's left edge and halfway up its line, so a press there hits
  // this offset and not the one before.
  QPointF caretPoint(int offset) {
    const QRectF r = core().caretRectFor(offset);
    return core().localToGlobal(QPointF(r.left() + 0.5, r.center().y()));
  }
};

TEST_F(TextFieldTest, TypingSelectingByMouseAndShiftKeysAndWordMoves) {
  std::vector<QString> changes;
  auto f = field();
  f->onChanged = [&](const QString& t) { changes.push_back(t); };
  pump(f);
  tk::PointerTester mouse(tester);
  mouse.tap(fieldBox().localToGlobal(QPointF(150, 24)));
  tester.pump(16ms);
  ASSERT_TRUE(node.hasFocus()) << "a press focuses the field";
  type(QStringLiteral("hello brave world"));
  EXPECT_EQ(controller.text(), QStringLiteral("hello brave world"));
  // One change for each character: 5 + 1 + 5 + 1 + 5.
  EXPECT_EQ(changes.size(), 17u);
  EXPECT_FALSE(decorator()->isEmpty);

  key(Qt::Key_Left, Qt::ControlModifier);
  key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  // From the end at 17 the first move reaches 12, the start of "world". The second extends to 6,
  // so the base stays at 12 and the extent lies before it. Cutting that range takes "brave" and
  // the space after it.
  EXPECT_EQ(controller.selection(), (tk::TextSelection{12, 6})) << "a word back, then a word selected backwards";
  key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(clipboard.text(), QStringLiteral("brave "));
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controller.text(), QStringLiteral("hello brave world"));

  // Press at the start of "brave", shift-press after it: the selection spans the word.
  mouse.tap(caretPoint(6));
  // The pause keeps the next press from being counted together with this one as a double click.
  tester.pump(500ms);
  mouse.modifiers = Qt::ShiftModifier;
  mouse.tap(caretPoint(11));
  tester.pump(500ms);
  EXPECT_EQ(controller.selection(), (tk::TextSelection{6, 11}));
  // With Shift still held, the drag would extend the old selection instead of starting a new one.
  mouse.modifiers = {};
  // A drag from the start selects up to where it ends.
  mouse.drag(caretPoint(0), caretPoint(5) - caretPoint(0));
  tester.pump(16ms);
  EXPECT_EQ(controller.selection(), (tk::TextSelection{0, 5}));
  EXPECT_EQ(coreWidget().selectionColor, textSelectionColorOf(theme->colorScheme));
}

TEST_F(TextFieldTest, LengthLimitAndCounter) {
  struct Case {
    const char* name;
    std::optional<int> maxLength;
    std::optional<QString> ownCounterText;
    bool decorated;
    QString typed, expectedText;
    std::optional<QString> counter;  // none: no counter shown
  };
  // Three emoji joined by zero-width joiners form a single grapheme but take 8 UTF-16 units. With
  // a limit of 3 the family, "a" and "b" fit and "c" is dropped, which counting units would get
  // wrong.
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  const Case cases[] = {
      {"limit by graphemes", 3, std::nullopt, true, family + "abc", family + "ab", QStringLiteral("3/3")},
      {"no limit at zero", 0, std::nullopt, true, "abcd", "abcd", QStringLiteral("4")},
      {"own counter kept", 2, QStringLiteral("mine"), true, "abc", "ab", QStringLiteral("mine")},
      {"undecorated: no counter, still limited", 2, std::nullopt, false, "abc", "ab", std::nullopt},
  };
  for (const Case& c : cases) {
    // The controller is shared by the rows, so the previous row's text has to go before the new
    // field is built.
    controller.setText({});
    InputDecoration d;
    d.counterText = c.ownCounterText;
    auto f = field(c.decorated ? std::optional(d) : std::nullopt);
    f->maxLength = c.maxLength;
    pump(f);
    focus();
    type(c.typed);
    EXPECT_EQ(controller.text(), c.expectedText) << c.name;
    // Only the undecorated row has no counter, so the other branch can check that no decorator was
    // built at all.
    if (c.counter) EXPECT_TRUE(textShowing(*c.counter)) << c.name;
    else EXPECT_EQ(decorator(), nullptr) << c.name;
    EXPECT_FALSE(state().hasError()) << c.name;
    tester.pumpWidget(tk::SizedBox::shrink());
  }
}

TEST_F(TextFieldTest, TextPutInBeyondTheLimitShowsTheErrorUntilShortened) {
  auto f = field();
  f->maxLength = 4;
  pump(f);
  // The limit applies to typed input. Text set through the controller is kept whole, and the field
  // reports the excess as an error instead.
  controller.setText(QStringLiteral("abcdef"));
  tester.pump(16ms);
  EXPECT_EQ(controller.text(), QStringLiteral("abcdef")) << "not cut";
  EXPECT_TRUE(state().hasIntrinsicError());
  const InputDecoration d = state().effectiveDecoration();
  EXPECT_EQ(d.errorText, QString()) << "an empty error switches the colours";
  EXPECT_EQ(d.counterText, QStringLiteral("6/4"));
  EXPECT_EQ(d.counterStyle->color, theme->colorScheme.error);
  EXPECT_EQ(coreWidget().cursorColor, theme->colorScheme.error);
  focus();
  // Two deletions bring 6 down to 4. Exactly at the limit is no longer an error.
  key(Qt::Key_Backspace);
  key(Qt::Key_Backspace);
  EXPECT_EQ(controller.text(), QStringLiteral("abcd"));
  EXPECT_FALSE(state().hasError());
  EXPECT_EQ(coreWidget().cursorColor, theme->colorScheme.primary);
}

TEST_F(TextFieldTest, InputMethodPreeditAndCommitUnderTheLimit) {
  auto f = field();
  f->maxLength = 4;
  pump(f);
  focus();
  type(QStringLiteral("a"));
  // One letter and four kana make 5 against a limit of 4, which is allowed while composing. The
  // commit then replaces the kana with three characters, 1 + 3 = 4, leaving no room for the next
  // commit.
  ime(QString::fromUtf8("にほんご"));
  EXPECT_EQ(controller.text(), QString::fromUtf8("aにほんご")) << "the preedit shows whole";
  EXPECT_TRUE(controller.isComposing());
  ime({}, QString::fromUtf8("日本語"));
  EXPECT_EQ(controller.text(), QString::fromUtf8("a日本語"));
  ime(QString::fromUtf8("한"));
  ime({}, QString::fromUtf8("한국"));
  EXPECT_EQ(controller.text(), QString::fromUtf8("a日本語")) << "a commit past the limit is refused";
  EXPECT_FALSE(controller.isComposing());
  EXPECT_TRUE(textShowing(QStringLiteral("4/4")));
}

TEST_F(TextFieldTest, DisabledFieldIgnoresPointersAndFocusInTraditionalNavigation) {
  InputDecoration d;
  d.hintText = QStringLiteral("Name");
  d.enabled = false;
  controller.setText(QStringLiteral("x"));
  pump(field(d));
  // The widget's own enabled is left unset here, so the decoration's value decides.
  EXPECT_FALSE(state().isEnabled()) << "the decoration's enabled is the fallback";
  EXPECT_FALSE(node.canRequestFocus());
  tk::PointerTester mouse(tester);
  mouse.tap(fieldBox().localToGlobal(QPointF(150, 24)));
  tester.pump(16ms);
  EXPECT_FALSE(node.hasFocus());
  EXPECT_TRUE(coreWidget().readOnly);
  EXPECT_NEAR(coreWidget().style.color->alphaF(), 0.38, 0.01);

  tk::MediaQueryData media = tester.mediaData();
  // Only the navigation mode changes and the field stays disabled, so the difference in
  // focusability comes from the mode alone.
  media.navigationMode = tk::NavigationMode::directional;
  tester.setMediaData(media);
  tester.pump(16ms);
  EXPECT_TRUE(node.canRequestFocus()) << "directional navigation still reaches it";
}

TEST_F(TextFieldTest, HoverAndFocusReachTheDecorator) {
  pump(field());
  EXPECT_TRUE(decorator()->isEmpty);
  tester.hover(fieldBox().localToGlobal(QPointF(150, 24)));
  tester.pump(16ms);
  EXPECT_TRUE(decorator()->isHovering);
  // A point outside the field, so the pointer leaves it without a button being pressed.
  tester.hover(QPointF(390, 290));
  tester.pump(16ms);
  EXPECT_FALSE(decorator()->isHovering);
  focus();
  EXPECT_TRUE(decorator()->isFocused);
  node.unfocus();
  tester.pump(16ms);
  EXPECT_FALSE(decorator()->isFocused);
}

}  // namespace
}  // namespace tavik

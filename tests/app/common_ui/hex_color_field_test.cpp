// The hex colour field as a user meets it: typing, pasting, and the colour given from outside.

#include "app/common/ui/hex_color_field.h"

#include "app/common/ui/app_localizations_scope.h"
#include "tests/app/tavik_ui/fields/field_fixture.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

// Shows the field under English localizations and records each colour it reports. The clipboard
// comes from the base fixture, so pastes don't depend on the system one.
class HexColorFieldTest : public tavik::FieldFixture {
 protected:
  void show(QColor color) {
    auto field = tk::make<HexColorField>(color, [this](QColor c) { reported.push_back(c); });
    field->clipboard = &clipboard;
    // Calling this again with another colour updates the same field, which is how the tests give
    // it a colour from outside.
    pump(tk::make<AppLocalizationsScope>(Locale{"en", {}, {}}, appLocalizationsDelegates(), field));
  }
  HexColorFieldState& hex() { return *tester.findState<HexColorFieldState>(); }
  // Key events go to the focused node, so this has to come before typing, pasting or clearing.
  void focusHex() {
    tester.findState<tavik::TextFieldState>()->effectiveFocusNode().requestFocus();
    tester.pump(16ms);
  }
  void clear() {
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
  }
  std::vector<QColor> reported;
};

TEST_F(HexColorFieldTest, APasteKeepsOnlyHexDigitsAndSixDigitsReportTheColour) {
  show(QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(hex().controller().text(), "112233");
  EXPECT_NE(textShowing("#"), nullptr);
  focusHex();
  clear();
  // Emptying the field is an incomplete entry, so no colour is reported.
  EXPECT_TRUE(reported.empty());

  clipboard.setText("12abzz");
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(hex().controller().text(), "12AB");
  EXPECT_EQ(hex().controller().selection(), tk::TextSelection::collapsed(4));
  EXPECT_TRUE(reported.empty());

  type("3");
  EXPECT_TRUE(reported.empty());  // five digits report nothing
  type("f");
  EXPECT_EQ(hex().controller().text(), "12AB3F");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], QColor(0x12, 0xAB, 0x3F));
  type("9");  // a seventh digit is refused
  EXPECT_EQ(hex().controller().text(), "12AB3F");
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(HexColorFieldTest, AColourFromOutsideReplacesTheTextButTheEchoOfATypedOneDoesNot) {
  show(QColor(0x11, 0x22, 0x33));
  focusHex();
  clear();
  type("abc");
  // The three typed digits are an unfinished entry, and a colour from outside overwrites them.
  show(QColor(0xFF, 0x00, 0x00));  // another colour picked elsewhere
  EXPECT_EQ(hex().controller().text(), "FF0000");
  EXPECT_EQ(hex().controller().selection(), tk::TextSelection::collapsed(6));

  clear();
  type("00ff00");
  ASSERT_FALSE(reported.empty());
  // Moves the caret off the end. A rewrite of the text would put it back at 6, as seen above, so
  // an unmoved caret shows that the echo left the text alone.
  key(Qt::Key_Left);
  const tk::TextSelection caret = hex().controller().selection();
  show(reported.back());  // the caller echoes the reported colour
  EXPECT_EQ(hex().controller().text(), "00FF00");
  EXPECT_EQ(hex().controller().selection(), caret);
}

TEST(FormatHexColorEdit, KeepsTheCaretAfterTheDigitsBeforeIt) {
  const std::tuple<QString, int, QString, int> cases[] = {
      {"1z2", 2, "12", 1},       // the caret after "1z"
      {"12abzz", 6, "12AB", 4},
      {"abcdefab", 8, "ABCDEF", 6},
      {"", 0, "", 0},
  };
  // In "1z2" with the caret at 2, one hex digit stands before the caret, so it ends at 1. For
  // "abcdefab" the text is cut to six digits and the caret comes back from 8 to 6.
  for (const auto& [text, caret, kept, keptCaret] : cases) {
    const tk::TextEditingValue out = formatHexColorEdit({}, {text, tk::TextSelection::collapsed(caret), {}});
    EXPECT_EQ(out.text, kept) << text.toStdString();
    EXPECT_EQ(out.selection, tk::TextSelection::collapsed(keptCaret)) << text.toStdString();
  }
}

}  // namespace
}  // namespace ov

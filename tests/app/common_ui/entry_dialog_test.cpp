/*
 * Checks the text formatters on their own, then an integer entry dialog driven through the shared
 * dialogs fixture. The dialog test types into the open dialog's controller and taps Confirm. It
 * watches the result handle, which must stay incomplete while text is refused and yield the
 * converted number once text is accepted.
 */
#include "app/common/ui/entry_dialog.h"

#include "tests/app/common_ui/dialogs_fixture.h"

namespace ov::testing {
namespace {

// Runs typed text through a formatter list as one edit from empty, caret at the end.
QString typed(const std::vector<tk::TextInputFormatter>& formatters, const QString& text) {
  tk::TextEditingValue value{text, tk::TextSelection::collapsed(int(text.size())), {}};
  // Each formatter gets the previous one's output as the new value, so list order matters. The old
  // value is an empty edit for each of them.
  for (const auto& f : formatters) value = f(tk::TextEditingValue{}, value);
  return value.text;
}

TEST(TextInputLimits, FormattersFilterThenLimit) {
  struct Case {
    const char* name;
    std::vector<tk::TextInputFormatter> formatters;
    QString in, out;
  } cases[] = {
      {"limit", TextInputLimits::limit(5), QStringLiteral("abcdefgh"), QStringLiteral("abcde")},
      {"digits", TextInputLimits::digitsOnly(10), QStringLiteral("a1b2 3-4"), QStringLiteral("1234")},
      {"digits then limit", TextInputLimits::digitsOnly(3), QStringLiteral("12345"), QStringLiteral("123")},
      {"policy name", TextInputLimits::policyName(20), QStringLiteral("Proxy,A,,B"), QStringLiteral("ProxyAB")},
  };
  // With the digits filter, "a1b2 3-4" keeps four digits, under its limit of 10. "Proxy,A,,B"
  // loses its three commas and keeps seven characters, under 20.
  for (const Case& c : cases) EXPECT_EQ(typed(c.formatters, c.in), c.out) << c.name;
}

class EntryDialogTest : public DialogsFixture {
 protected:
  void SetUp() override { mount(); }
};

TEST_F(EntryDialogTest, RefusesEmptyTextUnlessTheFieldsValidatorSpeaksFirstAndConfirmsTheConvertedValue) {
  // The validator objects only to "0" and passes empty text, so the "cannot be empty" message must
  // come from the dialog itself.
  EntryField field{QStringLiteral("Port"), QString(), [](const QString& t) -> std::optional<QString> {
                     if (t == QStringLiteral("0")) return QStringLiteral("Port 0 is not allowed");
                     return std::nullopt;
                   }};
  auto port = service->showCommonDialog<int>(EntryDialog::of<int>(QStringLiteral("Mixed port"), field, 5,
                                                                  [](const QString& t) { return t.toInt(); }));
  tester.pumpAndSettle();
  auto* state = tester.findState<_EntryDialogState>();
  ASSERT_NE(state, nullptr);
  for (const auto& [text, error] : {std::pair{QString(), QStringLiteral("Value cannot be empty")},
                                    std::pair{QStringLiteral("0"), QStringLiteral("Port 0 is not allowed")}}) {
    state->controller().setText(text);
    ASSERT_TRUE(tap(QStringLiteral("Confirm")));
    EXPECT_FALSE(port.isCompleted());
    EXPECT_TRUE(showsText(error)) << error.toStdString();
  }
  state->controller().setText(QStringLiteral("7890"));
  ASSERT_TRUE(tap(QStringLiteral("Confirm")));
  EXPECT_EQ(port.value(), std::optional<int>(7890));
}

}  // namespace
}  // namespace ov::testing

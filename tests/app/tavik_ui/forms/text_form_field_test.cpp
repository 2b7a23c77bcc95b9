// Text form fields in a form, driven by keys: validation messages as the field's error, saving,
// resetting, controller hand-overs and the secret field's show/hide button.
#include "app/tavik_ui/forms/text_form_field.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "tests/app/tavik_ui/fields/field_fixture.h"
#include "toolkit/widgets/pointer_tester.h"

namespace tavik {
namespace {

// Places a field inside a Form and reaches both states: the form's through its global key, the
// field's by searching the tree. Either lookup needs pumpForm() to have run first.
class FormFieldFixture : public FieldFixture {
 protected:
  // A form around `f` in the fixture's 300-wide slot.
  void pumpForm(tk::WidgetRef f, tk::AutovalidateMode mode = tk::AutovalidateMode::disabled) {
    // Every call passes the same formKey, so pumping again updates the form already in the tree
    // instead of starting a new one. ControllerHandOvers depends on this to carry the field's
    // value from one configuration to the next.
    auto form = tk::make<tk::Form>(std::move(f), formKey);
    form->autovalidateMode = mode;
    pump(form);
  }
  // With a null controller the field makes its own. Only an empty text is refused, and `saved`
  // stays unset until the form saves.
  std::shared_ptr<TextFormField> required(tk::TextEditingController* c = nullptr, InputDecoration d = {}) {
    auto f = tk::make<TextFormField>(c, std::move(d), fieldKey);
    f->validator = [](const QString& v) { return v.isEmpty() ? std::optional<QString>(QStringLiteral("Required")) : std::nullopt; };
    f->focusNode = &node;
    f->clipboard = &clipboard;
    f->onSaved = [this](const QString& v) { saved = v; };
    return f;
  }
  tk::FormState& form() { return *formKey->currentState<tk::FormState>(); }
  std::optional<QString> shownError() { return decorator()->decoration.errorText; }
  TextFormFieldState& formField() { return *tester.findState<TextFormFieldState>(); }

  tk::GlobalKeyRef formKey = tk::makeGlobalKey();
  std::optional<QString> saved;
};

TEST_F(FormFieldFixture, ValidatorMessageIsTheErrorAndTheOwnErrorShowsOnlyWithoutOne) {
  // The controller starts out empty, so the validator would refuse the text; until something
  // validates, the decoration's own error is the one shown.
  pumpForm(required(&controller, InputDecoration{.errorText = QStringLiteral("Own")}), tk::AutovalidateMode::onUserInteraction);
  EXPECT_EQ(shownError(), QStringLiteral("Own")) << "before the form validates";
  EXPECT_FALSE(form().validate());
  // The message reaches the decoration only when the field rebuilds, hence the pump before reading
  // it.
  tester.pump();
  EXPECT_EQ(shownError(), QStringLiteral("Required"));
  focus();
  type("a");
  EXPECT_EQ(shownError(), QStringLiteral("Own")) << "the validator accepts the typed text";
  // Deleting the "a" leaves the text empty again, so the validator's message takes the place of
  // the own error once more.
  key(Qt::Key_Backspace);
  EXPECT_EQ(shownError(), QStringLiteral("Required")) << "each edit validates again";
  // The error line coming and going keeps the field focused and typing.
  type("b");
  EXPECT_EQ(controller.text(), QStringLiteral("b"));
  EXPECT_TRUE(node.hasFocus());
  EXPECT_TRUE(form().validate());
}

TEST_F(FormFieldFixture, SaveAndResetThroughTheForm) {
  auto f = required();
  f->initialValue = QStringLiteral("start");
  std::vector<QString> changes;
  f->onChanged = [&](const QString& v) { changes.push_back(v); };
  pumpForm(f);
  EXPECT_EQ(state().widget().controller->text(), QStringLiteral("start")) << "the own controller holds the initial value";
  focus();
  // Puts the caret behind "start", so the typed "ed" is appended and gives "started".
  key(Qt::Key_End);
  type("ed");
  EXPECT_EQ(formField().value(), QStringLiteral("started"));
  // One call for each typed character, each carrying the whole text so far.
  EXPECT_EQ(changes, (std::vector<QString>{"starte", "started"}));
  EXPECT_TRUE(form().validate());
  form().save();
  EXPECT_EQ(saved, QStringLiteral("started"));
  // Reset has to restore two things, the form value and the controller's text; both are checked
  // after the rebuild.
  form().reset();
  tester.pump();
  EXPECT_EQ(formField().value(), QStringLiteral("start"));
  EXPECT_EQ(state().widget().controller->text(), QStringLiteral("start"));
}

TEST_F(FormFieldFixture, ControllerHandOvers) {
  auto own = required();
  own->initialValue = QStringLiteral("one");
  pumpForm(own);
  // Kept only for the comparison below: this controller belongs to the field, which swaps it for
  // the configured one at the next pump.
  tk::TextEditingController* first = state().widget().controller;
  ASSERT_NE(first, &controller);

  // Set before the hand-over, so the field has to take "two" from the new controller and drop its
  // own "one".
  controller.setText(QStringLiteral("two"));
  pumpForm(required(&controller));
  EXPECT_EQ(formField().value(), QStringLiteral("two")) << "the form value moves to the configured controller";
  controller.setText(QStringLiteral("three"));
  tester.pump();
  EXPECT_EQ(formField().value(), QStringLiteral("three")) << "a program's change to the controller reaches the form";

  // The same text leaves the caret alone; another text replaces the value with no caret.
  controller.setSelection({1, 3});
  formField().didChange(QStringLiteral("three"));
  EXPECT_EQ(controller.selection(), (tk::TextSelection{1, 3}));
  // The value changed from outside the editor, so the old range 1 to 3 has no meaning in "four";
  // selection and composing range return to their defaults.
  formField().didChange(QStringLiteral("four"));
  EXPECT_EQ(controller.value(), (tk::TextEditingValue{QStringLiteral("four"), tk::TextSelection{}, tk::TextRange{}}));

  // Without a configured controller the field makes a fresh one, which must start from "four" and
  // not from an initial value.
  pumpForm(required());
  EXPECT_NE(state().widget().controller, &controller);
  EXPECT_EQ(state().widget().controller->text(), QStringLiteral("four")) << "a new own controller takes the last value";
  controller.setText(QStringLiteral("ignored"));
  tester.pump();
  EXPECT_EQ(formField().value(), QStringLiteral("four")) << "the old controller is no longer heard";
}

TEST_F(FormFieldFixture, SecretFieldShowsAndHidesItsText) {
  auto secret = tk::make<SecretTextFormField>(&controller, InputDecoration{.hintText = QStringLiteral("Key")});
  secret->maxLength = 4;
  secret->clipboard = &clipboard;
  pumpForm(secret);
  // Searches the tree on each call, because the toggle rebuilds the icon with another glyph and an
  // earlier reference would be stale.
  auto button = [&]() -> const GlyphIcon& {
    return static_cast<const GlyphIcon&>(tester.find([](tk::Element& e) { return dynamic_cast<const GlyphIcon*>(&e.widget()); })->widget());
  };
  EXPECT_TRUE(coreWidget().obscureText);
  EXPECT_EQ(coreWidget().maxLines, std::optional<int>(1));
  EXPECT_EQ(button().glyph, SecretTextFormField::shownGlyph());

  // This field was not given the fixture's focus node, so focus goes through the editor's own
  // state.
  tester.findState<tk::EditableTextState>()->focusNode().requestFocus();
  tester.pump(16ms);
  type("abcdef");
  EXPECT_EQ(controller.text(), QStringLiteral("abcd")) << "the limit is silent";
  EXPECT_FALSE(decorator()->decoration.counterText) << "no counter";

  tk::PointerTester pointer(tester);
  tk::RenderBox* glyph = dynamic_cast<tk::RenderBox*>(tester.find([](tk::Element& e) { return dynamic_cast<const GlyphIcon*>(&e.widget()); })->renderObject());
  // Computed once and used for both taps, so the button has to stay under this point when the text
  // is revealed.
  const QPointF at = glyph->localToGlobal(QPointF(glyph->size().width() / 2, glyph->size().height() / 2));
  pointer.tap(at);
  tester.pump(300ms);
  EXPECT_FALSE(coreWidget().obscureText);
  EXPECT_EQ(coreWidget().maxLines, std::nullopt) << "a shown secret wraps";
  EXPECT_EQ(button().glyph, SecretTextFormField::hiddenGlyph());
  pointer.tap(at);
  tester.pump(300ms);
  EXPECT_TRUE(coreWidget().obscureText);
  EXPECT_EQ(coreWidget().maxLines, std::optional<int>(1));
}

TEST(LimitedFormatters, AddALimitOnlyWithAMaxLength) {
  EXPECT_TRUE(limitedFormatters({}, std::nullopt).empty());
  const auto upper = [](const tk::TextEditingValue&, const tk::TextEditingValue& n) {
    tk::TextEditingValue v = n;
    v.text = v.text.toUpper();
    return v;
  };
  const auto limited = limitedFormatters({upper}, 2);
  // The caller's formatter plus the one added for the limit.
  ASSERT_EQ(limited.size(), 2u);
  tk::TextEditingValue v{QStringLiteral("abc"), tk::TextSelection::collapsed(3), {}};
  for (const auto& f : limited) v = f({}, v);
  EXPECT_EQ(v.text, QStringLiteral("AB")) << "the caller's formatters run before the limit";
}

}  // namespace
}  // namespace tavik

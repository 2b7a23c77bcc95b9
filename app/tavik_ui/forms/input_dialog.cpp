/*
 * Shows a one-field prompt as a modal route whose result is the entered text. The state owns the
 * controller, which feeds the field, the choice of first action and the result. The submit button
 * and the field's own submission both go through submit(), which validates before popping.
 * Cancelling pops without a result.
 */
#include "app/tavik_ui/forms/input_dialog.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/fields/field_label.h"
#include "app/tavik_ui/fields/input_decoration.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik {

std::unique_ptr<tk::StateBase> InputDialog::createState() const { return std::make_unique<InputDialogState>(); }

void InputDialogState::initState() {
  _controller = std::make_unique<tk::TextEditingController>(widget().value);
  // The range covers the whole text, counted in QString's UTF-16 units: "abc" gives 0 to 3. Typing
  // then replaces the old value.
  if (widget().selectAll) _controller->setSelection({0, int(widget().value.size())});
  // The first action follows the text: reset while it differs from the reset value.
  _listener = _controller->addListener([this] {
    if (mounted() && widget().resetValue) setState();
  });
}

void InputDialogState::dispose() {
  // The listener must go while the controller it is registered on still exists.
  _controller->removeListener(_listener);
  _controller.reset();
}

// With a reset value of "80", the text "8080" offers reset and "80" offers cancel. Without a reset
// value it is always cancel.
bool InputDialogState::offersReset() const { return widget().resetValue && _controller->text() != *widget().resetValue; }

void InputDialogState::submit() {
  // A failing validator keeps the dialog open with the text intact.
  if (auto* form = _formKey->currentState<tk::FormState>(); form && !form->validate()) return;
  tk::Navigator::of(context()).maybePop(tk::RouteResult(_controller->text()));
}

// Pops the reset value itself, past the validator and without touching the field's text.
void InputDialogState::resetToDefault() {
  if (widget().resetValue) tk::Navigator::of(context()).maybePop(tk::RouteResult(*widget().resetValue));
}

tk::WidgetRef InputDialogState::build(tk::BuildContext& context) {
  const InputDialog& w = widget();
  const UiLocalizations& words = UiLocalizations::of(context);

  InputDecoration decoration;
  decoration.hintText = w.hintText ? w.hintText : w.labelText;
  decoration.suffixText = w.suffixText;
  decoration.enabled = true;

  tk::WidgetRef field;
  const auto submitted = [this](const QString&) { submit(); };
  // The secret field takes the length limit directly, while the plain one gets it as part of its
  // formatters. The keyboard type applies to the plain field only.
  if (w.obscureText) {
    auto f = tk::make<SecretTextFormField>(_controller.get(), decoration);
    f->maxLength = w.maxLength;
    f->inputFormatters = w.inputFormatters;
    f->onFieldSubmitted = submitted;
    f->validator = w.validator;
    f->autofocus = w.selectAll;
    f->clipboard = w.clipboard;
    field = f;
  } else {
    auto f = tk::make<TextFormField>(_controller.get(), decoration);
    f->keyboardType = w.keyboardType.value_or(tk::TextInputType::url);
    f->inputFormatters = limitedFormatters(w.inputFormatters, w.maxLength);
    f->onFieldSubmitted = submitted;
    f->autofocus = w.selectAll;
    f->maxLines = std::nullopt;  // grows with its text
    f->minLines = 1;
    f->submitOnEnter = true;  // the value is one line that wraps, not a text of lines
    f->validator = w.validator;
    f->clipboard = w.clipboard;
    field = f;
  }
  // The field is named by what the dialog asks for.
  auto form = tk::make<tk::Form>(tk::make<FieldLabel>(w.labelText.value_or(w.title), field), _formKey);
  // The initial value shows no error until the user interacts with the form; submit() validates
  // regardless.
  form->autovalidateMode = tk::AutovalidateMode::onUserInteraction;

  const bool reset = offersReset();
  // The callback runs after this build, so it takes the state's own context; the parameter of the
  // same name is not captured.
  auto first = tk::make<TextButton>(reset ? std::function<void()>([this] { resetToDefault(); })
                                          : std::function<void()>([this] { tk::Navigator::of(this->context()).maybePop(); }),
                                    tk::make<tk::Text>(reset ? words.reset() : words.cancel()));
  auto second = tk::make<TextButton>([this] { submit(); }, tk::make<tk::Text>(words.submit()));
  // The form alert fills its fields (radius 24, padding 10 x 12) on the actions' fill.
  auto alert = tk::make<AlertDialog>(w.title, form, /*isForm=*/true);
  alert->actions = {first, second};
  return alert;
}

// The builder holds a shared reference to the dialog, so its configuration lives at least as long
// as the builder.
tk::Future<std::optional<QString>> showInputDialog(tk::NavigatorState& navigator, std::shared_ptr<const InputDialog> dialog) {
  // The alert is content only: centred here, with room to the window's edges.
  auto route = std::make_shared<tk::ModalDialogRoute>(
      [dialog](tk::BuildContext&) -> tk::WidgetRef { return tk::make<tk::Center>(tk::make<tk::Padding>(tk::EdgeInsets::all(24), dialog)); },
                                                      QStringLiteral("input dialog"));
  return navigator.push<QString>(route);
}

}  // namespace tavik

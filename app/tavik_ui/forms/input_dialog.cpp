#include "app/tavik_ui/forms/input_dialog.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/fields/input_decoration.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik {

std::unique_ptr<tk::StateBase> InputDialog::createState() const { return std::make_unique<InputDialogState>(); }

void InputDialogState::initState() {
  _controller = std::make_unique<tk::TextEditingController>(widget().value);
  if (widget().selectAll) _controller->setSelection({0, int(widget().value.size())});
  // The first action follows the text: reset while it differs from the reset value.
  _listener = _controller->addListener([this] {
    if (mounted() && widget().resetValue) setState();
  });
}

void InputDialogState::dispose() {
  _controller->removeListener(_listener);
  _controller.reset();
}

bool InputDialogState::offersReset() const { return widget().resetValue && _controller->text() != *widget().resetValue; }

void InputDialogState::submit() {
  if (auto* form = _formKey->currentState<tk::FormState>(); form && !form->validate()) return;
  tk::Navigator::of(context()).maybePop(tk::RouteResult(_controller->text()));
}

void InputDialogState::resetToDefault() {
  if (widget().resetValue) tk::Navigator::of(context()).maybePop(tk::RouteResult(*widget().resetValue));
}

tk::WidgetRef InputDialogState::build(tk::BuildContext& context) {
  const InputDialog& w = widget();
  const ThemeDataRef theme = Theme::of(context);
  const ColorScheme& scheme = theme->colorScheme;
  const UiLocalizations& words = UiLocalizations::of(context);

  InputDecoration decoration;
  decoration.hintText = w.hintText ? w.hintText : w.labelText;
  decoration.suffixText = w.suffixText;
  decoration.enabled = true;

  tk::WidgetRef field;
  const auto submitted = [this](const QString&) { submit(); };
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
  auto form = tk::make<tk::Form>(field, _formKey);
  form->autovalidateMode = tk::AutovalidateMode::onUserInteraction;
  // The dialog's input look: a filled field of radius 24.
  auto input = tk::make<FilledInputTheme>(form);
  input->borderRadius = tk::BorderRadius::circular(24);
  input->contentPadding = tk::EdgeInsets::symmetric(10, 12);

  const bool reset = offersReset();
  auto first = tk::make<TextButton>(reset ? std::function<void()>([this] { resetToDefault(); })
                                          : std::function<void()>([this] { tk::Navigator::of(this->context()).maybePop(); }),
                                    tk::make<tk::Text>(reset ? words.reset() : words.cancel()));
  auto second = tk::make<TextButton>([this] { submit(); }, tk::make<tk::Text>(words.submit()));
  auto actions = tk::make<tk::Row>(std::vector<tk::WidgetRef>{first, second});
  actions->mainAxisAlignment = tk::MainAxisAlignment::end;
  actions->spacing = 8;

  tk::TextStyle titleStyle = AppTextStyleExt::of(AppTextStyle::title3, context, true);
  titleStyle.color = scheme.onSurface;
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      tk::make<tk::Text>(w.title, titleStyle), tk::make<tk::SizedBox>(std::nullopt, 16.0), input,
      tk::make<tk::SizedBox>(std::nullopt, 20.0), actions});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

  auto surface = tk::make<Surface>(tk::make<tk::Padding>(tk::EdgeInsets::all(InputDialog::kPadding), column));
  surface->color = scheme.surfaceContainerHigh;
  surface->shape = AppShape::all(InputDialog::kRadius);
  surface->absorbsHits = true;
  auto sized = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(InputDialog::kMinWidth, InputDialog::kMaxWidth, 0, tk::kInfinity), surface);
  return tk::make<tk::Center>(tk::make<tk::Padding>(tk::EdgeInsets::all(24), sized));
}

tk::Future<std::optional<QString>> showInputDialog(tk::NavigatorState& navigator, std::shared_ptr<const InputDialog> dialog) {
  auto route = std::make_shared<tk::ModalDialogRoute>([dialog](tk::BuildContext&) -> tk::WidgetRef { return dialog; },
                                                      QStringLiteral("input dialog"));
  return navigator.push<QString>(route);
}

}  // namespace tavik

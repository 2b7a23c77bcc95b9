#pragma once
// A dialog that asks for one text value: a form alert holding one field and two actions (cancel
// or reset, and submit). The caller's validator must accept the
// text before the dialog closes with it.

#include "app/tavik_ui/forms/text_form_field.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tavik {

class InputDialog final : public tk::StatefulWidget {
 public:
  InputDialog(QString title, QString value, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), title(std::move(title)), value(std::move(value)) {}
  QString title;
  QString value;  // the initial text
  std::optional<QString> labelText;  // the hint when there is no hintText
  std::optional<QString> hintText;
  std::optional<QString> suffixText;
  // When set, the first action resets to it while the text differs from it.
  std::optional<QString> resetValue;
  tk::FormField<QString>::Validator validator;
  bool obscureText = false;  // the secret field with its show/hide button
  std::optional<int> maxLength;  // a silent limit: no counter
  std::vector<tk::TextInputFormatter> inputFormatters;
  // The plain field's kind of text; none: a URL (the secret field ignores it).
  std::optional<tk::TextInputType> keyboardType;
  // Selects the whole initial text and focuses the field when shown.
  bool selectAll = false;
  tk::Clipboard* clipboard = nullptr;  // null: the system's

  std::unique_ptr<tk::StateBase> createState() const override;
};

class InputDialogState final : public tk::State<InputDialog> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  tk::TextEditingController& controller() { return *_controller; }
  // Closes with the text once the form validates.
  void submit();
  // Closes with the reset value.
  void resetToDefault();
  // Whether the first action is reset (the text differs from the reset value) or cancel.
  bool offersReset() const;

 private:
  tk::GlobalKeyRef _formKey = tk::makeGlobalKey();
  std::unique_ptr<tk::TextEditingController> _controller;
  tk::ListenerId _listener = 0;
};

// Opens `dialog` over `navigator`. Completes with the entered text, the reset value, or none
// when the user cancels or dismisses it.
tk::Future<std::optional<QString>> showInputDialog(tk::NavigatorState& navigator, std::shared_ptr<const InputDialog> dialog);

}  // namespace tavik

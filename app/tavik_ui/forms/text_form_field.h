#pragma once
// The kit's text field as a form field: its text is the form value, the validator's message is
// the decoration's error. The secret variant hides its text behind a show/hide button.

#include "app/models/glyph.h"
#include "app/tavik_ui/fields/input_decoration.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/text/text_input_type.h"
#include "toolkit/widgets/form.h"

#include <memory>
#include <optional>

namespace tk {
class Clipboard;
}

namespace tavik {

// `formatters` followed, when `maxLength` is set, by a silent grapheme limit of that length.
std::vector<tk::TextInputFormatter> limitedFormatters(std::vector<tk::TextInputFormatter> formatters, std::optional<int> maxLength);

class TextFormField : public tk::FormField<QString> {
 public:
  // With a controller (the creator's, outliving the field) the form value starts at its text;
  // without one the field owns a controller holding `initialValue`. Enabled follows the
  // decoration's `enabled`.
  TextFormField(tk::TextEditingController* controller, InputDecoration decoration, tk::KeyRef key = nullptr);
  tk::TextEditingController* controller;
  InputDecoration decoration;
  std::vector<tk::TextInputFormatter> inputFormatters;
  std::function<void(const QString&)> onFieldSubmitted;
  // After the form value has been updated.
  std::function<void(const QString&)> onChanged;
  bool autofocus = false;
  tk::FocusNode* focusNode = nullptr;
  std::optional<int> maxLines = 1;  // none: grows with its text
  std::optional<int> minLines;
  std::optional<bool> submitOnEnter;  // none: only a one-line field submits on Enter
  bool obscureText = false;
  tk::TextInputType keyboardType = tk::TextInputType::text;
  tk::TextInputAction textInputAction = tk::TextInputAction::unspecified;
  bool autocorrect = true;
  bool enableSuggestions = true;
  tk::TextAlign textAlign = tk::TextAlign::start;
  tk::Clipboard* clipboard = nullptr;  // null: the system's
  std::unique_ptr<tk::StateBase> createState() const override;
};

class TextFormFieldState final : public tk::FormFieldState<QString> {
 public:
  const TextFormField& field() const { return static_cast<const TextFormField&>(widgetBase()); }
  tk::TextEditingController& effectiveController() { return field().controller ? *field().controller : *_own; }
  // The form value, and the controller's text when that differs (the caret then unset).
  void didChange(const QString& value) override;
  void reset() override;

  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;

 protected:
  tk::WidgetRef buildField(tk::BuildContext& context) override;

 private:
  void listen(tk::TextEditingController* controller);
  void controllerChanged();
  std::unique_ptr<tk::TextEditingController> _own, _retired;
  tk::TextEditingController* _listened = nullptr;
  tk::ListenerId _listener = 0;
};

// A form field for passwords and keys: obscured at first, with a button that shows the text
// (which may then wrap over several lines) or hides it again.
class SecretTextFormField final : public tk::StatefulWidget {
 public:
  SecretTextFormField(tk::TextEditingController* controller, InputDecoration decoration = {}, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(controller), decoration(std::move(decoration)) {}
  tk::TextEditingController* controller;  // the creator's, outliving the field
  InputDecoration decoration;
  std::optional<int> maxLength;  // a silent limit: no counter
  std::vector<tk::TextInputFormatter> inputFormatters;
  std::function<void(const QString&)> onFieldSubmitted;
  tk::FormField<QString>::Validator validator;
  bool autofocus = false;
  tk::Clipboard* clipboard = nullptr;
  std::unique_ptr<tk::StateBase> createState() const override;
  static const ov::Glyph& shownGlyph();   // an open eye: the text is hidden, press to show it
  static const ov::Glyph& hiddenGlyph();  // a struck-through eye: press to hide the text
};

class SecretTextFormFieldState final : public tk::State<SecretTextFormField> {
 public:
  bool obscured() const { return _obscured; }
  void toggle();
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  bool _obscured = true;
};

}  // namespace tavik

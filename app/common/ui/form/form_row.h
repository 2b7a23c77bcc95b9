#pragma once

// The rows every form is built from: `FormRow`, one labelled row of a grouped section with an
// optional value control; `FormRowTextField`, the borderless field on a row's value side; and
// `FormRowSecretTextField`, the same for a secret, with a show/hide button. They hold nothing
// of the edited record: callers own the controllers, validate, and pass errors back in.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/models/glyph.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/text/text_input_type.h"
#include "toolkit/widgets/component.h"

namespace tk {
class FocusNode;
}

namespace ov {

class FormRow final : public tk::StatelessWidget {
 public:
  explicit FormRow(QString title, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), title(std::move(title)) {}
  QString title;
  std::optional<tk::TextStyle> titleStyle;
  tk::WidgetRef leading;
  tk::WidgetRef trailing;  // the value control
  bool hasError = false;   // the row the current problem names
  std::function<void()> onTap;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kGap = 16;  // between the title and the value area
};

class FormRowTextField final : public tk::StatelessWidget {
 public:
  FormRowTextField() = default;
  tk::TextEditingController* controller = nullptr;  // the caller's, outliving the field
  std::optional<QString> initialValue;              // without a controller
  tk::FocusNode* focusNode = nullptr;
  std::optional<QString> hintText;  // "Required" or "Optional", as a rule
  tk::TextInputType keyboardType = tk::TextInputType::text;
  tk::TextInputAction textInputAction = tk::TextInputAction::unspecified;  // next field, or done
  std::vector<tk::TextInputFormatter> inputFormatters;
  bool obscureText = false;
  bool autofocus = false;
  bool autocorrect = true;
  bool enableSuggestions = true;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // Typed text sits this far beyond the value area toward the end edge; the placeholder stops
  // this far short of where typed text ends.
  static constexpr double kEndShift = 3;
};

class FormRowSecretTextField final : public tk::StatefulWidget {
 public:
  FormRowSecretTextField() = default;
  tk::TextEditingController* controller = nullptr;
  tk::FocusNode* focusNode = nullptr;
  std::optional<QString> hintText;
  tk::TextInputAction textInputAction = tk::TextInputAction::unspecified;
  std::vector<tk::TextInputFormatter> inputFormatters;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FormRowSecretTextFieldState final : public tk::State<FormRowSecretTextField> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool obscured() const { return _obscured; }
  void toggle();

 private:
  bool _obscured = true;  // masked each time the row is created
};

const Glyph& checkGlyph();
const Glyph& eyeGlyph();
const Glyph& eyeSlashGlyph();

}  // namespace ov

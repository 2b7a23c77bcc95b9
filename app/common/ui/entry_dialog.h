#pragma once

// Asking for one value in an alert: a validated text field and "Confirm"; the formatter lists
// that keep fields within a length, and to digits or to policy names without commas.

#include "toolkit/navigation/navigator.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

namespace TextInputLimits {
// At most n characters.
std::vector<tk::TextInputFormatter> limit(int n);
// Digits 0-9 only, at most n.
std::vector<tk::TextInputFormatter> digitsOnly(int n);
// Every "," removed, at most n.
std::vector<tk::TextInputFormatter> policyName(int n);
// One line: every line break removed, at most n.
std::vector<tk::TextInputFormatter> singleLine(int n);
}  // namespace TextInputLimits

// The value the dialog edits: its label, its initial text and its validator.
struct EntryField {
  QString label;
  QString value;
  std::function<std::optional<QString>(const QString&)> validator;
};

// Pops with the converter's value of the accepted text (shown through Dialogs.showCommonDialog).
class EntryDialog final : public tk::StatefulWidget {
 public:
  EntryDialog(QString title, EntryField field, int maxLength, std::function<tk::RouteResult(const QString&)> converter)
      : title(std::move(title)), field(std::move(field)), maxLength(maxLength), converter(std::move(converter)) {}
  template <class T>
  static std::shared_ptr<EntryDialog> of(QString title, EntryField field, int maxLength, std::function<T(const QString&)> convert) {
    return std::make_shared<EntryDialog>(std::move(title), std::move(field), maxLength,
                                         [convert](const QString& text) { return tk::RouteResult(convert(text)); });
  }
  QString title;
  EntryField field;
  int maxLength;
  std::function<tk::RouteResult(const QString&)> converter;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _EntryDialogState final : public tk::State<EntryDialog> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const EntryField& valueField() const { return widget().field; }
  tk::TextEditingController& controller() { return *_controller; }
  // Closes with the converted text once the form validates.
  void _submit();

 private:
  tk::WidgetRef _buildForm(tk::BuildContext& context);
  std::unique_ptr<tk::TextEditingController> _controller;
  tk::GlobalKeyRef _formKey = tk::makeGlobalKey();
};

}  // namespace ov

/*
 * Runs a one-field dialog and defines the input formatters that fields can share. The state makes
 * a text controller from the entry's initial value, and both Enter and the Confirm button lead to
 * _submit(). That validates the form through its key and pops the route with the converted text.
 */
#include "app/common/ui/entry_dialog.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/forms/text_form_field.h"
#include "toolkit/widgets/form.h"
#include "toolkit/widgets/text.h"

#include <cassert>

namespace ov {

namespace {

// Drops the characters `keep` refuses; the selection moves left by what went before it.
tk::TextInputFormatter filtering(std::function<bool(QChar)> keep) {
  return [keep](const tk::TextEditingValue&, const tk::TextEditingValue& next) {
    tk::TextEditingValue out = next;
    out.text.clear();
    // Counts the dropped characters before an offset. With commas refused, "a,b,c" and the cursor
    // at 4 lose two before it, so the cursor lands at 2 in "abc".
    auto moved = [&](int offset) {
      int removed = 0;
      for (int i = 0; i < offset && i < next.text.size(); ++i) removed += keep(next.text[i]) ? 0 : 1;
      return offset - removed;
    };
    for (const QChar ch : next.text)
      if (keep(ch)) out.text += ch;
    // Equal lengths mean nothing was dropped, so the edit passes through with its composing range
    // intact.
    if (out.text.size() == next.text.size()) return next;
    if (next.selection.isValid()) out.selection = {moved(next.selection.base), moved(next.selection.extent)};
    // The old composing range counts positions in the unfiltered text and would no longer fit.
    out.composing = {};
    return out;
  };
}

}  // namespace

std::vector<tk::TextInputFormatter> TextInputLimits::limit(int n) { return {tk::lengthLimitingFormatter(n)}; }

std::vector<tk::TextInputFormatter> TextInputLimits::digitsOnly(int n) {
  // Filtering comes first so that refused characters don't use up the length: "12-34" with a limit
  // of 4 gives "1234", not "123".
  return {filtering([](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }), tk::lengthLimitingFormatter(n)};
}

std::vector<tk::TextInputFormatter> TextInputLimits::policyName(int n) {
  return {filtering([](QChar c) { return c != QLatin1Char(','); }), tk::lengthLimitingFormatter(n)};
}

std::vector<tk::TextInputFormatter> TextInputLimits::singleLine(int n) {
  return {filtering([](QChar c) { return c != QLatin1Char('\n') && c != QLatin1Char('\r'); }), tk::lengthLimitingFormatter(n)};
}

std::unique_ptr<tk::StateBase> EntryDialog::createState() const { return std::make_unique<_EntryDialogState>(); }

void _EntryDialogState::initState() {
  assert(!_controller);  // made once, with the field's initial text
  _controller = std::make_unique<tk::TextEditingController>(widget().field.value);
}

void _EntryDialogState::dispose() { _controller.reset(); }

void _EntryDialogState::_submit() {
  // A failed validation leaves the dialog open with the text in place.
  if (auto* form = _formKey->currentState<tk::FormState>(); form && !form->validate()) return;
  tk::Navigator::of(context()).pop(widget().converter(_controller->text()));
}

tk::WidgetRef _EntryDialogState::_buildForm(tk::BuildContext& context) {
  tavik::InputDecoration decoration;
  decoration.hintText = widget().field.label;  // the kit's fields show their label as the hint
  decoration.enabled = true;
  auto field = tk::make<tavik::TextFormField>(_controller.get(), decoration);
  field->inputFormatters = TextInputLimits::limit(widget().maxLength);
  field->maxLines = std::nullopt;  // long text wraps and the field grows
  field->minLines = 1;
  // The field can span several lines, so Enter is set to submit.
  field->submitOnEnter = true;
  field->onFieldSubmitted = [this](const QString&) { _submit(); };
  field->validator = [validator = widget().field.validator,
                      empty = AppLocalizations::of(context).emptyTip(AppLocalizations::of(context).value())](
                         const QString& text) -> std::optional<QString> {
    // The entry's own validator goes first, so its message wins. If it accepts empty text, the
    // check after it still refuses it.
    if (validator)
      if (std::optional<QString> error = validator(text)) return error;
    if (text.isEmpty()) return empty;
    return std::nullopt;
  };
  // The key belongs to the state, so _submit() finds the same form after a rebuild.
  auto form = tk::make<tk::Form>(field, _formKey);
  form->autovalidateMode = tk::AutovalidateMode::onUserInteraction;
  return form;
}

tk::WidgetRef _EntryDialogState::build(tk::BuildContext& context) {
  auto dialog = tk::make<tavik::AlertDialog>(widget().title, _buildForm(context), true, false);
  dialog->actions.push_back(tk::make<tavik::TextButton>([this] { _submit(); }, tk::make<tk::Text>(AppLocalizations::of(context).confirm())));
  return dialog;
}

}  // namespace ov

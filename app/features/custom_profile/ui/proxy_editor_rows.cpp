/*
 * Builds the editor's rows from plain values, each as a FormRow with a label, an optional leading
 * widget and a control at the end. The rows keep no copy of the proxy: a change is reported
 * through a callback, and a switch or picker shows it once the editor rebuilds the row with the
 * new value.
 */
#include "app/features/custom_profile/ui/proxy_editor_rows.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/rows/list_item.h"
#include "app/features/custom_profile/proxy_editor_fields.h"
#include "app/common/ui/form/form_row.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

WidgetRef proxyTextRow(tk::BuildContext& context, ProxyTextRowSpec spec) {
  auto field = tk::make<FormRowTextField>();
  // The key ties the field's state to the identity. The initial value is read when that state is
  // created, so a value changed from outside needs a new identity to appear.
  field->key = tk::valueKey(spec.identity);
  field->initialValue = spec.value;
  field->hintText = spec.hintText ? *spec.hintText : AppLocalizations::of(context).optional();
  field->keyboardType = spec.digitsOnly ? tk::TextInputType::number : tk::TextInputType::text;
  // digitsOnly wins when policyName is set as well; the maximum length applies in all three cases.
  field->inputFormatters = spec.digitsOnly    ? TextInputLimits::digitsOnly(spec.maxLength)
                           : spec.policyName ? TextInputLimits::policyName(spec.maxLength)
                                             : TextInputLimits::limit(spec.maxLength);
  field->obscureText = spec.obscureText;
  if (spec.obscureText) {
    field->autocorrect = false;
    field->enableSuggestions = false;
  }
  // Typing 443 in a digits field reports the number 443, and clearing it reports null rather than
  // an empty string. Other fields report their text as it is, even when empty.
  field->onChanged = [digits = spec.digitsOnly, onChanged = std::move(spec.onChanged)](const QString& text) {
    if (!onChanged) return;
    if (!digits) return onChanged(Json(toUtf8(text)));
    const auto number = proxyEditorDigits(text);
    onChanged(number ? Json(*number) : Json());
  };
  WidgetRef trailing = field;
  if (spec.suffix) {
    // The field is flexible, so it gives up width to the suffix instead of pushing it out of the
    // row.
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{WidgetRef(tk::make<tk::Flexible>(field)), spec.suffix});
    row->mainAxisSize = tk::MainAxisSize::min;
    trailing = row;
  }
  auto row = tk::make<FormRow>(spec.label);
  row->leading = spec.leading;
  row->trailing = trailing;
  row->hasError = spec.invalid;
  return row;
}

WidgetRef proxySwitchRow(std::function<void(bool)> onChanged, const QString& label, bool value, WidgetRef leading) {
  auto row = tk::make<FormRow>(label);
  row->leading = std::move(leading);
  // Ignores the state the switch reports and sends the opposite of the value the row was built
  // with, just as a tap on the row does: built with true, both send false.
  row->trailing = tk::make<tavik::Switch>(value, [onChanged, value](bool) { onChanged(!value); }, label);
  row->onTap = [onChanged, value] { onChanged(!value); };
  return row;
}

WidgetRef proxyPickerRow(tk::BuildContext& context, std::function<void()> onTap, const QString& label,
                         const QString& value, WidgetRef leading) {
  auto text = tk::make<tk::Text>(value, tavik::BuildContextExtension::listValueStyle(context));
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  // Only the text may shrink, so a long value ends in an ellipsis and the chevron keeps its full
  // size.
  auto trailing = tk::make<tk::Row>(std::vector<WidgetRef>{
      WidgetRef(tk::make<tk::Flexible>(text)), WidgetRef(tk::make<tavik::GlyphIcon>(forwardChevronGlyph(), std::nullopt, 16.0))});
  trailing->mainAxisSize = tk::MainAxisSize::min;
  trailing->mainAxisAlignment = tk::MainAxisAlignment::end;
  trailing->spacing = 4;
  auto row = tk::make<FormRow>(label);
  row->leading = std::move(leading);
  row->trailing = trailing;
  row->onTap = std::move(onTap);
  return row;
}

}  // namespace ov

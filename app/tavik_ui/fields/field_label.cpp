/*
 * Carries a label down the widget tree and has the widgets that read it rebuild when its text
 * changes.
 */
#include "app/tavik_ui/fields/field_label.h"

namespace tavik {

bool FieldLabel::updateShouldNotify(const tk::InheritedWidget& old) const {
  return static_cast<const FieldLabel&>(old).label != label;
}

QString FieldLabel::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<FieldLabel>();
  return scope ? scope->label : QString();
}

}  // namespace tavik

/*
 * Picks the text styles of lists by size and reads the list-size and floating-bar scopes from the
 * tree.
 */
#include "app/tavik_ui/list_text/list_text_scope.h"

namespace tavik {

namespace ListTextScaleExt {

// Compact shifts the styles down a step: its title takes the regular subtitle's style and its
// subtitle the regular header's.
AppTextStyle titleStyle(ListTextScale s) { return s == ListTextScale::compact ? AppTextStyle::subheadline : AppTextStyle::body; }
AppTextStyle subtitleStyle(ListTextScale s) {
  return s == ListTextScale::compact ? AppTextStyle::footnote : AppTextStyle::subheadline;
}
AppTextStyle headerStyle(ListTextScale s) { return s == ListTextScale::compact ? AppTextStyle::caption1 : AppTextStyle::footnote; }

QString text(ListTextScale s) {
  return s == ListTextScale::compact ? QStringLiteral("ListTextScale.compact") : QStringLiteral("ListTextScale.regular");
}

}  // namespace ListTextScaleExt

ListTextScale ListTextScope::of(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<ListTextScope>() ? ListTextScale::compact : ListTextScale::regular;
}

bool FloatingBarScope::updateShouldNotify(const tk::InheritedWidget& old) const {
  return !(static_cast<const FloatingBarScope&>(old).extent == extent);
}

std::optional<double> FloatingBarScope::of(tk::BuildContext& context) {
  const auto* s = context.dependOnInheritedWidgetOfExactType<FloatingBarScope>();
  // No scope gives nullopt, which callers can tell from a scope whose extent is 0.
  return s ? std::optional(s->extent) : std::nullopt;
}

}  // namespace tavik

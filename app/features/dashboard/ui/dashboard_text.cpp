/*
 * Each style starts from an entry of the type ramp resolved for the context, and single fields of
 * that copy are then overwritten; the line helper turns such a style into a text that cannot grow
 * past one row.
 */
#include "app/features/dashboard/ui/dashboard_text.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/text.h"

namespace ov::DashboardText {

using tavik::AppTextStyle;
namespace ramp = tavik::AppTextStyleExt;

namespace {
// Takes the style by value, so the tint lands on a copy.
tk::TextStyle coloured(tk::TextStyle style, QColor color) {
  style.color = color;
  return style;
}
}  // namespace

tk::TextStyle cardTitle(tk::BuildContext& context) {
  return coloured(ramp::of(AppTextStyle::footnote, context, true),
                  tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant);
}

tk::TextStyle mobileCardTitle(tk::BuildContext& context) {
  return coloured(ramp::of(AppTextStyle::subheadline, context, true), tavik::BuildContextExtension::colorScheme(context).onSurface);
}

tk::TextStyle label(tk::BuildContext& context) {
  tk::TextStyle s = coloured(ramp::of(AppTextStyle::caption1, context), tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant);
  s.tabularFigures = true;
  return s;
}

tk::TextStyle figure(tk::BuildContext& context, AppTextStyle entry, std::optional<QColor> color) {
  tk::TextStyle s = ramp::of(entry, context, true);
  s.tabularFigures = true;
  // Derived from the resolved size, so it follows whichever entry was passed: a size of 28 gives
  // −0.56.
  s.letterSpacing = -0.02 * s.resolvedFontSize();
  // Without a colour the ramp entry keeps its own.
  if (color) s.color = *color;
  return s;
}

tk::TextStyle unit(tk::BuildContext& context, std::optional<AppTextStyle> entry) {
  return coloured(ramp::of(entry.value_or(AppTextStyle::subheadline), context, true),
                  tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant);
}

tk::WidgetRef line(const QString& text, const tk::TextStyle& style) {
  auto t = tk::make<tk::Text>(text, style);
  t->maxLines = 1;
  // Together with the single line this keeps a long text from adding height to its card.
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

}  // namespace ov::DashboardText

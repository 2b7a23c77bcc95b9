#include "app/tavik_ui/theme/theme_records.h"

#include <algorithm>

namespace tavik {

tk::BoxConstraints VisualDensity::effectiveConstraints(const tk::BoxConstraints& c) const {
  const QPointF d = baseSizeAdjustment();
  tk::BoxConstraints out = c;
  out.minWidth = std::max(0.0, std::min(c.minWidth + d.x(), c.maxWidth));
  out.minHeight = std::max(0.0, std::min(c.minHeight + d.y(), c.maxHeight));
  return out;
}

ButtonStyle ButtonStyle::merge(const std::optional<ButtonStyle>& other) const {
  if (!other) return *this;
  ButtonStyle s;
  s.padding = padding ? padding : other->padding;
  s.iconSize = iconSize ? iconSize : other->iconSize;
  s.visualDensity = visualDensity ? visualDensity : other->visualDensity;
  s.tapTargetSize = tapTargetSize ? tapTargetSize : other->tapTargetSize;
  s.pressLook = pressLook ? pressLook : other->pressLook;
  return s;
}

ButtonThemeData ButtonThemeData::copyWith(std::optional<ButtonStyle> f, std::optional<ButtonStyle> i,
                                          std::optional<ButtonStyle> t) const {
  ButtonThemeData d = *this;
  if (f) d.filled = f;
  if (i) d.icon = i;
  if (t) d.text = t;
  return d;
}

ButtonThemeData ButtonThemeData::merge(const ButtonThemeData& other) const {
  auto one = [](const std::optional<ButtonStyle>& mine, const std::optional<ButtonStyle>& theirs) {
    return mine ? std::optional(mine->merge(theirs)) : theirs;
  };
  return {one(icon, other.icon), one(text, other.text), one(filled, other.filled), one(outlined, other.outlined)};
}

InputDecorationThemeData InputDecorationThemeData::copyWith(const Changes& c) const {
  InputDecorationThemeData d = *this;
  if (c.border) d.border = *c.border;
  if (c.contentPadding) d.contentPadding = c.contentPadding;
  if (c.disabledBorder) d.disabledBorder = *c.disabledBorder;
  if (c.enabledBorder) d.enabledBorder = *c.enabledBorder;
  if (c.errorBorder) d.errorBorder = *c.errorBorder;
  if (c.fillColor) d.fillColor = c.fillColor;
  if (c.focusedBorder) d.focusedBorder = *c.focusedBorder;
  if (c.focusedErrorBorder) d.focusedErrorBorder = *c.focusedErrorBorder;
  return d;
}

bool InputDecorationThemeData::operator==(const InputDecorationThemeData& o) const {
  auto same = [](const AppInputBorderRef& a, const AppInputBorderRef& b) { return a == b || (a && b && *a == *b); };
  return contentPadding == o.contentPadding && isDense == o.isDense && isCollapsed == o.isCollapsed &&
         filled == o.filled && fillColor == o.fillColor && hoverColor == o.hoverColor && same(border, o.border) &&
         same(enabledBorder, o.enabledBorder) && same(disabledBorder, o.disabledBorder) &&
         same(focusedBorder, o.focusedBorder) && same(errorBorder, o.errorBorder) &&
         same(focusedErrorBorder, o.focusedErrorBorder);
}

}  // namespace tavik

/*
 * Implements the value records that themes and controls exchange: density, button styles, button
 * themes and input decoration. Button styles are layered by merging, where the receiver's set
 * fields win and the argument fills the gaps; ButtonThemeData::merge applies this to each kind of
 * button. The copyWith methods replace only what is given. Nothing here modifies its receiver.
 */
#include "app/tavik_ui/theme/theme_records.h"

#include <algorithm>

namespace tavik {

// Only the minima move. Compact density is -2 steps, or -8 pixels, so a minimum of 40 becomes 32
// and one of 4 stops at 0. The cap at the maximum keeps a positive density from producing a
// minimum above it.
tk::BoxConstraints VisualDensity::effectiveConstraints(const tk::BoxConstraints& c) const {
  const QPointF d = baseSizeAdjustment();
  tk::BoxConstraints out = c;
  out.minWidth = std::max(0.0, std::min(c.minWidth + d.x(), c.maxWidth));
  out.minHeight = std::max(0.0, std::min(c.minHeight + d.y(), c.maxHeight));
  return out;
}

std::optional<ButtonStateColor> ButtonStyle::_byEnabled(std::optional<QColor> color, std::optional<QColor> disabled) {
  if (!color && !disabled) return std::nullopt;
  // The disabled entry comes first because any() matches a disabled button too. It is entered even
  // without a colour, so a disabled button resolves to nothing instead of taking the normal
  // colour.
  return ButtonStateColor::fromMap({{tk::WidgetState::disabled, disabled}, {tk::WidgetStateMatcher::any(), color}});
}

ButtonStyle ButtonStyle::from(std::optional<QColor> foregroundColor, const From& a) {
  ButtonStyle s;
  s.foregroundColor = _byEnabled(foregroundColor, a.disabledForegroundColor);
  s.backgroundColor = _byEnabled(a.backgroundColor, a.disabledBackgroundColor);
  s.textStyle = a.textStyle;
  s.shape = a.shape;
  s.padding = a.padding;
  s.minimumSize = a.minimumSize;
  s.fixedSize = a.fixedSize;
  s.iconSize = a.iconSize;
  s.visualDensity = a.visualDensity;
  s.tapTargetSize = a.tapTargetSize;
  s.backgroundBuilder = a.backgroundBuilder;
  s.pressLook = a.pressLook;
  s.ringStandsOff = a.ringStandsOff;
  return s;
}

ButtonStyle ButtonStyle::merge(const std::optional<ButtonStyle>& other) const {
  if (!other) return *this;
  // Works for optionals and shared pointers alike, since both test false when unset. A set value
  // of 0 or false still wins. Fields are taken whole: a text style holding only a size hides all
  // of the other's text style, and a state colour is not filled in state by state.
  auto pick = [](const auto& mine, const auto& theirs) { return mine ? mine : theirs; };
  // A field added to ButtonStyle needs a line here, or merging drops it even when both sides set
  // it.
  ButtonStyle s;
  s.foregroundColor = pick(foregroundColor, other->foregroundColor);
  s.backgroundColor = pick(backgroundColor, other->backgroundColor);
  s.overlayColor = pick(overlayColor, other->overlayColor);
  s.textStyle = pick(textStyle, other->textStyle);
  s.side = pick(side, other->side);
  s.shape = pick(shape, other->shape);
  s.padding = pick(padding, other->padding);
  s.minimumSize = pick(minimumSize, other->minimumSize);
  s.fixedSize = pick(fixedSize, other->fixedSize);
  s.maximumSize = pick(maximumSize, other->maximumSize);
  s.iconSize = pick(iconSize, other->iconSize);
  s.visualDensity = pick(visualDensity, other->visualDensity);
  s.tapTargetSize = pick(tapTargetSize, other->tapTargetSize);
  s.backgroundBuilder = pick(backgroundBuilder, other->backgroundBuilder);
  s.pressLook = pick(pressLook, other->pressLook);
  s.ringStandsOff = pick(ringStandsOff, other->ringStandsOff);
  return s;
}

// An absent argument means keep, so this cannot clear a style.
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
  // Filled by position in the order the struct declares its members. All four have the same type,
  // so reordering them there would swap styles without a compile error.
  return {one(icon, other.icon), one(text, other.text), one(filled, other.filled), one(outlined, other.outlined)};
}

InputDecorationThemeData InputDecorationThemeData::copyWith(const Changes& c) const {
  InputDecorationThemeData d = *this;
  // Borders are optional pointers: an absent one keeps the current border, while a present null
  // removes it. Padding and fill colour can be replaced but not cleared.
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
  // The address test also makes two nulls equal; one null against a border is unequal. Comparing
  // contents keeps a theme rebuilt with equal borders from notifying its fields.
  auto same = [](const AppInputBorderRef& a, const AppInputBorderRef& b) { return a == b || (a && b && *a == *b); };
  return contentPadding == o.contentPadding && isDense == o.isDense && isCollapsed == o.isCollapsed &&
         filled == o.filled && fillColor == o.fillColor && hoverColor == o.hoverColor && same(border, o.border) &&
         same(enabledBorder, o.enabledBorder) && same(disabledBorder, o.disabledBorder) &&
         same(focusedBorder, o.focusedBorder) && same(errorBorder, o.errorBorder) &&
         same(focusedErrorBorder, o.focusedErrorBorder);
}

}  // namespace tavik

/*
 * Works out the theme settings that follow from an edit of the primary colour or its palette. Each
 * function that edits takes the settings by value and returns the changed copy, so the caller's
 * settings stay as they were until it stores the result.
 */
#include "app/features/theme/palette_edits.h"

namespace ov {

ThemeProps selectPrimaryColor(ThemeProps props, std::optional<qint64> value) {
  props.primaryColor = value;
  return props;
}

qint64 addSheetStart(const ThemeProps& props, qint64 accentColor) { return props.primaryColor.value_or(accentColor); }

ThemeProps addPaletteColor(ThemeProps props, qint64 color) {
  if (!props.primaryColors.contains(color)) props.primaryColors.append(color);
  props.primaryColor = color;
  return props;
}

ThemeProps editPaletteColor(ThemeProps props, qint64 edited, qint64 color) {
  if (edited == color) return props;
  const qsizetype at = props.primaryColors.indexOf(edited);
  if (at < 0) return props;
  if (props.primaryColors.contains(color))
    props.primaryColors.removeAt(at);
  else
    props.primaryColors[at] = color;
  // Reached only when `edited` was in the palette. With none as primary colour the comparison is
  // false, and the system colour stays in use.
  if (props.primaryColor == edited) props.primaryColor = color;
  return props;
}

ThemeProps deletePaletteColor(ThemeProps props, qint64 color) {
  // Every copy goes: a stored palette may hold repeats, and a left-over copy would keep the
  // deleted colour on screen.
  props.primaryColors.removeAll(color);
  // Tested after the removal, so deleting the default colour itself while it is primary leaves
  // none.
  if (props.primaryColor == color)
    props.primaryColor = props.primaryColors.contains(kDefaultPrimaryColor) ? std::optional<qint64>(kDefaultPrimaryColor)
                                                                            : std::nullopt;
  return props;
}

ThemeProps resetPrimaryColors(ThemeProps props) {
  props.primaryColor = kDefaultPrimaryColor;
  props.primaryColors = defaultPrimaryColors();
  props.colorStyle = ColorStyle::vivid;
  return props;
}

bool primaryColorsAreDefault(const ThemeProps& props) {
  return props.primaryColor == kDefaultPrimaryColor && props.primaryColors == defaultPrimaryColors() &&
         props.colorStyle == ColorStyle::vivid;
}

}  // namespace ov

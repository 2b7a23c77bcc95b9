#pragma once

// The primary colour section's changes to the theme settings, as plain functions from the
// settings to the settings to store. Colours are 32-bit ARGB values; the palette never holds a
// colour twice.

#include <QList>
#include <optional>

#include "app/models/theme_props.h"

namespace ov {

// `primaryColor` = value (none: follow the system).
ThemeProps selectPrimaryColor(ThemeProps props, std::optional<qint64> value);
// The colour an added colour's sheet starts from: the primary colour, else the system accent.
qint64 addSheetStart(const ThemeProps& props, qint64 accentColor);
// Appends `color` when the palette lacks it and makes it the primary colour.
ThemeProps addPaletteColor(ThemeProps props, qint64 color);
// `edited` becomes `color` in place; when `color` is already elsewhere in the palette the entry
// of `edited` goes instead. The primary colour follows the edit when it was `edited`. Nothing
// changes when the two are equal or `edited` is no longer in the palette.
ThemeProps editPaletteColor(ThemeProps props, qint64 edited, qint64 color);
// Removes `color`; when it was the primary colour, the default primary colour takes its place
// if the palette still holds it, else none.
ThemeProps deletePaletteColor(ThemeProps props, qint64 color);
// The defaults of the primary colour, the palette and the colour style; every other field kept.
ThemeProps resetPrimaryColors(ThemeProps props);
// Whether those three are the defaults.
bool primaryColorsAreDefault(const ThemeProps& props);


}  // namespace ov

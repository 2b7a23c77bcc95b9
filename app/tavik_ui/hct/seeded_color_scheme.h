#pragma once
#include "app/enum/appearance.h"
#include "app/tavik_ui/hct/color_scheme.h"

#include <QColor>

namespace tavik {

// The style names are the app's settings values.
using ColorStyle = ov::ColorStyle;

// The kit's scheme for a seed colour: the dynamic scheme of the style's variant with the kit's own
// primary, primary container, capped-chroma surfaces and dark-surface tones. Never fails.
ColorScheme seededColorScheme(tk::Brightness brightness, const QColor& seed, ColorStyle style = ColorStyle::vivid);

// The soft scheme of #6750A4 for a brightness, made once per brightness.
const ColorScheme& _defaultScheme(tk::Brightness brightness);

}  // namespace tavik

#pragma once
#include "app/tavik_ui/hct/color_scheme.h"

#include <QColor>

namespace tavik {

// The selection highlight: primary at 0.35 on a dark scheme, 0.2 on a light one.
QColor textSelectionColorOf(const ColorScheme& scheme);

}  // namespace tavik

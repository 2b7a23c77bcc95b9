#pragma once

// A hub's row: a leading glyph and a title, opening its page the app's way (grown out of the row
// in the mobile layout, else a side sheet, or a full page with `full`).

#include <QString>

#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov {

tk::WidgetRef glyphOpenRow(const Glyph& glyph, const QString& title, tk::WidgetRef page, bool full = false);

}  // namespace ov

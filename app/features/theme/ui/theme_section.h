#pragma once

// The frame of every section of the theme page: its header (title, glyph and trailing actions)
// above its body, both in the page's list insets; and the raised panels inside the sections.

#include <vector>

#include "app/tavik_ui/press/card.h"
#include "toolkit/widgets/component.h"

namespace ov {

// A panel on the surface level one above the context's, with rounded corners of `radius`.
tk::WidgetRef themePanel(tk::BuildContext& context, double radius, tk::WidgetRef child);

tk::WidgetRef themeSection(tk::BuildContext& context, const tavik::Info& header, std::vector<tk::WidgetRef> actions,
                           tk::WidgetRef body);

}  // namespace ov

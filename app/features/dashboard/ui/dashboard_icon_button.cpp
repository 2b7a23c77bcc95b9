/*
 * Hands the action, glyph and tooltip to the kit's icon button and overrides the parts of its
 * style that could make it larger than its fixed square.
 */
#include "app/features/dashboard/ui/dashboard_icon_button.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

tk::WidgetRef DashboardIconButton::build(tk::BuildContext& context) const {
  const QColor muted = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  // The glyph gets no colour of its own here; the muted colour is given to the button's style.
  auto button = tk::make<tavik::IconButton>(onPressed, tk::make<tavik::GlyphIcon>(glyph, std::nullopt, 18.0));
  button->tooltip = tooltip;
  // Minimum size, padding and tap target are set along with the fixed size so that none of them
  // adds to it. An 18 glyph in 32 leaves 7 on each side.
  button->style = tavik::ButtonStyle::from(muted, {.fixedSize = QSizeF(32, 32),
                                                   .iconSize = 18.0,
                                                   .minimumSize = QSizeF(32, 32),
                                                   .padding = tk::EdgeInsetsGeometry(tk::EdgeInsets::all(0)),
                                                   .tapTargetSize = tavik::TapTargetSize::shrinkWrap});
  return button;
}

}  // namespace ov

/*
 * Derives the highlight from the scheme's primary, replacing its alpha rather than scaling it.
 */
#include "app/tavik_ui/selection/selection_colour.h"

namespace tavik {

QColor textSelectionColorOf(const ColorScheme& scheme) {
  QColor c = scheme.primary;
  c.setAlphaF(scheme.brightness == tk::Brightness::dark ? 0.35f : 0.2f);
  return c;
}

}  // namespace tavik

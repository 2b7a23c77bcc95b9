#pragma once

// The dashboard cards' shared colours and shadows.

#include <QColor>

#include <vector>

#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/painting/decoration.h"

namespace ov {

// Made from the scheme each time they are asked for.
struct DashboardColors {
  QColor page, card, block, inset;
  QColor mutedAccent;  // the primary at 0.45 over the card colour
  QColor successContainer, onSuccessContainer;
  QColor warning, warningContainer, onWarningContainer;
  static DashboardColors of(const tavik::ColorScheme& scheme);
};

// The two elevations: every card rests on e1, a card being dragged is lifted onto e2. Each list
// is built once per brightness and shared.
namespace DashboardShadows {
const std::vector<tk::BoxShadow>& e1(tk::Brightness brightness);
const std::vector<tk::BoxShadow>& e2(tk::Brightness brightness);
// Black at alpha / 255, offset down by y, spread by s, and a blur radius whose standard
// deviation is b / 2 (0 when b ≤ 1).
tk::BoxShadow shadow(int alpha, double y, double blur, double spread = 0);
}  // namespace DashboardShadows

}  // namespace ov

#pragma once

// The dashboard's wide layout: a fixed grid of two or four columns that shows the same cards
// whatever the user stored, centred, in a scroll view that can always be dragged.

#include "toolkit/widgets/component.h"

namespace ov {

class _DesktopDashboard final : public tk::StatelessWidget {
 public:
  _DesktopDashboard(int columns, double spacing) : columns(columns), spacing(spacing) {}
  int columns;  // 2 or 4
  double spacing;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// A leading view that takes the width a trailing view leaves. The trailing view may use at most
// share × (width − gap); a wider one is scaled down as a whole (never up) and kept at the end.
// With a bounded height the trailing view gets that height.
class DashboardCappedRow final : public tk::StatelessWidget {
 public:
  DashboardCappedRow(tk::WidgetRef leading, tk::WidgetRef trailing, double share = 0.5, double gap = 8, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), leading(std::move(leading)), trailing(std::move(trailing)), share(share), gap(gap) {}
  tk::WidgetRef leading;
  tk::WidgetRef trailing;
  double share;
  double gap;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

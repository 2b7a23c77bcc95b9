#pragma once

#include <QString>

#include <functional>

#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The kit's icon button at 32 × 32 (not grown for touch), its glyph 18 in on-surface-variant;
// disabled without a press action.
class DashboardIconButton final : public tk::StatelessWidget {
 public:
  DashboardIconButton(Glyph glyph, QString tooltip, std::function<void()> onPressed, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), glyph(std::move(glyph)), tooltip(std::move(tooltip)), onPressed(std::move(onPressed)) {}
  Glyph glyph;
  QString tooltip;
  std::function<void()> onPressed;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

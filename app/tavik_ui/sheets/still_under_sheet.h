#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/widgets/component.h"

namespace tavik {

// Draws a root page from one snapshot while a sheet covers or uncovers it (its route's sheet
// cover animation runs), and live otherwise; always live while the glass effect is enabled,
// since the glass samples the page behind the moving sheet.
class StillUnderSheet final : public tk::StatefulWidget {
 public:
  StillUnderSheet(tk::AnimationRef<double> cover, tk::WidgetRef child)
      : cover(std::move(cover)), child(std::move(child)) {}
  tk::AnimationRef<double> cover;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tavik

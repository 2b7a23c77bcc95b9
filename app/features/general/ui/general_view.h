#pragma once

// The general settings page. Until its other sections are built it holds only the "Core"
// section: the general core options forced for every profile.

#include "toolkit/widgets/component.h"

namespace ov {

class GeneralView final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

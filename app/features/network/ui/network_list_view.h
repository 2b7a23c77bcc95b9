#pragma once

// The content of the "Network" page: a scrolling list of its sections.

#include "toolkit/widgets/component.h"

namespace ov {

class NetworkListView final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

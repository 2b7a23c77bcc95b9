#pragma once

// The "User Agents" page: the agents the app sends, the chosen one ticked.

#include "toolkit/widgets/component.h"

namespace ov {

class UserAgentsView final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

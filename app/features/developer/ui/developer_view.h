#pragma once

// The developer page: the developer-mode switch, then "Options", tools for trying parts of the
// app by hand: the four sample banners, a burst of 1,000 log lines, the live status deck on its
// samples, clearing all data (asked first) and pruning the files no record refers to. Turning
// the mode off leaves the page open.

#include "toolkit/widgets/component.h"

namespace ov {

class DeveloperView final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

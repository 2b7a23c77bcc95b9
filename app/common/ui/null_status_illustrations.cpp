#include "app/common/ui/null_status_illustrations.h"

#include <memory>

namespace ov {

tavik::IllustrationRef illustrationOf(NullStatusIllustration value) {
  static const auto all = [] {
    std::array<tavik::IllustrationRef, kNullStatusIllustrations.size()> views;
    for (size_t i = 0; i < views.size(); ++i) views[i] = std::make_shared<NullStatusIllustrationView>(kNullStatusIllustrations[i]);
    return views;
  }();
  return all[size_t(value)];
}

}  // namespace ov

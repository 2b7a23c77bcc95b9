#pragma once

// The app's empty-state pictures as the kit's illustrations.

#include "app/common/null_status_illustration.h"
#include "app/tavik_ui/status/empty_illustration.h"

namespace ov {

class NullStatusIllustrationView final : public tavik::Illustration {
 public:
  explicit NullStatusIllustrationView(NullStatusIllustration value) : value(value) {}
  ov::Glyph glyph() const override { return glyphOf(value); }
  bool isError() const override { return ov::isError(value); }
  const NullStatusIllustration value;
};

// One shared instance per value.
tavik::IllustrationRef illustrationOf(NullStatusIllustration value);

}  // namespace ov

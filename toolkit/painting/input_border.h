#pragma once
#include "toolkit/painting/shape_border.h"

namespace tk {

// The outline a text field draws around its input area; a field holds one per state (normal,
// focused, error, ...). Kinds differ in the outline they draw from the same side.
class InputBorder : public ShapeBorder {
 public:
  explicit InputBorder(BorderSide borderSide) : borderSide(borderSide) {}
  const BorderSide borderSide;

  // True when the border surrounds the whole field rather than underlining it.
  virtual bool isOutline() const = 0;
  virtual std::shared_ptr<const InputBorder> copyWithSide(const BorderSide& side) const = 0;
};
using InputBorderRef = std::shared_ptr<const InputBorder>;

}  // namespace tk

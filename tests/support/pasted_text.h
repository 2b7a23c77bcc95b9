#pragma once

// What a text field keeps of a text pasted into it when empty: the field's own formatters run
// over the edit as they do on a user's paste (a controller's programmatic text skips them).

#include <QString>

#include <vector>

#include "toolkit/text/text_editing.h"

namespace ov::testing {

inline QString keptOfPaste(const std::vector<tk::TextInputFormatter>& formatters, const QString& pasted) {
  tk::TextEditingValue value{pasted, {int(pasted.size()), int(pasted.size())}, {}};
  for (const auto& f : formatters) value = f(tk::TextEditingValue{}, value);
  return value.text;
}

}  // namespace ov::testing

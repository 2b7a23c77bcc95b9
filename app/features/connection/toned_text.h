#pragma once

#include <QString>

#include "app/enum/record_list.h"

namespace ov {

// A label's text with the tone it is drawn in.
struct TonedText {
  QString text;
  RecordTone tone = RecordTone::neutral;
  bool operator==(const TonedText&) const = default;
};

}  // namespace ov

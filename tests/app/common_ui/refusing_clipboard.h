#pragma once
// A clipboard that takes nothing, as a platform one refusing a selection too large for it: what
// it holds afterwards is never the text written.

#include "toolkit/text/clipboard.h"

namespace ov::testing {

class RefusingClipboard final : public tk::Clipboard {
 public:
  QString text() const override { return {}; }
  bool setText(const QString&) override { return false; }
};

}  // namespace ov::testing

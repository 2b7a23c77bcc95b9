#pragma once

// What the delay area of a proxy card shows.

#include <QString>

#include <optional>

#include "app/enum/core_event.h"
#include "app/l10n/l10n.h"

namespace ov {

enum class DelayArea {
  running,  // a spinner
  queued,   // a clock
  idle,     // the lightning that starts a test
  result,   // the delay text, which starts a new test when tapped
};

// A pending test wins over a known delay.
DelayArea delayAreaOf(std::optional<qint64> delayMs, std::optional<DelayTestPhase> phase);

// "<d> ms" above 0, "Timeout" for -1, "Failed" for any other value.
QString delayText(qint64 delayMs, const AppLocalizations& messages);

}  // namespace ov

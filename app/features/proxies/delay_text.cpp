/*
 * Chooses what a proxy's delay area shows and words a test's result.
 */
#include "app/features/proxies/delay_text.h"

namespace ov {

DelayArea delayAreaOf(std::optional<qint64> delayMs, std::optional<DelayTestPhase> phase) {
  // An absent phase equals neither value and falls through to the delay check.
  if (phase == DelayTestPhase::running) return DelayArea::running;
  if (phase == DelayTestPhase::queued) return DelayArea::queued;
  return delayMs ? DelayArea::result : DelayArea::idle;
}

QString delayText(qint64 delayMs, const AppLocalizations& messages) {
  if (delayMs > 0) return QString::number(delayMs) + QStringLiteral(" ms");
  if (delayMs == -1) return messages.timeout();
  // Reached by 0 as well as by negatives other than -1.
  return messages.delayFailed();
}

}  // namespace ov

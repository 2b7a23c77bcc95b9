/*
 * Keeps the single process-wide handler in a function-local static, so it is constructed on first
 * use, even during another file's static initialisation.
 */
#include "toolkit/foundation/haptics.h"

#include <utility>

namespace tk::HapticFeedback {

namespace {
std::function<void(HapticKind)>& handler() {
  static std::function<void(HapticKind)> h;
  return h;
}
}  // namespace

void play(HapticKind kind) {
  if (handler()) handler()(kind);
}

std::function<void(HapticKind)> setHandler(std::function<void(HapticKind)> h) { return std::exchange(handler(), std::move(h)); }

}  // namespace tk::HapticFeedback

#pragma once
#include <functional>

namespace tk {

// Touch feedback the platform plays. The desktop host plays none; tests and a future touch host
// install a handler.
enum class HapticKind { selectionClick, lightImpact, mediumImpact, heavyImpact, vibrate };

namespace HapticFeedback {
void play(HapticKind kind);
inline void selectionClick() { play(HapticKind::selectionClick); }
// Replaces the handler (none: feedback is dropped); returns the previous one.
std::function<void(HapticKind)> setHandler(std::function<void(HapticKind)> handler);
}  // namespace HapticFeedback

}  // namespace tk

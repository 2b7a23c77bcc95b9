#pragma once

namespace tk {

// How revealing a target in a scroll view uses the requested alignment: explicitAlignment
// always scrolls to it; keepVisibleAtEnd scrolls only when the target's trailing edge lies past
// the viewport's end and then puts it at the end; keepVisibleAtStart scrolls only when the
// target's leading edge lies before the viewport's start and then puts it at the start.
enum class ScrollPositionAlignmentPolicy { explicitAlignment, keepVisibleAtEnd, keepVisibleAtStart };

}  // namespace tk

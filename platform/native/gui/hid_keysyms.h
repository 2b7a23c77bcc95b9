#pragma once

// Physical keys as the hot-key bindings store them (USB HID usages: page in the upper 16 bits,
// usage id in the lower 16) and the X11 keysyms of the same keys.

#include <cstdint>

namespace ovplat::native::gui {

// The keysym of a usage on a US layout; 0 when the key has none.
uint32_t keysymForUsage(uint32_t usage);

}  // namespace ovplat::native::gui

#pragma once
#include "toolkit/focus/focus_node.h"

#include <set>

namespace tavik {

// The keys that select or activate on a keyboard or a remote: Select, Return and the keypad's
// Enter (Qt delivers no gamepad buttons as keys).
const std::set<int>& remoteSelectKeys();
bool isRemoteSelectKey(const tk::KeyEvent& e);

// Control plus `key`, with Shift, Alt and Meta up, Num Lock ignored, repeats included.
tk::SingleActivator controlSingleActivator(int key);

}  // namespace tavik

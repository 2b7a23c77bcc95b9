/*
 * Holds the process-wide pointer to the installed operations, atomic so that threads can read it
 * without a lock.
 */
#include "platform/native/gui_hook.h"

#include <atomic>

namespace ovplat::native {

namespace {
std::atomic<GuiOperations*> installed{nullptr};
}

void installGuiOperations(GuiOperations* operations) { installed.store(operations); }
GuiOperations* guiOperations() { return installed.load(); }

}  // namespace ovplat::native

#include "toolkit/widgets/app_lifecycle.h"

#include <atomic>

namespace tk {

namespace {
std::atomic<AppLifecycleState> g_state{AppLifecycleState::resumed};
}

AppLifecycleState appLifecycleState() { return g_state.load(std::memory_order_relaxed); }
void setAppLifecycleState(AppLifecycleState state) { g_state.store(state, std::memory_order_relaxed); }

}  // namespace tk

/*
 * Holds the application's lifecycle state in one atomic and calls the registered observers when it
 * changes.
 */
#include "toolkit/widgets/app_lifecycle.h"

#include <atomic>

namespace tk {

namespace {
std::atomic<AppLifecycleState> g_state{AppLifecycleState::resumed};

CallbackList<AppLifecycleState>& observers() {
  static CallbackList<AppLifecycleState> list;
  return list;
}
}  // namespace

AppLifecycleState appLifecycleState() { return g_state.load(std::memory_order_relaxed); }

void setAppLifecycleState(AppLifecycleState state) {
  // exchange stores the new state and returns the old one in a single step, so a repeated report
  // ends here.
  if (g_state.exchange(state, std::memory_order_relaxed) == state) return;
  observers().call(state);
}

ListenerId addAppLifecycleObserver(std::function<void(AppLifecycleState)> observer) {
  return observers().add(std::move(observer));
}

void removeAppLifecycleObserver(ListenerId id) { observers().remove(id); }

}  // namespace tk

#pragma once

#include <functional>

#include "toolkit/foundation/listenable.h"

namespace tk {

// Whether the application is on screen. The host reports changes (window shown, hidden,
// minimised); views read it to skip work nobody would see.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

AppLifecycleState appLifecycleState();
// Observers hear of a change (a state equal to the current one is none), on the UI thread.
void setAppLifecycleState(AppLifecycleState state);

ListenerId addAppLifecycleObserver(std::function<void(AppLifecycleState)> observer);
void removeAppLifecycleObserver(ListenerId id);

}  // namespace tk

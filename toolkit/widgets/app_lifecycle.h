#pragma once

namespace tk {

// Whether the application is on screen. The host reports changes (window shown, hidden,
// minimised); views read it to skip work nobody would see.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

AppLifecycleState appLifecycleState();
void setAppLifecycleState(AppLifecycleState state);

}  // namespace tk

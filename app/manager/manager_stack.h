#pragma once

// The stack of manager layers wrapped around every route, outermost first: environment banner,
// locale, theme, window, tray, hot keys, system proxy, app state, core events, connectivity.
// Each layer subscribes when it is created and releases when it is disposed.

#include "app/manager/connectivity_manager.h"

namespace ov {

// The outermost layer (AppEnvManager) with the others nested in order around `child`.
tk::WidgetRef buildManagerStack(tk::WidgetRef child, ConnectivityManager::OnConnectivityChanged onConnectivityChanged);

}  // namespace ov

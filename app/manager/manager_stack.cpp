/*
 * Nests ten manager widgets around the given child, each taking the layer made before it as its
 * own child.
 */
#include "app/manager/manager_stack.h"

#include "app/manager/app_env_manager.h"
#include "app/manager/app_state_manager.h"
#include "app/manager/core_manager.h"
#include "app/manager/hot_key_manager.h"
#include "app/manager/locale_manager.h"
#include "app/manager/proxy_manager.h"
#include "app/manager/theme_manager.h"
#include "app/manager/tray_manager.h"
#include "app/manager/window_manager.h"

namespace ov {

tk::WidgetRef buildManagerStack(tk::WidgetRef child, ConnectivityManager::OnConnectivityChanged onConnectivityChanged) {
  using tk::make;
  // Built from the inside out: this first layer sits directly around `child`, and each later line
  // wraps all the lines above it. Swapping two lines therefore swaps their places in the tree.
  tk::WidgetRef layer = make<ConnectivityManager>(std::move(onConnectivityChanged), std::move(child));
  layer = make<CoreManager>(std::move(layer));
  layer = make<AppStateManager>(std::move(layer));
  layer = make<ProxyManager>(std::move(layer));
  layer = make<HotKeyManager>(std::move(layer));
  layer = make<TrayManager>(std::move(layer));
  layer = make<WindowManager>(std::move(layer));
  layer = make<ThemeManager>(std::move(layer));
  layer = make<LocaleManager>(std::move(layer));
  return make<AppEnvManager>(std::move(layer));
}

}  // namespace ov

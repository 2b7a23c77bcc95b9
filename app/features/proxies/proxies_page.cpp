/*
 * Picks the group that the current tab stands for and runs the page's delay test on it, reading
 * the tab state once, at the moment of the call.
 */
#include "app/features/proxies/proxies_page.h"

#include "app/providers/actions/proxies.h"
#include "app/providers/global_state.h"
#include "app/providers/proxy_view_state.h"

namespace ov {

std::optional<QString> currentTabGroupName(const ProxiesTabControllerState& state) {
  if (state.groupNames.isEmpty()) return std::nullopt;
  if (state.currentGroupName && state.groupNames.contains(*state.currentGroupName)) return state.currentGroupName;
  return state.groupNames.first();
}

QCoro::Task<void> delayTestCurrentTabGroup() {
  ProviderContainer& container = globalState().container();
  // This copy lives in the coroutine frame, so the name stays valid across the await.
  const std::optional<QString> name = currentTabGroupName(container.read(proxiesTabControllerStateProvider));
  if (!name) co_return;
  auto action = container.read(proxiesActionProvider);
  co_await action->delayTestPageGroup(*name);
}

}  // namespace ov

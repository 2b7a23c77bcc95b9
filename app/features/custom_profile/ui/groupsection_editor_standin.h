#pragma once
// Stand-in for the group editor until its branch is merged.
#include <optional>
#include "app/models/proxy_group.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
namespace ov {
tk::Future<tk::RouteResult> showEditProxyGroup(tk::BuildContext& context, qint64 profileId, std::optional<ProxyGroup> group);
}  // namespace ov

#pragma once

// The one-line heights the proxy cards and group headers are sized from, read from the app's
// text measurer of the context.

#include "app/features/proxies/proxy_geometry.h"
#include "toolkit/widgets/framework.h"

namespace ov {

ProxyLineHeights proxyLineHeightsOf(tk::BuildContext& context);

}  // namespace ov

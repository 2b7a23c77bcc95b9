#pragma once

// The one-line heights the proxy cards and group headers are sized from, read from the app's
// text measurer (a fresh one from the theme when the app has set none, as in a bare test view).

#include "app/features/proxies/proxy_geometry.h"
#include "toolkit/widgets/framework.h"

namespace ov {

ProxyLineHeights proxyLineHeightsOf(tk::BuildContext& context);

}  // namespace ov

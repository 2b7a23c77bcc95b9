#include "app/features/proxies/ui/proxy_metrics.h"

#include "app/tavik_ui/measure/measure.h"

namespace ov {

ProxyLineHeights proxyLineHeightsOf(tk::BuildContext& context) {
  tavik::Measure& measure = tavik::MeasureScope::of(context);
  using S = tavik::AppTextStyle;
  return {measure.textHeight(S::callout), measure.textHeight(S::subheadline), measure.textHeight(S::footnote),
          measure.textHeight(S::caption1)};
}

}  // namespace ov

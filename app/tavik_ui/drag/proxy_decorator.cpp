/*
 * Decorates the copy of a dragged list entry: each animation value is eased into a lift that
 * scales the copy and is published to its descendants through an inherited widget.
 */
#include "app/tavik_ui/drag/proxy_decorator.h"

#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace tavik {

const ProxyDecoratorProvider* ProxyDecoratorProvider::of(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<ProxyDecoratorProvider>();
}

// The clamp keeps the curve's input within 0 to 1 if the animation overshoots.
double proxyLiftOf(double v) { return tk::Curves::easeInOut->transform(std::clamp(v, 0.0, 1.0)); }
double proxyScaleOf(double v) { return 1 + 0.02 * proxyLiftOf(v); }

tk::WidgetRef commonProxyDecorator(tk::WidgetRef child, tk::AnimationRef<double> animation) {
  return tk::make<tk::AnimatedBuilder>(
      animation,
      [animation](tk::BuildContext& context, const tk::WidgetRef& c) -> tk::WidgetRef {
        const double t = proxyLiftOf(animation->value());
        // Repeats the formula of proxyScaleOf to avoid easing twice, so the two must change
        // together. At full lift the scale is 1.02.
        const double s = 1 + 0.02 * t;
        // A plain surface: no fill, shape, clip or hit absorption, only the default text style.
        auto styled = tk::make<tk::DefaultTextStyle>(AppTextStyleExt::of(AppTextStyle::subheadline, context),
                                                     tk::make<tk::Transform>(QTransform::fromScale(s, s), c));
        return tk::make<ProxyDecoratorProvider>(true, t, styled);
      },
      std::move(child));
}

}  // namespace tavik

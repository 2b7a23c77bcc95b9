/*
 * Takes the scroll bar away through a scroll configuration and multiplies the list by a vertical
 * gradient mask. What lies behind the list shows through where the mask fades.
 */
#include "app/features/dashboard/ui/dashboard_fade_out.h"

#include "app/features/dashboard/dashboard_card_geometry.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/scrolling/scroll_configuration.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {
// Leaves out the scroll bar; drags and the overscroll indicator stay as the default has them.
class NoScrollbarBehavior final : public tk::ScrollBehavior {
 public:
  tk::WidgetRef buildScrollbar(tk::BuildContext&, tk::WidgetRef child, const tk::ScrollableDetails&) const override {
    return child;
  }
};
}  // namespace

tk::WidgetRef DashboardFadeOut::build(tk::BuildContext&) const {
  // One behaviour serves every build, so a rebuild does not hand the list a new configuration.
  static const tk::ScrollBehaviorRef behavior = std::make_shared<NoScrollbarBehavior>();
  return tk::make<tk::ShaderMask>(
      [](const QRectF& rect) {
        tk::Gradient g;
        g.begin = tk::Alignment::topCenter();
        g.end = tk::Alignment::bottomCenter();
        g.colors = {QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0, 0)};
        // The stop depends on the height so that the fade keeps its length in pixels: 44 of 440
        // would put it at 0.9. With dstIn only the alpha of these colours counts.
        g.stops = {0, fadeOutStop(rect.height()), 1};
        return g.createShader(rect);
      },
      tk::make<tk::ScrollConfiguration>(behavior, child), tk::BlendMode::dstIn);
}

}  // namespace ov

// Pictures of the kit's scrollbar over a list on the page colour: at rest and hovered (wider and
// darker), in both brightnesses.
#include "app/tavik_ui/scroll/scrollbar.h"

#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Each combination gets its own tester and controller, so no hover or scroll state carries over
// from one picture to the next.
TEST(ScrollbarPictureTest, RestAndHoveredInBothBrightnesses) {
  for (auto b : {tk::Brightness::light, tk::Brightness::dark}) {
    for (bool hovered : {false, true}) {
      const char* name = b == tk::Brightness::light ? (hovered ? "scrollbar_light_hovered" : "scrollbar_light")
                                                    : (hovered ? "scrollbar_dark_hovered" : "scrollbar_dark");
      SCOPED_TRACE(name);
      tk::ViewTester tester(QSizeF(120, 240));
      auto controller = std::make_shared<tk::ScrollController>();
      const ThemeDataRef theme = ThemeData::create({.brightness = b});
      auto list = tk::make<tk::ListView>(
          [](tk::BuildContext&, int i) {
            tk::BoxDecoration d;
            d.color = i % 2 ? QColor(0x6750A4) : QColor(0x7D5260);
            // The 24 pixels on the right keep the rows clear of the bar, so its translucent colour
            // is compared over the page colour alone.
            return tk::make<tk::Padding>(tk::EdgeInsets{8, 4, 24, 4}, tk::make<tk::SizedBox>(std::nullopt, 22.0, tk::make<tk::DecoratedBox>(d)));
          },
          40, 30.0, 64, controller);
      auto bar = tk::make<Scrollbar>(controller, list);
      // Keeps the thumb from fading out, without which the pictures at rest could show no bar.
      bar->thumbVisibility = true;
      tester.pumpWidget(tk::make<Theme>(theme, tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, theme->colorScheme), bar)));
      tester.pump();
      // 300 of a range of 960 moves the thumb off the top edge, so both of its ends are in the
      // picture.
      controller->jumpTo(300);
      tester.pump();
      // This point is on the track below the thumb; hovering the bar's strip is enough.
      if (hovered) tester.hover(QPointF(115, 150));
      tester.pumpAndSettle();
      expectMatchesReference(tester.render(), name);
    }
  }
}

}  // namespace
}  // namespace tavik

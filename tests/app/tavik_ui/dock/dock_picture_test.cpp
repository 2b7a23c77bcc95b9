#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// The dock over a page surface with the lens resting on the second of four items. The labels
// are empty so the pictures stay independent of the fonts.
TEST(DockPictureTest, TheDockInBothThemes) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const char* name = b == tk::Brightness::light ? "dock_light" : "dock_dark";
    SCOPED_TRACE(name);
    tk::ViewTester tester(QSizeF(400, 120));
    const auto theme = ThemeData::create({.brightness = b});
    std::vector<NavigationDockDestination> destinations;
    for (int i = 0; i < 4; ++i) destinations.push_back({Glyphs::sidebar(i / 3.0), QString()});
    auto dock = tk::make<NavigationDock>(destinations, 1, [](int) {});
    tester.pumpWidget(tk::make<Theme>(theme, tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, theme->colorScheme),
                                                             tk::make<tk::Align>(tk::Alignment::bottomCenter(), dock))));
    tester.pumpAndSettle();
    expectMatchesReference(tester.render(), name);
  }
}

// Pressed on the third item, the lifted lens on its way there splits the tint across two items.
TEST(DockPictureTest, ATravellingLensTintsTheCoveredPartOfEachItem) {
  tk::ViewTester tester(QSizeF(400, 120));
  tk::PointerTester touch(tester, tk::PointerDeviceKind::touch);
  const auto theme = ThemeData::create({});
  std::vector<NavigationDockDestination> destinations;
  for (int i = 0; i < 4; ++i) destinations.push_back({Glyphs::sidebar(0), QString()});
  tester.pumpWidget(tk::make<Theme>(theme, tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, theme->colorScheme),
                                                           tk::make<tk::Align>(tk::Alignment::bottomCenter(), tk::make<NavigationDock>(destinations, 1, [](int) {})))));
  tester.pumpAndSettle();
  touch.down(QPointF(200 + 49, 120 - 21 - 31));
  for (int i = 0; i < 5; ++i) tester.pump(16ms);
  expectMatchesReference(tester.render(), "dock_travelling");
  touch.up();
  tester.pumpAndSettle();
}

}  // namespace
}  // namespace tavik

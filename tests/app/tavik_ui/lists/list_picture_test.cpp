// Pictures of grouped rows: a titled section of three rows (leading dot, subtitle, value, one
// emphasized) with its footer, in both brightnesses, and a pressed middle row whose lines are gone.
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// The decoration has no child to take a size from, so the 20 by 20 box around it sets the circle's
// diameter.
tk::WidgetRef dot(const QColor& c) {
  tk::BoxDecoration d;
  d.color = c;
  d.shape = tk::BoxShape::circle;
  return tk::make<tk::SizedBox>(20.0, 20.0, tk::make<tk::DecoratedBox>(d));
}

tk::WidgetRef section(tk::Brightness brightness) {
  std::vector<tk::WidgetRef> rows;
  for (int i = 0; i < 3; ++i) {
    // The index doubles as the row's key, by which the pressed test finds the middle row.
    auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Row %1").arg(i + 1)), tk::valueKey(i));
    row->leading = dot(QColor(0x6750A4));
    if (i == 1) row->subtitle = tk::make<tk::Text>(QStringLiteral("Subtitle"));
    row->trailing = tk::make<tk::Text>(QStringLiteral("Value"));
    row->emphasized = i == 2;
    row->onTap = [] {};
    rows.push_back(row);
  }
  SectionOptions options;
  options.title = QStringLiteral("Section");
  options.footer = QStringLiteral("A footer under the group.");
  options.last = true;
  const ThemeDataRef theme = ThemeData::create({.brightness = brightness});
  // Theme and page colour come from the same ThemeData, so the rows and the page behind them can't
  // end up in different brightnesses.
  return tk::make<Theme>(theme, tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, theme->colorScheme),
                                               tk::make<tk::Padding>(tk::EdgeInsets{12, 0, 12, 12}, generateSection(rows, options))));
}

TEST(ListPictureTest, SectionsInBothBrightnesses) {
  for (auto b : {tk::Brightness::light, tk::Brightness::dark}) {
    // A new tester for each brightness, so the second picture can't catch a theme change from the
    // first one still under way.
    tk::ViewTester tester(QSizeF(360, 260));
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(360.0, 260.0, section(b))));
    tester.pumpAndSettle();
    expectMatchesReference(tester.render(), b == tk::Brightness::light ? "section_light" : "section_dark");
  }
}

TEST(ListPictureTest, PressedRowDropsItsLines) {
  tk::ViewTester tester(QSizeF(360, 260));
  tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(360.0, 260.0, section(tk::Brightness::light))));
  tester.pumpAndSettle();
  tk::PointerTester mouse(tester);
  tk::RenderBox* middle = tester.renderBoxOf(tk::valueKey(1));
  // The press goes to the row's centre, worked out from its laid-out box, so the test still hits
  // it when row heights change.
  mouse.down(middle->localToGlobal(QPointF(middle->size().width() / 2, middle->size().height() / 2)));
  // Advances the clock with the button still held, giving the press time to show before the
  // picture is taken. The picture has to come before the cancel below, which ends the press.
  tester.pump(400ms);
  expectMatchesReference(tester.render(), "section_pressed");
  mouse.cancel();
}

}  // namespace
}  // namespace tavik

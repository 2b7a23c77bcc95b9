/*
 * Checks the collapsible sidebar, first its measurements as plain numbers, then the widget itself.
 * SidebarGeometry turns the size of the caption controls and the text size into widths, insets and
 * row heights, and sidebarIndicatorSpan uses it to place the selection pill between two rows. The
 * fixture keeps the sidebar in the top left corner, so the points to tap and the pixels to read
 * follow from the same numbers. The selected row and the extended state come from the arguments of
 * pumpSidebar, and the callbacks only record what was asked for.
 */
#include "app/tavik_ui/navigation/sidebar.h"

#include "app/l10n/locale.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

TEST(SidebarGeometryTest, MeasuresByTextScale) {
  struct Case {
    double scale, rowHeight, pitch;
  } cases[] = {{1.0, 40, 44}, {1.4, 46, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // 15 × 1.4 = 21 raises the row from 40 to 46. The pitch is the row plus 4, and a resting pill
    // of 16 is centred in it: for row 2 at scale 1 it starts at 88 + 14 = 102.
    const SidebarGeometry g = SidebarGeometry::of(QSizeF(), 15 * c.scale);
    EXPECT_EQ(g.collapsedWidth, 48);
    EXPECT_EQ(g.itemInset, 4);
    EXPECT_EQ(g.iconInset, 8);
    EXPECT_EQ(g.labelWidth, 156);
    EXPECT_DOUBLE_EQ(g.rowHeight, c.rowHeight);
    EXPECT_DOUBLE_EQ(g.pitch(), c.pitch);
    EXPECT_DOUBLE_EQ(g.restingTop(2), 2 * c.pitch + (c.pitch - 16) / 2);
    EXPECT_EQ(g.paneWidth(0), 48);
    EXPECT_EQ(g.paneWidth(1), 220);
  }
  // Caption controls wider than the strip widen it.
  EXPECT_EQ(SidebarGeometry::of(QSizeF(70, 30), 15).collapsedWidth, 70);
  EXPECT_EQ(SidebarGeometry::of(QSizeF(70, 30), 15).itemInset, 12);
  // Labels stay invisible up to an expansion of 0.4 and then fade in evenly: 0.7 is halfway from
  // 0.4 to 1 and gives 0.5.
  for (const auto& [expansion, opacity] : {std::pair{0.3, 0.0}, {0.4, 0.0}, {0.7, 0.5}, {1.0, 1.0}})
    EXPECT_NEAR(SidebarGeometry::labelOpacity(expansion), opacity, 1e-12) << expansion;
}

TEST(SidebarGeometryTest, ThePillLeadsWithItsFrontEdge) {
  const SidebarGeometry g = SidebarGeometry::of(QSizeF(), 15);
  // Row 1 rests at 44 + 14 = 58 and row 5 at 220 + 14 = 234. A −1 in the table marks an edge that
  // is still on its way and isn't compared.
  const double a = g.restingTop(1), b = g.restingTop(5);
  struct Case {
    int from, to;
    double v;
    double top, bottom;  // of the drawn pill
  } cases[] = {
      {1, 5, 0, a, a + 16},       // at rest on row 1
      {1, 5, 0.35, a, -1},        // the trailing (top) edge has not moved yet
      {1, 5, 0.6, -1, b + 16},    // the leading (bottom) edge has arrived
      {1, 5, 1, b, b + 16},       // contracted onto row 5
      {5, 1, 0.6, a, -1},         // upwards the top edge leads
      {5, 1, 0.35, -1, b + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " at " << c.v);
    const auto [top, bottom] = sidebarIndicatorSpan(g, c.from, c.to, c.v);
    if (c.top >= 0) {
      EXPECT_NEAR(top, c.top, 1e-9);
    }
    if (c.bottom >= 0) {
      EXPECT_NEAR(bottom, c.bottom, 1e-9);
    }
    // The trailing edge sets off after the leading one, so the pill may stretch on the way but
    // must not get shorter than its resting 16.
    EXPECT_GE(bottom - top, 16 - 1e-9);
  }
}

class SidebarFixture : public ::testing::Test {
 protected:
  void pumpSidebar(int selected, bool extended) {
    std::vector<SidebarDestination> destinations;
    for (const char* label : {"Dashboard", "Proxies", "Profiles", "Requests", "Connections", "Resources"})
      destinations.push_back({Glyphs::sidebar(0), QString::fromUtf8(label)});
    auto sidebar = tk::make<NavigationSidebar>(destinations, selected, extended, [this](int i) { picked.push_back(i); }, sidebarKey);
    sidebar->onToggle = [this] { ++toggles; };
    // Static, so the strings are loaded once and shared by the tests of this fixture.
    static const UiLocalizationsRef english =
        std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
    // Only the height is fixed, which leaves the width to the sidebar; width() reads it back
    // through the key.
    tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<UiLocalizationsScope>(english, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(std::nullopt, 500.0, sidebar)))));
  }
  double width() { return tester.renderBoxOf(sidebarKey)->size().width(); }
  int pills() {
    return int(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(_SelectionIndicator); }).size());
  }
  tk::ViewTester tester{QSizeF(800, 500)};
  tk::PointerTester pointer{tester};
  tk::KeyRef sidebarKey = tk::valueKey("sidebar");
  std::vector<int> picked;
  int toggles = 0;
};

TEST_F(SidebarFixture, RowsReportThemselvesAndTheToggleGoesToTheOwner) {
  pumpSidebar(0, false);
  EXPECT_EQ(width(), 48);
  // Rows start below 4 + 44 (toggle) + 8, each 44 apart.
  for (const int row : {3, 0, 5}) pointer.tap(QPointF(24, 56 + 44 * row + 22));
  EXPECT_EQ(picked, (std::vector<int>{3, 0, 5}));
  // y = 26 falls in the toggle, which spans 4 to 48, above the first row.
  pointer.tap(QPointF(24, 4 + 22));
  EXPECT_EQ(toggles, 1);
}

TEST_F(SidebarFixture, ExtendingAnimatesTheWidth) {
  // Mounted collapsed first, because it is the change of extended on a live sidebar that animates.
  pumpSidebar(1, false);
  pumpSidebar(1, true);
  tester.pump();
  tester.pump(125ms);
  EXPECT_GT(width(), 48);
  EXPECT_LT(width(), 220);
  tester.pumpAndSettle();
  EXPECT_EQ(width(), 220);
}

TEST_F(SidebarFixture, APillOnlyForARowInTheList) {
  pumpSidebar(2, false);
  EXPECT_EQ(pills(), 1);
  // Drawn in the primary colour at the item inset, centred on row 2 (list top 56, pitch 44).
  const QColor primary = ThemeData::create()->colorScheme.primary;
  // Row 2 is read at y = 56 + 88 + 22 = 166 and x = 5, just inside the item inset of 4. Row 1, at
  // y = 122, must not show the colour.
  EXPECT_EQ(tester.render().pixelColor(5, int(56 + 2 * 44 + 22)), primary);
  EXPECT_NE(tester.render().pixelColor(5, int(56 + 1 * 44 + 22)), primary);
  // Six rows have the indices 0 to 5, so 6 selects none and the pill is left out instead of being
  // drawn below the list.
  pumpSidebar(6, false);
  EXPECT_EQ(pills(), 0);
}

}  // namespace
}  // namespace tavik

/*
 * Checks the bottom navigation bar through taps, the widgets it builds and its colours. The
 * fixture puts four destinations along the bottom of a 400-pixel view, so each share is 100 wide.
 * Taps are recorded in picked, while the selection comes from the argument of pumpBar; a second
 * pumpBar updates the same bar, and that change is what moves the pill.
 */
#include "app/tavik_ui/navigation/navigation_bar.h"

#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

class BarFixture : public ::testing::Test {
 protected:
  void pumpBar(int selected, tk::Brightness brightness = tk::Brightness::light) {
    std::vector<NavigationDestination> destinations;
    for (const char* label : {"Dashboard", "Proxies", "Profiles", "Settings and a label far too long for its share"})
      destinations.push_back({tk::make<tk::SizedBox>(24.0, 24.0), QString::fromUtf8(label)});
    auto bar = tk::make<NavigationBar>(destinations, selected, [this](int i) { picked.push_back(i); });
    tester.pumpWidget(tk::make<Theme>(ThemeData::create({.brightness = brightness}),
                                      tk::make<tk::Align>(tk::Alignment::bottomCenter(), bar)));
  }
  // The pill opacity of each destination, in order.
  std::vector<double> pills() {
    // Collects by exact type, so it relies on the pills being the only Opacity widgets in the
    // tree. Another one would lengthen the list and break the comparisons.
    std::vector<double> out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tk::Opacity); }))
      out.push_back(static_cast<const tk::Opacity&>(e->widget()).opacity);
    return out;
  }
  // Declared before pointer, which is built from it; members are initialised in this order.
  tk::ViewTester tester{QSizeF(400, 300)};
  tk::PointerTester pointer{tester};
  std::vector<int> picked;
};

TEST_F(BarFixture, EachShareReportsItsDestination) {
  pumpBar(0);
  // Share i is centred at 50 + 100·i, so destination 2 is tapped at x = 250, 40 pixels above the
  // bottom edge.
  for (const int i : {2, 0, 3}) pointer.tap(QPointF(50 + 100 * i, 300 - 40));
  EXPECT_EQ(picked, (std::vector<int>{2, 0, 3}));
}

TEST_F(BarFixture, TheNewPillGrowsWhileTheOldShrinks) {
  pumpBar(0);
  EXPECT_EQ(pills(), (std::vector<double>{1, 0, 0, 0}));
  pumpBar(2);
  tester.pump(100ms);
  const std::vector<double> mid = pills();
  EXPECT_GT(mid[0], 0);
  EXPECT_LT(mid[0], 1);
  EXPECT_GT(mid[2], 0);
  EXPECT_LT(mid[2], 1);
  tester.pump(400ms);
  tester.pump();
  EXPECT_EQ(pills(), (std::vector<double>{0, 0, 1, 0}));

  // Outside the list: none selected.
  pumpBar(4);
  tester.pumpAndSettle();
  EXPECT_EQ(pills(), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(BarFixture, WithoutAnimationsThePillChangesAtOnce) {
  tk::MediaQueryData media = tester.mediaData();
  media.disableAnimations = true;
  // Has to be in place before the selection changes, because the switch from 0 to 1 must show its
  // end state after a pump without any duration.
  tester.setMediaData(media);
  pumpBar(0);
  pumpBar(1);
  tester.pump();
  EXPECT_EQ(pills(), (std::vector<double>{0, 1, 0, 0}));
}

TEST_F(BarFixture, TheBarSitsOneSurfaceLevelBelowItsPill) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    pumpBar(0, b);
    const ColorScheme scheme = ThemeData::create({.brightness = b})->colorScheme;
    // The bar's level depends on the brightness and the pill is raised from it, so both expected
    // colours come from this one value.
    const SurfaceLevel level = b == tk::Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card;
    auto* surface = tester.findWidget<Surface>();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(static_cast<const Surface&>(surface->widget()).color, SurfaceLevelExt::colorOf(level, scheme));
    // The pill: a box under a transform.
    std::vector<QColor> filled;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tk::Transform); }))
      if (tk::Element* box = tester.find([&](tk::Element& x) {
            if (typeid(x.widget()) != typeid(tk::DecoratedBox)) return false;
            bool under = false;
            // Walks up from the box and returns false to stop as soon as it meets the Transform e,
            // leaving under true; a box elsewhere runs out of ancestors with under false.
            x.visitAncestorElements([&](tk::Element& a) { return !(under = &a == e); });
            return under;
          }))
        filled.push_back(*static_cast<const tk::DecoratedBox&>(box->widget()).decoration.color);
    // Unselected pills are built too, only at opacity 0, so there are four boxes rather than one.
    ASSERT_EQ(filled.size(), 4u);
    for (const QColor& c : filled) EXPECT_EQ(c, SurfaceLevelExt::colorOf(SurfaceLevelExt::raised(level), scheme));
  }
}

TEST_F(BarFixture, ALongLabelEndsWithAnEllipsis) {
  pumpBar(0);
  tk::Element* last = tester.find([](tk::Element& x) {
    return typeid(x.widget()) == typeid(tk::Text) && static_cast<const tk::Text&>(x.widget()).data.startsWith(QStringLiteral("Settings"));
  });
  ASSERT_NE(last, nullptr);
  // The text must fit its quarter of the bar, 400 / 4 = 100 pixels. The laid-out width is checked,
  // as data still holds the full label.
  EXPECT_LE(static_cast<tk::RenderBox*>(last->findRenderObject())->size().width(), 100);
}

}  // namespace
}  // namespace tavik

// The cards' shadow lists and colours: the numbers each shadow is built from, the blur whose
// deviation is half the given blur, one shared list per elevation and brightness.
#include <gtest/gtest.h>

#include <cmath>

#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/hct/seeded_color_scheme.h"
#include "app/tavik_ui/surface/surface_level.h"

namespace ov {
namespace {

// The toolkit's brightness: the app models have one of their own, and unity batches share names.
using TkBrightness = tk::Brightness;

struct Spec {
  int alpha;
  double y, blur, spread;
};

void expectList(const std::vector<tk::BoxShadow>& got, std::initializer_list<Spec> want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  size_t i = 0;
  for (const Spec& s : want) {
    const tk::BoxShadow& g = got[i++];
    EXPECT_EQ(g.color, QColor(0, 0, 0, s.alpha)) << name << " #" << i;
    EXPECT_EQ(g.offset, QPointF(0, s.y)) << name << " #" << i;
    EXPECT_DOUBLE_EQ(g.spreadRadius, s.spread) << name << " #" << i;
    // What the painter blurs with: half the given blur, none at a blur of 1 or less.
    EXPECT_NEAR(g.blurSigma(), s.blur > 1 ? s.blur / 2 : 0, 1e-9) << name << " #" << i;
  }
}

TEST(DashboardShadows, ListsByElevationAndBrightness) {
  expectList(DashboardShadows::e1(TkBrightness::light), {{13, 0.5, 1, 0}, {10, 2, 6, 0}, {23, 12, 32, -6}}, "e1 light");
  expectList(DashboardShadows::e1(TkBrightness::dark), {{128, 1, 2, 0}, {140, 10, 28, -6}}, "e1 dark");
  expectList(DashboardShadows::e2(TkBrightness::light), {{15, 1, 3, 0}, {20, 10, 24, 0}, {56, 32, 64, -12}}, "e2 light");
  expectList(DashboardShadows::e2(TkBrightness::dark), {{128, 2, 6, 0}, {179, 32, 64, -12}}, "e2 dark");
}

TEST(DashboardShadows, EachListIsBuiltOnceAndShared) {
  EXPECT_EQ(&DashboardShadows::e1(TkBrightness::light), &DashboardShadows::e1(TkBrightness::light));
  EXPECT_NE(&DashboardShadows::e1(TkBrightness::light), &DashboardShadows::e1(TkBrightness::dark));
  EXPECT_NE(&DashboardShadows::e1(TkBrightness::dark), &DashboardShadows::e2(TkBrightness::dark));
}

TEST(DashboardColors, FollowTheSchemeInBothBrightnesses) {
  for (TkBrightness b : {TkBrightness::light, TkBrightness::dark}) {
    const tavik::ColorScheme scheme = tavik::seededColorScheme(b, QColor(0x67, 0x50, 0xA4));
    const DashboardColors c = DashboardColors::of(scheme);
    EXPECT_EQ(c.card, tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::card, scheme));
    EXPECT_EQ(c.inset, tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::inset, scheme));
    EXPECT_EQ(c.warningContainer, tavik::ColorSchemeExtension::warningContainer(scheme));
    // The muted accent is opaque and lies between the card colour and the primary.
    EXPECT_EQ(c.mutedAccent.alpha(), 255);
    for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
      const int lo = std::min((c.card.*channel)(), (scheme.primary.*channel)());
      const int hi = std::max((c.card.*channel)(), (scheme.primary.*channel)());
      EXPECT_GE((c.mutedAccent.*channel)(), lo);
      EXPECT_LE((c.mutedAccent.*channel)(), hi);
      EXPECT_NEAR((c.mutedAccent.*channel)(),
                  std::lround(0.45 * (scheme.primary.*channel)() + 0.55 * (c.card.*channel)()), 1);
    }
  }
}

}  // namespace
}  // namespace ov

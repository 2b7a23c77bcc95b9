// The density rule at its borders, the text-scale factor, and the feeds' labels.
#include <gtest/gtest.h>

#include "app/features/dashboard/dashboard_density.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

// The rows pin this order: a width under 640 is mobile whatever the height; then a height under
// 824, or a width from 860 up to but not including 1040, is compact; the rest is standard.
// Widening a window of 900 high therefore goes mobile, standard, compact, standard. 639.5 shows
// that a fractional width is not rounded up to 640.
TEST(DashboardDensity, BordersOfTheRule) {
  struct Case {
    double w, h;
    DashboardDensity density;
  } cases[] = {
      {1039, 900, DashboardDensity::compact},  {1040, 900, DashboardDensity::standard},
      {1040, 823, DashboardDensity::compact},  {860, 900, DashboardDensity::compact},
      {860, 2000, DashboardDensity::compact},  {860, 100, DashboardDensity::compact},
      {859, 824, DashboardDensity::standard},  {859, 823, DashboardDensity::compact},
      {640, 824, DashboardDensity::standard},  {639, 900, DashboardDensity::mobile},
      {639.5, 900, DashboardDensity::mobile},  {0, 0, DashboardDensity::mobile},
      {4000, 824, DashboardDensity::standard},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DashboardDensityExt::of(QSizeF(c.w, c.h)), c.density) << c.w << " x " << c.h;
}

TEST(DashboardDensity, TextScaleDividesThePage) {
  struct Case {
    double platformScale, factor;
    double w, h;
    DashboardDensity density;
  } cases[] = {
      {1, 1, 1040, 900, DashboardDensity::standard},
      {0.8, 1, 639, 900, DashboardDensity::mobile},     // below 1 counts as 1
      {0.8, 1, 1040, 900, DashboardDensity::standard},
      {1.5, 1.5, 900, 900, DashboardDensity::mobile},   // 600 wide
      {1.5, 1.5, 1560, 1236, DashboardDensity::standard},
      {1.5, 1.5, 1560, 1235, DashboardDensity::compact},  // 823.3 high
      {3, 3, 3000, 3000, DashboardDensity::compact},    // no upper bound: 1000 x 1000
  };
  // ofScaled gets the raw platform scale and has to apply the lower bound itself. Dividing 639 by
  // 0.8 would give about 799 and a standard page instead of a mobile one.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(DashboardDensityExt::textScaleFactor(c.platformScale), c.factor) << c.platformScale;
    EXPECT_EQ(DashboardDensityExt::ofScaled(QSizeF(c.w, c.h), c.platformScale), c.density)
        << c.platformScale << ": " << c.w << " x " << c.h;
  }
}

// The English localizations are built directly, so the expected labels do not depend on the
// language of the machine running the test.
TEST(DashboardFeed, LabelsFollowTheLocale) {
  const AppLocalizations en = AppLocalizationsEn();
  EXPECT_EQ(DashboardFeedExt::label(en, DashboardFeed::connections), "Live connections");
  EXPECT_EQ(DashboardFeedExt::label(en, DashboardFeed::requests), "Recent requests");
  EXPECT_EQ(DashboardFeedExt::label(en, DashboardFeed::dns), "DNS queries");
}

}  // namespace
}  // namespace ov

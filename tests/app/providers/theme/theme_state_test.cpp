/*
 * Tests how theme settings and the system's brightness and colours turn into a colour scheme, a
 * window blur request and an overlay offset. The tests write inputs into the container and compare
 * derived colours with schemes built straight from a seed, so the provider's choices are checked
 * apart from the colour maths. The scheme cache and its build counter are process-wide, unlike the
 * container, so the cache test uses its own seeds and compares differences in the count.
 */
#include "app/providers/theme/theme_state.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/hct/seeded_color_scheme.h"

namespace ov {
namespace {

// The seed that results when neither the theme nor the system supplies a colour.
constexpr qint64 kAccent = 0xFF5433EB;

class ThemeStateTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  ProviderContainer container;

  // Lets a test alter single fields: the change works on a copy, which then becomes the new
  // setting.
  void theme(const std::function<void(ThemeProps&)>& change) {
    container.notifier(themeSettingProvider).update([&](ThemeProps t) {
      change(t);
      return t;
    });
  }
  // The scheme the kit builds for a seed, for comparison.
  static tavik::ColorScheme built(qint64 seed, Brightness b, ColorStyle style = ColorStyle::vivid) {
    // The cast keeps the low 32 bits, alpha included, as fromRgba expects.
    return tavik::seededColorScheme(b == Brightness::dark ? tk::Brightness::dark : tk::Brightness::light,
                                    QColor::fromRgba(static_cast<QRgb>(seed)), style);
  }
};

TEST_F(ThemeStateTest, TheThemeModeDecidesTheBrightness) {
  int blurChanges = 0;
  auto blur = container.listen(windowBlurRequestProvider, [&](const auto&, const auto&) { ++blurChanges; });
  theme([](ThemeProps& t) { t.themeMode = ThemeMode::system; });
  container.notifier(systemBrightnessProvider).setValue(Brightness::light);
  EXPECT_EQ(container.read(currentBrightnessProvider), Brightness::light);
  EXPECT_EQ(container.read(windowBlurRequestProvider).brightness, Brightness::light);
  container.notifier(systemBrightnessProvider).setValue(Brightness::dark);
  EXPECT_EQ(container.read(currentBrightnessProvider), Brightness::dark);
  EXPECT_EQ(blurChanges, 2);

  theme([](ThemeProps& t) { t.themeMode = ThemeMode::light; });
  // A fixed mode ignores the system, so these two writes must not add to the count.
  container.notifier(systemBrightnessProvider).setValue(Brightness::light);
  container.notifier(systemBrightnessProvider).setValue(Brightness::dark);
  EXPECT_EQ(container.read(currentBrightnessProvider), Brightness::light);
  EXPECT_EQ(blurChanges, 3);  // the mode's switch only
}

TEST_F(ThemeStateTest, TheSeedComesFromTheArgumentThePrimaryColourOrTheSystem) {
  theme([](ThemeProps& t) { t.primaryColor.reset(); });
  EXPECT_EQ(container.read(genColorScheme(Brightness::light)), built(kAccent, Brightness::light));
  EXPECT_EQ(container.read(genColorScheme(Brightness::dark)), built(kAccent, Brightness::dark));

  // The light scheme takes the third value as its seed; the second is empty, and the dark scheme
  // comes out with the accent.
  container.notifier(dynamicColorProvider).setValue({kAccent, std::nullopt, 0xFF00897B});
  EXPECT_EQ(container.read(genColorScheme(Brightness::light)), built(0xFF00897B, Brightness::light));
  EXPECT_EQ(container.read(genColorScheme(Brightness::dark)), built(kAccent, Brightness::dark));

  theme([](ThemeProps& t) {
    t.primaryColor = 0xFFC62828;
    t.colorStyle = ColorStyle::soft;
  });
  // The primary colour now beats the system's, and an explicit seed beats both, while the style
  // still comes from the setting.
  EXPECT_EQ(container.read(genColorScheme(Brightness::light)), built(0xFFC62828, Brightness::light, ColorStyle::soft));
  EXPECT_EQ(container.read(genColorScheme(Brightness::light, 0xFF1565C0)),
            built(0xFF1565C0, Brightness::light, ColorStyle::soft));
}

TEST_F(ThemeStateTest, PureBlackChangesOnlyDarkSchemes) {
  theme([](ThemeProps& t) {
    t.primaryColor = 0xFF2E7D32;
    t.pureBlack = true;
  });
  EXPECT_EQ(container.read(genColorScheme(Brightness::light)), built(0xFF2E7D32, Brightness::light));
  const tavik::ColorScheme dark = container.read(genColorScheme(Brightness::dark));
  EXPECT_EQ(dark, tavik::ColorSchemeExtension::toPureBlack(built(0xFF2E7D32, Brightness::dark), true));
  EXPECT_EQ(dark.surface, QColor(Qt::black));
  // The third argument overrides the setting for this call, so the plain dark scheme comes back
  // although pureBlack is on.
  EXPECT_EQ(container.read(genColorScheme(Brightness::dark, std::nullopt, false)), built(0xFF2E7D32, Brightness::dark));
}

TEST_F(ThemeStateTest, TheCacheKeepsTheSixtyFourMostRecentlyUsedSchemes) {
  // Seeds no other test uses, so the process-wide cache holds none of them yet.
  auto key = [](int i) { return ColorSchemeKey{0xFF000000 + 0x10100 + i, Brightness::light, ColorStyle::soft, false}; };
  // 65 keys in 64 places: key 1 is the oldest and goes, key 65 stays. The hit is tested first
  // because a miss inserts its scheme and evicts another.
  for (int i = 1; i <= 65; ++i) cachedColorScheme(key(i));
  qint64 builds = colorSchemeBuilds();
  cachedColorScheme(key(65));
  EXPECT_EQ(colorSchemeBuilds(), builds);  // still cached
  cachedColorScheme(key(1));
  EXPECT_EQ(colorSchemeBuilds(), builds + 1);  // evicted by the 65th

  // A hit moves the key to the recent end: after 64 keys, a hit on the first and a new key, the
  // second is the one evicted.
  auto other = [](int i) { return ColorSchemeKey{0xFF000000 + 0x20200 + i, Brightness::dark, ColorStyle::soft, true}; };
  for (int i = 1; i <= 64; ++i) cachedColorScheme(other(i));
  cachedColorScheme(other(1));
  cachedColorScheme(other(65));
  // Taken only now, since filling the cache raised the count. The order from the old end is 3 to
  // 64, 1, 65, so 1 is a hit and 2 must be built.
  builds = colorSchemeBuilds();
  cachedColorScheme(other(1));
  EXPECT_EQ(colorSchemeBuilds(), builds);
  cachedColorScheme(other(2));
  EXPECT_EQ(colorSchemeBuilds(), builds + 1);
}

TEST_F(ThemeStateTest, TheBlurRequestFollowsItsOwnSettingAndTheScheme) {
  theme([](ThemeProps& t) {
    t.themeMode = ThemeMode::dark;
    t.primaryColor = 0xFF6A1B9A;
    t.sidebarBlur = false;
  });
  const WindowBlurRequest before = container.read(windowBlurRequestProvider);
  EXPECT_EQ(before.tint, qint64(built(0xFF6A1B9A, Brightness::dark).surfaceContainer.rgba()));
  theme([](ThemeProps& t) { t.sidebarBlur = true; });
  WindowBlurRequest after = container.read(windowBlurRequestProvider);
  EXPECT_TRUE(after.enabled);
  // The tint depends on the scheme, not on whether blur is on; a new primary colour changes it.
  EXPECT_EQ(after.tint, before.tint);
  theme([](ThemeProps& t) { t.primaryColor = 0xFFEF6C00; });
  after = container.read(windowBlurRequestProvider);
  EXPECT_TRUE(after.enabled);
  EXPECT_EQ(after.brightness, Brightness::dark);
  EXPECT_NE(after.tint, before.tint);

  EXPECT_EQ(container.read(overlayTopOffsetProvider), 91.0);
  container.notifier(viewSizeProvider).setValue(QSizeF(500, 900));
  EXPECT_EQ(container.read(overlayTopOffsetProvider), 91.0);
}

}  // namespace
}  // namespace ov

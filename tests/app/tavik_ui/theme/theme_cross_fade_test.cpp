/*
 * Renders a page under a cross-fade and checks by pixel and by state how a theme change is shown.
 * A new theme object makes the fade keep a snapshot of the old frame and blend it away over 200
 * ms; with animations disabled or the app hidden, the new theme shows at once. Each test pumps
 * themes in turn into one tester, so a pump is a change from the theme before.
 */
#include "app/tavik_ui/theme/theme_cross_fade.h"

#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// A page filled with its theme's primary colour under a 200 ms cross-fade.
class CrossFadeFixture : public ::testing::Test {
 protected:
  // The same page widget goes in each time, so the page takes a new colour through its lookup of
  // the theme.
  void pumpTheme(const ThemeDataRef& theme) {
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<ThemeCrossFade>(200ms, _page)));
  }
  QColor centre() {
    const QRgb p = tester.render().pixel(50, 50);
    EXPECT_EQ(qAlpha(p), 255);  // the blend never leaves the frame translucent
    return QColor(p);
  }
  _ThemeCrossFadeState* state() { return tester.findState<_ThemeCrossFadeState>(); }

  tk::ViewTester tester{QSizeF(100, 100)};
  const ThemeDataRef light = ThemeData::create();
  const ThemeDataRef dark = ThemeData::create({.brightness = tk::Brightness::dark});

 private:
  tk::WidgetRef _page = tk::make<tk::Builder>(
      [](tk::BuildContext& c) -> tk::WidgetRef { return tk::ColoredBox(Theme::of(c)->colorScheme.primary); });
};

// The largest difference in one channel: (10, 20, 30) against (12, 20, 25) gives 5.
int distance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST_F(CrossFadeFixture, FadesFromTheOldFrameAndDropsTheSnapshot) {
  const QColor from = light->colorScheme.primary, to = dark->colorScheme.primary;
  // The colours must lie well apart, or the tolerances below could not tell old, middle and new.
  ASSERT_GT(distance(from, to), 40);
  pumpTheme(light);
  EXPECT_LE(distance(centre(), from), 1);

  pumpTheme(dark);
  ASSERT_TRUE(state()->hasSnapshot());
  EXPECT_LE(distance(centre(), from), 2);  // the first frame still shows the old theme
  tester.pump(100ms);
  const QColor mid = centre();
  // Halfway through 200 ms each channel should be near the mean of both themes.
  EXPECT_LE(distance(mid, QColor((from.red() + to.red()) / 2, (from.green() + to.green()) / 2,
                                 (from.blue() + to.blue()) / 2)),
            4);
  // 250 ms in all passes the end; the extra frame lets the finished fade drop its snapshot.
  tester.pump(150ms);
  tester.pump(16ms);
  EXPECT_FALSE(state()->hasSnapshot());
  EXPECT_LE(distance(centre(), to), 1);

  // The same object again changes nothing; an equal new object fades.
  pumpTheme(dark);
  EXPECT_FALSE(state()->hasSnapshot());
  pumpTheme(std::make_shared<ThemeData>(*dark));
  EXPECT_TRUE(state()->hasSnapshot());
}

TEST_F(CrossFadeFixture, SwitchesAtOnceWithoutAnimationsOrWhileHidden) {
  pumpTheme(light);
  tk::MediaQueryData media = tester.mediaData();
  media.disableAnimations = true;
  tester.setMediaData(media);
  // The changed media data needs a frame to reach the state before the theme switches.
  tester.pump();
  pumpTheme(dark);
  EXPECT_FALSE(state()->hasSnapshot());
  EXPECT_LE(distance(centre(), dark->colorScheme.primary), 1);

  media.disableAnimations = false;
  tester.setMediaData(media);
  tester.pump();
  tk::setAppLifecycleState(tk::AppLifecycleState::hidden);
  pumpTheme(light);
  // The lifecycle state is global, so it is put back for the tests that follow.
  tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
  EXPECT_FALSE(state()->hasSnapshot());
  EXPECT_LE(distance(centre(), light->colorScheme.primary), 1);
}

}  // namespace
}  // namespace tavik

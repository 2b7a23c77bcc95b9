// The live preview on the view tester's clock: taps on the bar's quarters change the page with
// the app's tab animation, a change of that setting moves to the next page, bar and glass
// changes cross-fade two miniatures, scheme changes blend, and the system theme mode follows
// the platform's brightness.

#include "app/features/theme/ui/theme_live_preview.h"

#include <gtest/gtest.h>

#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/theme/ui/mini_screen.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/theme/theme_state.h"
#include "tests/app/common/form/form_view_fixture.h"
#include "tests/app/features/theme_preview_ui/section_page.h"
#include "toolkit/rendering/box.h"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// Drives a mounted ThemeLivePreview through the real setting providers and pointer taps, and reads
// the outcome from the MiniScreen widgets it builds. app() and theme() write to the container, and
// a later pump lets the preview rebuild from the new value. open() has to come before preview(),
// screen() and tapQuarter(), which use what they find in the tree without checking for an empty
// result. SetUp() pins the platform's brightness to light, so the expected schemes don't depend on
// the machine.
class ThemeLivePreviewTest : public FormViewTest {
 protected:
  void SetUp() override {
    FormViewTest::SetUp();
    container().notifier(systemBrightnessProvider).setValue(Brightness::light);
  }
  ProviderContainer& container() { return globalState().container(); }
  void open() {
    show(themeSectionPage(tk::make<ThemeLivePreview>()));
  }
  void app(const std::function<void(AppSettingProps&)>& change) {
    container().notifier(appSettingProvider).update([&](AppSettingProps p) {
      change(p);
      return p;
    });
  }
  void theme(const std::function<void(ThemeProps&)>& change) {
    container().notifier(themeSettingProvider).update([&](ThemeProps p) {
      change(p);
      return p;
    });
  }
  _ThemeLivePreviewState& preview() { return *tester.findState<_ThemeLivePreviewState>(); }
  std::vector<const MiniScreen*> screens() {
    std::vector<const MiniScreen*> out;
    // Matches the exact type and keeps the order of findAll, on which the helpers rely when they
    // take the last entry as the newest miniature.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(MiniScreen); }))
      out.push_back(&static_cast<const MiniScreen&>(e->widget()));
    return out;
  }
  // The miniature on screen, the newest while two cross-fade.
  const MiniScreen& screen() { return *screens().back(); }
  // A tap on quarter `page` of the newest miniature's bar, as a user makes it.
  void tapQuarter(int page) {
    tk::Element* e = tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(MiniScreen); }).back();
    auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
    ASSERT_TRUE(box);
    // The geometry is computed from the miniature's own size and bar style, so the tap lands on
    // the bar whether it floats or not.
    const _MiniGeometry g(box->size(), screen().floatingBar);
    // The half puts the tap in the middle of a quarter: on a bar 400 wide, page 3 gives 400 / 4 *
    // 3.5 = 350 from its left edge. The point is local to the miniature, hence the conversion
    // below.
    const QPointF at(g.bar.left() + g.bar.width() / 4 * (page + 0.5), g.bar.center().y());
    tk::PointerTester mouse(tester);
    mouse.tap(box->localToGlobal(at), tk::kPrimaryButton, 0ms);
    tester.pump();
  }
};

TEST_F(ThemeLivePreviewTest, StartsOnTheDashboardInTheSettingsLook) {
  // Both settings are written before open(), so the first build already has them and no fade or
  // page change is running when the single miniature is checked.
  app([](AppSettingProps& p) { p.floatingNavigationBar = false; });
  theme([](ThemeProps& p) { p.liquidGlass = LiquidGlassMode::ultra; });
  open();
  ASSERT_EQ(screens().size(), 1u);
  EXPECT_EQ(screen().page, 0);
  EXPECT_FALSE(screen().previousPage);
  EXPECT_FALSE(screen().floatingBar);
  EXPECT_TRUE(screen().liquidGlass);
  EXPECT_TRUE(screen().onSelect);
  EXPECT_EQ(screen().colorScheme, container().read(genColorScheme(Brightness::light)));
}

TEST_F(ThemeLivePreviewTest, TappingTheShownPagesQuarterDoesNothing) {
  open();
  tapQuarter(0);
  EXPECT_EQ(preview().page(), 0);
  EXPECT_FALSE(preview().previousPage());
  EXPECT_FALSE(screen().previousPage);
}

TEST_F(ThemeLivePreviewTest, AChangeLastsAsLongAsTheTabAnimationSays) {
  struct Case {
    TabAnimation animation;
    tk::Duration duration;
  };
  for (const Case& c : {Case{TabAnimation::fade, 220ms}, Case{TabAnimation::slide, 300ms}}) {
    SCOPED_TRACE(c.animation == TabAnimation::fade ? "fade" : "slide");
    // Written while no preview is mounted, because changing this setting under a mounted one would
    // itself move the page.
    app([&](AppSettingProps& p) { p.tabAnimation = c.animation; });
    open();
    tapQuarter(3);
    EXPECT_EQ(screen().page, 3);
    EXPECT_EQ(screen().previousPage, 0);
    EXPECT_EQ(screen().tabAnimation, c.animation);
    tester.pump(c.duration / 2);
    EXPECT_GT(screen().progress, 0.0);
    EXPECT_LT(screen().progress, 1.0);
    // For the 220 ms fade the pumps reach 110, 215 and then 225 ms; for the 300 ms slide 150, 295
    // and 305 ms. The end is thus pinned to within 5 ms on either side.
    tester.pump(c.duration / 2 - 5ms);
    EXPECT_EQ(screen().previousPage, 0) << "still changing just before the end";
    tester.pump(10ms);
    tester.pump();
    EXPECT_FALSE(screen().previousPage) << "over once the duration has passed";
    EXPECT_EQ(screen().progress, 1.0);
    // Unmounting drops the preview's state, so the next case starts on page 0 again instead of
    // staying on page 3.
    tester.pumpWidget(tk::SizedBox::shrink());
  }
}

TEST_F(ThemeLivePreviewTest, ASelectionDuringAChangeRestartsFromTheCurrentPage) {
  app([](AppSettingProps& p) { p.tabAnimation = TabAnimation::slide; });
  open();
  tapQuarter(1);
  tester.pump(100ms);
  tapQuarter(3);
  // The second change leaves from page 1, the one being entered when the tap came, not from page 0
  // where the first change began.
  EXPECT_EQ(screen().previousPage, 1);
  EXPECT_EQ(screen().page, 3);
  EXPECT_LT(screen().progress, 0.2) << "the change starts over";
  // The first run's end, cut short, does not clear the second one's page.
  tester.pump(250ms);
  // Now 350 ms have passed since the first tap, beyond that run's 300 ms, but only 250 ms since
  // the second, which must still be running.
  EXPECT_EQ(screen().previousPage, 1);
  tester.pumpAndSettle();
  EXPECT_FALSE(screen().previousPage);
  EXPECT_EQ(screen().page, 3);
}

TEST_F(ThemeLivePreviewTest, ChangingTheTabAnimationAdvancesOnePageAndWraps) {
  open();
  const TabAnimation first = container().read(appSettingProvider).tabAnimation;
  std::vector<int> pages;
  for (int i = 0; i < 5; ++i) {
    app([](AppSettingProps& p) { p.tabAnimation = p.tabAnimation == TabAnimation::fade ? TabAnimation::slide : TabAnimation::fade; });
    tester.pump();
    // Read after a single frame: the page number moves when the change starts, not when its
    // animation ends.
    pages.push_back(preview().page());
    tester.pumpAndSettle();
  }
  // Five changes from page 0 over four pages: the fourth wraps from 3 to 0 and the fifth reaches
  // 1.
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 0, 1}));
  // The new animation shows at once: the change that follows runs with it.
  app([&](AppSettingProps& p) { p.tabAnimation = first == TabAnimation::fade ? TabAnimation::slide : TabAnimation::fade; });
  tester.pump();
  tester.pump(16ms);
  EXPECT_EQ(screen().tabAnimation, container().read(appSettingProvider).tabAnimation);
  // Another setting changes no page.
  tester.pumpAndSettle();
  const int page = preview().page();
  app([](AppSettingProps& p) { p.floatingNavigationBar = !p.floatingNavigationBar; });
  tester.pumpAndSettle();
  EXPECT_EQ(preview().page(), page);
}

TEST_F(ThemeLivePreviewTest, BarAndGlassChangesCrossFadeTwoMiniatures) {
  theme([](ThemeProps& p) { p.liquidGlass = LiquidGlassMode::none; });
  open();
  theme([](ThemeProps& p) { p.liquidGlass = LiquidGlassMode::standard; });
  tester.pump();
  tester.pump(150ms);
  ASSERT_EQ(screens().size(), 2u);
  // During the fade the outgoing miniature keeps its old look and comes first, while the incoming
  // one comes last.
  EXPECT_FALSE(screens().front()->liquidGlass);
  EXPECT_TRUE(screens().back()->liquidGlass);
  tester.pump(200ms);
  tester.pumpAndSettle();
  ASSERT_EQ(screens().size(), 1u);
  EXPECT_TRUE(screen().liquidGlass);
  // From standard to ultra the miniature shows the same: nothing fades.
  theme([](ThemeProps& p) { p.liquidGlass = LiquidGlassMode::ultra; });
  tester.pump();
  // One frame into a would-be fade a second miniature would already be in the tree, so a count of
  // one shows that none started.
  tester.pump(16ms);
  EXPECT_EQ(screens().size(), 1u);
}

TEST_F(ThemeLivePreviewTest, ASchemeChangeBlendsOver300Milliseconds) {
  open();
  const tavik::ColorScheme before = screen().colorScheme;
  theme([](ThemeProps& p) { p.primaryColor = 0xFF34C759; });
  const tavik::ColorScheme after = container().read(genColorScheme(Brightness::light));
  // Without a real difference between the two schemes, the checks for an in-between scheme below
  // could not hold.
  ASSERT_FALSE(before == after);
  tester.pump();  // the build that starts the blend
  tester.pump(16ms);  // its first frame
  tester.pump(150ms);
  EXPECT_FALSE(screen().colorScheme == before);
  EXPECT_FALSE(screen().colorScheme == after);
  // Linear: about half way at half the time (within a frame of 16 ms).
  const auto channel = [](const QColor& c) { return c.redF(); };
  // The share of the way covered, taken from the red channel: going from 0.2 to 0.6, a shown 0.4
  // gives 0.2 / 0.4 = 0.5. One 16 ms frame of 300 ms is about 0.053, which the tolerance of 0.06
  // covers.
  const double along = (channel(screen().colorScheme.primary) - channel(before.primary)) /
                       (channel(after.primary) - channel(before.primary));
  EXPECT_NEAR(along, 0.5, 0.06);
  tester.pump(151ms);
  tester.pumpAndSettle();
  EXPECT_EQ(screen().colorScheme, after);
}

TEST_F(ThemeLivePreviewTest, TheSystemThemeModeFollowsThePlatformsBrightness) {
  theme([](ThemeProps& p) { p.themeMode = ThemeMode::system; });
  open();
  EXPECT_EQ(screen().colorScheme.brightness, tk::Brightness::light);
  container().notifier(systemBrightnessProvider).setValue(Brightness::dark);
  tester.pumpAndSettle();
  EXPECT_EQ(screen().colorScheme.brightness, tk::Brightness::dark);
  // The platform stays dark here, so the return to light can come only from the explicit mode.
  theme([](ThemeProps& p) { p.themeMode = ThemeMode::light; });
  tester.pumpAndSettle();
  EXPECT_EQ(screen().colorScheme.brightness, tk::Brightness::light);
}

TEST_F(ThemeLivePreviewTest, Pictures) {
  struct Shot {
    const char* name;
    Brightness brightness;
    QSizeF size;
    bool glass;
  };
  // Four shots pair each width with both brightnesses and both glass states, and each brightness
  // with both glass states, without taking all eight combinations.
  for (const Shot& s : std::initializer_list<Shot>{
           {"live_preview_light", Brightness::light, {400, 480}, false},
           {"live_preview_dark", Brightness::dark, {400, 480}, true},
           {"live_preview_wide_light", Brightness::light, {1000, 480}, true},
           {"live_preview_wide_dark", Brightness::dark, {1000, 480}, false},
       }) {
    // A fresh container keeps one shot's settings out of the next. It also loses the brightness
    // written in SetUp(), which is why that is set again for each shot.
    globalState().setContainer(std::make_unique<ProviderContainer>());
    container().notifier(systemBrightnessProvider).setValue(s.brightness);
    theme([&](ThemeProps& p) { p.liquidGlass = s.glass ? LiquidGlassMode::standard : LiquidGlassMode::none; });
    tk::MediaQueryData media = tester.mediaData();
    media.size = s.size;
    tester.setMediaData(media);
    show(themeSectionPage(tk::make<ThemeLivePreview>()), s.brightness == Brightness::dark ? tk::Brightness::dark : tk::Brightness::light);
    tavik::expectMatchesReference(tester.render(), s.name);
  }
}

}  // namespace
}  // namespace ov::testing

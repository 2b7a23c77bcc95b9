// The theme page: its sections in order, each picture choice storing its value (and nothing when
// the current one is tapped again), the pictures following the bar and glass settings on the
// same page, the text scaling section's values, the font family card, and its pictures.
#include "app/features/theme/ui/theme_view.h"

#include "app/features/font_family/ui/font_family_view.h"
#include "app/features/theme/ui/text_scale_item.h"
#include "tests/app/features/theme_page_ui/theme_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/controls/slider.h"

#include <limits>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Each test writes its starting settings through the providers, mounts the whole theme page or the
// text scaling section alone, acts on it by label or pointer, and then compares the stored records
// with what the built widgets show. The theme record and the app settings record are separate, so
// a test may have to look at both. Widgets are looked up again after each action, because a stored
// change rebuilds the page. The section tests use a view of this height, since a section that is
// not built can be neither found nor tapped.
constexpr QSizeF kWholePage{800, 4200};  // tall enough to build every section

class ThemeViewTest : public ThemeFixture {
 protected:
  // Moves the fake clock on by a second after mounting and settles again, so that work waiting on
  // the clock has run before a test reads positions or taps. A picture test passes its own size
  // and brightness, and each call mounts a new page.
  void mountPage(QSizeF size = kWholePage, tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<ThemeView>(), size, brightness);
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  // Takes the view's present media data and replaces only the text scaler, so the size set by the
  // mount stays. The tests call it after mounting, which makes the mounted section rebuild for the
  // new system scale.
  void systemTextScale(double factor) {
    tk::MediaQueryData media = tester.mediaData();
    media.textScaler = tk::TextScaler::linear(factor);
    tester.setMediaData(media);
    tester.pumpAndSettle();
  }
  // Null when no slider is built, so callers check that first. The pointer leads to the widget the
  // element holds at this moment; fetch it again after a change instead of keeping it over a
  // rebuild.
  const tavik::Slider* slider() {
    tk::Element* e = tester.findWidget<tavik::Slider>();
    return e ? &static_cast<const tavik::Slider&>(e->widget()) : nullptr;
  }
  bool showsReset() { return probe.shows(u"Reset"_s); }
};

TEST_F(ThemeViewTest, SectionsInOrderUnderTheThemeTitle) {
  mountPage();
  EXPECT_EQ(frontTitle(), u"Theme"_s);
  const QStringList headers{u"Theme mode"_s,    u"Pure black mode"_s, u"Theme color"_s, u"Bottom bar"_s,   u"Tab animation"_s,
                            u"Liquid Glass"_s, u"Sidebar"_s,         u"Font family"_s, u"Text scaling"_s};
  EXPECT_EQ(shownInOrder(headers), headers) << probe.describe();
  EXPECT_GT(textTop(u"Theme mode"_s), 200) << "the live preview comes first";
}

TEST_F(ThemeViewTest, EachChoiceStoresOnlyItsFieldAndMovesTheCheck) {
  struct Case {
    QString header, choice;
    // Takes both records because the choices are stored in two places: mode, pure black and glass
    // in the theme record, bar and tab animation in the app settings. Each predicate ignores the
    // record it does not need.
    std::function<bool(const ThemeProps&, const AppSettingProps&)> stored;
  };
  // The cases run in turn on one mounted page, so each starts from what the earlier ones stored.
  // Order matters: Light is tapped after Dark, Auto after Light, and Standard switches off the
  // pure black that the case before switched on.
  const Case cases[] = {
      {u"Theme mode"_s, u"Dark"_s, [](const ThemeProps& t, const AppSettingProps&) { return t.themeMode == ThemeMode::dark; }},
      {u"Theme mode"_s, u"Light"_s, [](const ThemeProps& t, const AppSettingProps&) { return t.themeMode == ThemeMode::light; }},
      {u"Theme mode"_s, u"Auto"_s, [](const ThemeProps& t, const AppSettingProps&) { return t.themeMode == ThemeMode::system; }},
      {u"Pure black mode"_s, u"Pure black"_s, [](const ThemeProps& t, const AppSettingProps&) { return t.pureBlack; }},
      {u"Pure black mode"_s, u"Standard"_s, [](const ThemeProps& t, const AppSettingProps&) { return !t.pureBlack; }},
      {u"Bottom bar"_s, u"Docked"_s, [](const ThemeProps&, const AppSettingProps& a) { return !a.floatingNavigationBar; }},
      {u"Bottom bar"_s, u"Floating"_s, [](const ThemeProps&, const AppSettingProps& a) { return a.floatingNavigationBar; }},
      {u"Tab animation"_s, u"Slide"_s, [](const ThemeProps&, const AppSettingProps& a) { return a.tabAnimation == TabAnimation::slide; }},
      {u"Tab animation"_s, u"Fade"_s, [](const ThemeProps&, const AppSettingProps& a) { return a.tabAnimation == TabAnimation::fade; }},
      {u"Liquid Glass"_s, u"Ultra"_s, [](const ThemeProps& t, const AppSettingProps&) { return t.liquidGlass == LiquidGlassMode::ultra; }},
      {u"Liquid Glass"_s, u"Standard"_s,
       [](const ThemeProps& t, const AppSettingProps&) { return t.liquidGlass == LiquidGlassMode::standard; }},
      {u"Liquid Glass"_s, u"None"_s, [](const ThemeProps& t, const AppSettingProps&) { return t.liquidGlass == LiquidGlassMode::none; }},
  };
  // Starting from light makes the first case, Dark, a real change whatever the default mode is.
  theme([](ThemeProps& p) { p.themeMode = ThemeMode::light; });
  mountPage();
  for (const Case& c : cases) {
    SCOPED_TRACE((c.header + u": "_s + c.choice).toStdString());
    // Taken inside the loop, not once before it, because the earlier cases have already moved the
    // settings.
    ThemeProps before = themeProps();
    AppSettingProps appBefore = settings();
    ASSERT_TRUE(tapUnder(c.header, c.choice)) << probe.describe();
    EXPECT_TRUE(c.stored(themeProps(), settings()));
    EXPECT_EQ(selectedIn(c.header), QStringList{c.choice});
    // Only the section's own field moved: putting it back gives the records from before.
    ThemeProps after = themeProps();
    AppSettingProps appAfter = settings();
    // All five fields the table can store are put back in every case, three in the theme record
    // and two in the app record. The equality below then speaks for the remaining fields, and a
    // case that stores a new field needs its own line here.
    after.themeMode = before.themeMode;
    after.pureBlack = before.pureBlack;
    after.liquidGlass = before.liquidGlass;
    appAfter.floatingNavigationBar = appBefore.floatingNavigationBar;
    appAfter.tabAnimation = appBefore.tabAnimation;
    EXPECT_EQ(after, before);
    EXPECT_EQ(appAfter, appBefore);
  }
  // The sidebar's switch.
  ASSERT_FALSE(themeProps().sidebarBlur);
  ASSERT_TRUE(tapUnder(u"Sidebar"_s, u"Background blur"_s));
  EXPECT_TRUE(themeProps().sidebarBlur);
}

TEST_F(ThemeViewTest, TappingTheSelectedChoiceStoresNothing) {
  theme([](ThemeProps& p) {
    p.themeMode = ThemeMode::dark;
    p.liquidGlass = LiquidGlassMode::ultra;
  });
  setting([](AppSettingProps& p) { p.tabAnimation = TabAnimation::fade; });
  mountPage();
  int changes = 0;
  // Registered after the settings are seeded and the page is mounted, so only the taps can be
  // counted. Both listeners raise the same counter, and `held` keeps the subscriptions for the
  // length of the loop.
  held.push_back(container().listen(themeSettingProvider, [&](const auto&, const auto&) { ++changes; }));
  held.push_back(container().listen(appSettingProvider, [&](const auto&, const auto&) { ++changes; }));
  // Dark, Fade and Ultra were seeded above, while Standard and Floating rest on the defaults. The
  // assertion before each tap catches a changed default, which would otherwise turn the tap into a
  // real choice.
  const std::pair<QString, QString> selected[] = {
      {u"Theme mode"_s, u"Dark"_s},        {u"Pure black mode"_s, u"Standard"_s}, {u"Bottom bar"_s, u"Floating"_s},
      {u"Tab animation"_s, u"Fade"_s},     {u"Liquid Glass"_s, u"Ultra"_s},
  };
  for (const auto& [header, choice] : selected) {
    SCOPED_TRACE(choice.toStdString());
    ASSERT_EQ(selectedIn(header), QStringList{choice});
    ASSERT_TRUE(tapUnder(header, choice));
    EXPECT_EQ(selectedIn(header), QStringList{choice});
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(ThemeViewTest, GlassNoneTurnsTheMiniaturesGlassOffOnTheSamePage) {
  theme([](ThemeProps& p) { p.liquidGlass = LiquidGlassMode::standard; });
  setting([](AppSettingProps& p) { p.floatingNavigationBar = true; });
  mountPage();
  // Walks the element tree again on each call, so the same question can be put before and after a
  // tap. The flags come in picture order: for the bottom bar, floating first and docked second.
  auto glassOf = [this](const QString& header) {
    std::vector<bool> out;
    for (const MiniScreenLook& look : screensOf(header)) out.push_back(look.liquidGlass);
    return out;
  };
  EXPECT_EQ(glassOf(u"Theme mode"_s), (std::vector<bool>{true, true, true, true}));  // split (two), light, dark
  EXPECT_EQ(glassOf(u"Pure black mode"_s), (std::vector<bool>{true, true}));
  EXPECT_EQ(glassOf(u"Bottom bar"_s), (std::vector<bool>{true, false})) << "the docked picture never shows glass";
  EXPECT_EQ(glassOf(u"Tab animation"_s), (std::vector<bool>{true, true}));
  EXPECT_EQ(glassOf(u"Liquid Glass"_s), (std::vector<bool>{false, true, true}));

  // The page is not mounted again after this tap, so the lists below can change only if the
  // pictures already on it follow the stored setting.
  ASSERT_TRUE(tapUnder(u"Liquid Glass"_s, u"None"_s));
  EXPECT_EQ(themeProps().liquidGlass, LiquidGlassMode::none);
  EXPECT_EQ(glassOf(u"Theme mode"_s), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(glassOf(u"Pure black mode"_s), (std::vector<bool>{false, false}));
  EXPECT_EQ(glassOf(u"Bottom bar"_s), (std::vector<bool>{false, false}));
  EXPECT_EQ(glassOf(u"Tab animation"_s), (std::vector<bool>{false, false}));
  EXPECT_EQ(glassOf(u"Liquid Glass"_s), (std::vector<bool>{false, true, true})) << "each glass picture shows its own choice";
}

TEST_F(ThemeViewTest, MiniaturesShowWhatTheirChoiceAndTheSettingsSay) {
  // The stored values are set against what some pictures must show: the bar is docked, yet one bar
  // picture floats, and pure black is off, yet one picture has it on. A picture that merely copied
  // the settings would fail.
  theme([](ThemeProps& p) {
    p.liquidGlass = LiquidGlassMode::ultra;
    p.pureBlack = false;
  });
  setting([](AppSettingProps& p) { p.floatingNavigationBar = false; });
  mountPage();
  const auto bar = screensOf(u"Bottom bar"_s);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_TRUE(bar[0].floatingBar && bar[0].liquidGlass) << "Floating floats with the glass set, whatever the bar";
  EXPECT_FALSE(bar[1].floatingBar || bar[1].liquidGlass);
  for (const MiniScreenLook& look : screensOf(u"Theme mode"_s)) EXPECT_FALSE(look.floatingBar) << "the bar as set";

  const auto mode = screensOf(u"Theme mode"_s);
  // Auto is a split picture and gives two miniatures, light then dark; the Light and Dark pictures
  // follow as 2 and 3. That is why 2 must equal 0 and 3 must equal 1.
  ASSERT_EQ(mode.size(), 4u);
  EXPECT_EQ(mode[0].colorScheme.brightness, tk::Brightness::light);
  EXPECT_EQ(mode[1].colorScheme.brightness, tk::Brightness::dark);
  EXPECT_EQ(mode[2].colorScheme, mode[0].colorScheme);
  EXPECT_EQ(mode[3].colorScheme, mode[1].colorScheme);

  const auto black = screensOf(u"Pure black mode"_s);
  ASSERT_EQ(black.size(), 2u);
  EXPECT_EQ(black[0].colorScheme.brightness, tk::Brightness::dark);
  EXPECT_EQ(black[0].colorScheme, mode[1].colorScheme) << "pure black off is the stored dark scheme";
  EXPECT_NE(black[1].colorScheme, black[0].colorScheme) << "pure black on, though it is stored off";

  // Both tab pictures are frozen at the same moment, 55% of the way from page 0 to page 1, so the
  // animation kind is what sets them apart.
  for (const MiniScreenLook& look : screensOf(u"Tab animation"_s)) {
    EXPECT_EQ(look.page, 1);
    EXPECT_EQ(look.previousPage, std::optional<int>(0));
    EXPECT_DOUBLE_EQ(look.progress, 0.55);
  }
  const auto tabs = screensOf(u"Tab animation"_s);
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].tabAnimation, TabAnimation::slide);
  EXPECT_EQ(tabs[1].tabAnimation, TabAnimation::fade);

  const auto glass = screensOf(u"Liquid Glass"_s);
  ASSERT_EQ(glass.size(), 3u);
  EXPECT_EQ(glass[1], glass[2]) << "Standard and Ultra look the same";
  // These pictures float although the stored bar is docked, since a docked bar would show no glass
  // to choose between.
  for (const MiniScreenLook& look : glass) EXPECT_TRUE(look.floatingBar && look.page == 1);
}

TEST_F(ThemeViewTest, TextScaleFollowingTheSystemShowsItWithinTheRangeAndTheSliderDisabled) {
  struct Case {
    double system;
    QString shown;
    double slider;
  };
  // The shown scale is the system's held between 0.8 and 1.4: 2.0 comes down to 1.4, 0.5 goes up
  // to 0.8 and 1.1 passes unchanged. The stored 1.25 must not appear in any of the cases.
  for (const Case& c : {Case{2.0, u"140%"_s, 1.4}, Case{0.5, u"80%"_s, 0.8}, Case{1.1, u"110%"_s, 1.1}}) {
    SCOPED_TRACE(c.system);
    theme([](ThemeProps& p) { p.textScale = {false, 1.25}; });
    mount(tk::make<TextScaleItem>(), {800, 600});
    systemTextScale(c.system);
    EXPECT_TRUE(probe.showsText(c.shown)) << probe.describe();
    ASSERT_NE(slider(), nullptr);
    EXPECT_DOUBLE_EQ(slider()->value, c.slider);
    EXPECT_FALSE(slider()->onChanged) << "disabled while following the system";
    EXPECT_FALSE(showsReset()) << "hidden while following the system, though 1.25 is stored";
  }
}

TEST_F(ThemeViewTest, CustomBringsBackTheOwnScaleAndResetStoresOne) {
  theme([](ThemeProps& p) { p.textScale = {false, 1.25}; });
  mount(tk::make<TextScaleItem>(), {800, 600});
  systemTextScale(1.0);
  ASSERT_TRUE(probe.tap(u"Custom"_s)) << probe.describe();
  // In a TextScale the flag says whether the own scale is in use and the number is that scale.
  // Custom turns the flag on and leaves the number, so the earlier 1.25 returns.
  EXPECT_EQ(themeProps().textScale, (TextScale{true, 1.25}));
  EXPECT_TRUE(probe.showsText(u"125%"_s));
  ASSERT_TRUE(slider() && slider()->onChanged) << "enabled for the own scale";
  EXPECT_TRUE(showsReset());

  ASSERT_TRUE(probe.tap(u"Reset"_s));
  EXPECT_EQ(themeProps().textScale, (TextScale{true, 1.0})) << "no confirmation";
  EXPECT_TRUE(probe.showsText(u"100%"_s));
  EXPECT_FALSE(showsReset()) << "1.0 needs no reset";

  theme([](ThemeProps& p) { p.textScale = {true, 1.25}; });
  ASSERT_TRUE(probe.tap(u"Follow system"_s));
  EXPECT_EQ(themeProps().textScale, (TextScale{false, 1.25})) << "the own scale is kept for later";
  EXPECT_TRUE(probe.showsText(u"100%"_s)) << "the system's 1.0";
}

TEST_F(ThemeViewTest, ADragMovesOnlyTheLabelUntilItEnds) {
  theme([](ThemeProps& p) { p.textScale = {true, 1.0}; });
  mount(tk::make<TextScaleItem>(), {800, 600});
  systemTextScale(1.0);
  tk::Element* e = tester.findWidget<tavik::Slider>();
  ASSERT_NE(e, nullptr);
  const auto* box = static_cast<tk::RenderBox*>(e->findRenderObject());
  const QPointF start = box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2));
  // The press is at the slider's middle and the pointer travels one full width, ending half a
  // width beyond the right edge. The value must therefore stop at the maximum, 1.4, and not run on
  // with the pointer.
  pointer.drag(start, QPointF(box->size().width(), 0), 8, false);  // to the right end, still held
  tester.pumpAndSettle();
  EXPECT_TRUE(probe.showsText(u"140%"_s)) << probe.describe();
  EXPECT_EQ(themeProps().textScale, (TextScale{true, 1.0})) << "nothing stored during the drag";
  // Held across the release below, so the section has to keep this same state object while the
  // stored value changes and it rebuilds.
  auto* state = tester.findState<_TextScaleFactorItemState>();
  ASSERT_TRUE(state && state->dragged());
  pointer.up();
  tester.pumpAndSettle();
  EXPECT_EQ(themeProps().textScale, (TextScale{true, 1.4}));
  EXPECT_FALSE(state->dragged()) << "the drag's value goes once stored";
  EXPECT_TRUE(probe.showsText(u"140%"_s));
}

TEST_F(ThemeViewTest, ADamagedStoredScaleShowsWithinTheRange) {
  struct Case {
    double stored;
    QString shown;
    double slider;
  };
  // NaN needs its own rule, because every ordered comparison with it is false and a plain limit
  // could let it through; it shows as 1.0. The other two are limited as usual: 0.0 to 0.8 and 9.0
  // to 1.4.
  const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), u"100%"_s, 1.0}, {0.0, u"80%"_s, 0.8}, {9.0, u"140%"_s, 1.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    theme([&](ThemeProps& p) { p.textScale = {true, c.stored}; });
    mount(tk::make<TextScaleItem>(), {800, 600});
    systemTextScale(1.0);
    EXPECT_TRUE(probe.showsText(c.shown)) << probe.describe();
    ASSERT_NE(slider(), nullptr);
    EXPECT_DOUBLE_EQ(slider()->value, c.slider);
    // Reset goes by the stored value, not the shown one: NaN reads as 100% on the page and is
    // still offered a reset.
    EXPECT_TRUE(showsReset()) << "a damaged scale can be reset to 1.0";
  }
}

TEST_F(ThemeViewTest, TheFontCardNamesTheStoredFamilyAndOpensTheFontPage) {
  for (const double width : {1000.0, 400.0}) {
    SCOPED_TRACE(width);
    // Clears the name that the previous width left stored, so each pass begins at Default.
    theme([](ThemeProps& p) { p.fontFamily = std::nullopt; });
    // Only Card Sans is offered as a family, which makes the Gone Sans stored below a name that
    // the list does not contain.
    mountWithFonts(tk::make<ThemeView>(), {u"Card Sans"_s}, {width, 4200});
    ASSERT_TRUE(rowUnder(u"Font family"_s, u"Aa"_s) || rowUnder(u"Font family"_s, u"Default"_s)) << probe.describe();
    EXPECT_TRUE(probe.showsText(u"Default"_s));
    theme([](ThemeProps& p) { p.fontFamily = u"Gone Sans"_s; });
    EXPECT_TRUE(probe.showsText(u"Gone Sans"_s)) << "the stored name, though no longer installed";
    const auto card = allNamed(u"Aa"_s);
    ASSERT_FALSE(card.empty()) << probe.describe();
    // allNamed sorts from top to bottom, so the last entry is the lowest "Aa" on the page.
    probe.tapAt(card.back().rect.center());
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    EXPECT_NE(tester.findWidget<FontFamilyView>(), nullptr) << probe.describe();
    back();
  }
}

TEST_F(ThemeViewTest, Pictures) {
  theme([](ThemeProps& p) {
    p.liquidGlass = LiquidGlassMode::standard;
    p.textScale = {true, 1.25};
  });
  for (const auto& [width, name] : {std::pair{400.0, "compact"}, std::pair{900.0, "wide"}}) {
    for (const auto brightness : {tk::Brightness::light, tk::Brightness::dark}) {
      // Two widths and two brightnesses give four reference names, from theme_compact_light to
      // theme_wide_dark.
      const std::string file =
          std::string("theme_") + name + (brightness == tk::Brightness::light ? "_light" : "_dark");
      SCOPED_TRACE(file);
      mountPage({width, 2600}, brightness);
      tavik::expectMatchesReference(tester.render(), file.c_str());
    }
  }
}

}  // namespace
}  // namespace ov::testing

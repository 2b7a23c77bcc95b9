/*
 * Builds the theme page as a list of ten items and connects each picture choice to the setting
 * behind it. A ThemeWatchingSection reads settings and schemes through its state's watches, draws
 * one miniature per choice and passes on a callback. A tap runs that callback, updateTheme or
 * updateAppSetting stores an edited copy of the record, and the sections that watch the changed
 * value build again. The page state itself holds only the scroll controller.
 */
#include "app/features/theme/ui/theme_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/theme/ui/font_family_item.h"
#include "app/features/theme/ui/mini_screen.h"
#include "app/features/theme/ui/preview_choice_group.h"
#include "app/features/theme/ui/primary_color_item.h"
#include "app/features/theme/ui/text_scale_item.h"
#include "app/features/theme/ui/theme_live_preview.h"
#include "app/features/theme/ui/theme_page_glyphs.h"
#include "app/features/theme/ui/theme_section.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/theme/theme_state.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

using tk::WidgetRef;

constexpr double kThemeSectionGap = 16;
constexpr double kTabPictureProgress = 0.55;  // how far into the page change the pictures are caught

// Whether glass is on: the theme's glass mode is not none.
bool watchThemeGlass(StateWatches& watches, const tk::BuildContext& context) {
  // Selecting the yes or no instead of the mode keeps the result at true when the user goes from
  // standard to ultra, so that change alone is no reason to rebuild the watching section.
  return watches.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.liquidGlass != LiquidGlassMode::none; });
}
bool watchFloatingBar(StateWatches& watches, const tk::BuildContext& context) {
  return watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.floatingNavigationBar; });
}

// Stores `change` of the theme or app settings; an equal record is kept and stores nothing.
void updateTheme(ProviderContainer& container, const std::function<void(ThemeProps&)>& change) {
  // `change` edits a copy of the current record and the copy becomes the new one, so fields it
  // leaves alone keep their values.
  container.notifier(themeSettingProvider).update([&](ThemeProps p) {
    change(p);
    return p;
  });
}
void updateAppSetting(ProviderContainer& container, const std::function<void(AppSettingProps&)>& change) {
  container.notifier(appSettingProvider).update([&](AppSettingProps p) {
    change(p);
    return p;
  });
}

// A still miniature of page 0 (or `page`), no page change, in a thumbnail.
std::shared_ptr<MiniScreen> themeMiniScreen(const tavik::ColorScheme& scheme, bool floatingBar, bool glass, int page = 0) {
  // Returned as MiniScreen and not as a plain WidgetRef, because _TabAnimationItem still sets
  // fields on it before it is wrapped.
  return std::make_shared<MiniScreen>(scheme, floatingBar, glass, page);
}
WidgetRef themeThumb(WidgetRef screen) { return tk::make<MiniScreenThumb>(std::move(screen)); }

// A section whose body is built from the values it watches.
class ThemeWatchingSection final : public tk::StatefulWidget {
 public:
  using Build = std::function<WidgetRef(StateWatches&, tk::BuildContext&, const AppLocalizations&)>;
  explicit ThemeWatchingSection(Build build) : buildSection(std::move(build)) {}
  // Called by the state on every build. It must read its settings through the StateWatches it is
  // given, or their changes would not bring a rebuild.
  Build buildSection;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Owns the watches that the section's function uses. They stay with this state while the page's
// rebuilds bring new widgets, and `widget()` is read afresh each time, so the latest function
// runs.
class ThemeWatchingSectionState final : public tk::State<ThemeWatchingSection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    return widget().buildSection(_watches, context, AppLocalizations::of(context));
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> ThemeWatchingSection::createState() const { return std::make_unique<ThemeWatchingSectionState>(); }

WidgetRef _ThemeModeItem() {
  return tk::make<ThemeWatchingSection>([](StateWatches& w, tk::BuildContext& context, const AppLocalizations& t) -> WidgetRef {
    const ThemeMode mode = w.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.themeMode; });
    // Both schemes are watched whatever the current mode is, since the light and dark pictures
    // each need their own and the system picture needs both.
    const tavik::ColorScheme light = w.watch(context, genColorScheme(Brightness::light));
    const tavik::ColorScheme dark = w.watch(context, genColorScheme(Brightness::dark));
    const bool floating = watchFloatingBar(w, context), glass = watchThemeGlass(w, context);
    auto split = tk::make<MiniSplitScreen>(themeMiniScreen(light, floating, glass), themeMiniScreen(dark, floating, glass));
    // The callback keeps the container's address and not the context, which may be gone by the
    // time of a tap; the container has to outlive this widget.
    return tk::make<PreviewChoiceGroup<ThemeMode>>(
        tavik::Info{t.themeMode(), ThemePageGlyphs::sun()},
        std::vector<PreviewChoice<ThemeMode>>{
            {ThemeMode::system, t.auto_(), themeThumb(split)},
            {ThemeMode::light, t.light(), themeThumb(themeMiniScreen(light, floating, glass))},
            {ThemeMode::dark, t.dark(), themeThumb(themeMiniScreen(dark, floating, glass))},
        },
        mode, [c = &StateScope::containerOf(context)](const ThemeMode& v) { updateTheme(*c, [v](ThemeProps& p) { p.themeMode = v; }); });
  });
}

WidgetRef _PureBlackItem() {
  return tk::make<ThemeWatchingSection>([](StateWatches& w, tk::BuildContext& context, const AppLocalizations& t) -> WidgetRef {
    const bool pureBlack = w.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.pureBlack; });
    // The last argument fixes pure black off or on for each picture, so the two stay different
    // whatever is stored; the brightness is dark even while the app is light.
    const tavik::ColorScheme standard = w.watch(context, genColorScheme(Brightness::dark, std::nullopt, false));
    const tavik::ColorScheme black = w.watch(context, genColorScheme(Brightness::dark, std::nullopt, true));
    const bool floating = watchFloatingBar(w, context), glass = watchThemeGlass(w, context);
    return tk::make<PreviewChoiceGroup<bool>>(
        tavik::Info{t.pureBlackMode(), ThemePageGlyphs::monitor()},
        std::vector<PreviewChoice<bool>>{
            {false, t.standard(), themeThumb(themeMiniScreen(standard, floating, glass))},
            {true, t.pureBlack(), themeThumb(themeMiniScreen(black, floating, glass))},
        },
        pureBlack, [c = &StateScope::containerOf(context)](const bool& v) { updateTheme(*c, [v](ThemeProps& p) { p.pureBlack = v; }); });
  });
}

WidgetRef _NavigationBarItem() {
  return tk::make<ThemeWatchingSection>([](StateWatches& w, tk::BuildContext& context, const AppLocalizations& t) -> WidgetRef {
    const bool floating = watchFloatingBar(w, context), glass = watchThemeGlass(w, context);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    // The docked picture is drawn without glass even when glass is on, so glass shows only on the
    // floating one. The choice values are the setting itself: true for floating, false for docked.
    return tk::make<PreviewChoiceGroup<bool>>(
        tavik::Info{t.navigationBarStyle(), ThemePageGlyphs::layers()},
        std::vector<PreviewChoice<bool>>{
            {true, t.floating(), themeThumb(themeMiniScreen(scheme, true, glass))},
            {false, t.docked(), themeThumb(themeMiniScreen(scheme, false, false))},
        },
        floating, [c = &StateScope::containerOf(context)](const bool& v) { updateAppSetting(*c, [v](AppSettingProps& p) { p.floatingNavigationBar = v; }); });
  });
}

WidgetRef _TabAnimationItem() {
  return tk::make<ThemeWatchingSection>([](StateWatches& w, tk::BuildContext& context, const AppLocalizations& t) -> WidgetRef {
    const TabAnimation current = w.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.tabAnimation; });
    const bool floating = watchFloatingBar(w, context), glass = watchThemeGlass(w, context);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    // Draws page 1 arriving from page 0 at progress 0.55, with the choice's own animation instead
    // of the stored one, because a page at rest would not tell slide from fade. The captures are
    // by reference, so it may only be called while this build runs.
    auto caught = [&](TabAnimation kind) {
      auto screen = themeMiniScreen(scheme, floating, glass, 1);
      screen->previousPage = 0;
      screen->progress = kTabPictureProgress;
      screen->tabAnimation = kind;
      return themeThumb(screen);
    };
    return tk::make<PreviewChoiceGroup<TabAnimation>>(
        tavik::Info{t.tabAnimation(), ThemePageGlyphs::motionCircle()},
        std::vector<PreviewChoice<TabAnimation>>{
            {TabAnimation::slide, t.slide(), caught(TabAnimation::slide)},
            {TabAnimation::fade, t.fade(), caught(TabAnimation::fade)},
        },
        current, [c = &StateScope::containerOf(context)](const TabAnimation& v) { updateAppSetting(*c, [v](AppSettingProps& p) { p.tabAnimation = v; }); });
  });
}

WidgetRef _LiquidGlassItem() {
  return tk::make<ThemeWatchingSection>([](StateWatches& w, tk::BuildContext& context, const AppLocalizations& t) -> WidgetRef {
    // The full mode is selected here, not just on or off, since standard and ultra must be told
    // apart to mark the current choice. All three pictures use the floating bar, whatever the bar
    // setting.
    const LiquidGlassMode mode = w.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.liquidGlass; });
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    // The miniature knows only whether glass is on: "Standard" and "Ultra" look alike.
    return tk::make<PreviewChoiceGroup<LiquidGlassMode>>(
        tavik::Info{t.liquidGlass(), ThemePageGlyphs::drop()},
        std::vector<PreviewChoice<LiquidGlassMode>>{
            {LiquidGlassMode::none, t.none(), themeThumb(themeMiniScreen(scheme, true, false, 1))},
            {LiquidGlassMode::standard, t.standard(), themeThumb(themeMiniScreen(scheme, true, true, 1))},
            {LiquidGlassMode::ultra, t.ultra(), themeThumb(themeMiniScreen(scheme, true, true, 1))},
        },
        mode, [c = &StateScope::containerOf(context)](const LiquidGlassMode& v) { updateTheme(*c, [v](ThemeProps& p) { p.liquidGlass = v; }); });
  });
}

// Takes the page's context because it is not a watching section: title and insets come from the
// page's build, while the toggle is given a function to watch its own value.
WidgetRef _SidebarBlurItem(tk::BuildContext& context) {
  auto toggle = tk::make<ConfigToggleItem>(
      [](StateWatches& watches, const tk::BuildContext& c) {
        return watches.select(c, themeSettingProvider, [](const ThemeProps& p) { return p.sidebarBlur; });
      },
      [](const AppLocalizations& t) { return t.backgroundBlur(); },
      [](ProviderContainer& c, const bool& on) { updateTheme(c, [on](ThemeProps& p) { p.sidebarBlur = on; }); });
  return themeSection(context, tavik::Info{AppLocalizations::of(context).sidebar(), ThemePageGlyphs::dots()}, {},
                      tavik::generateGroup({toggle}));
}

}  // namespace

std::unique_ptr<tk::StateBase> ThemeView::createState() const { return std::make_unique<_ThemeViewState>(); }

// Looked up once and not per build, so the list keeps the same controller, and with it the scroll
// position, when the page rebuilds.
void _ThemeViewState::initState() { _controller = tavik::sheetScrollController(context()); }

WidgetRef _ThemeViewState::build(tk::BuildContext& context) {
  const std::vector<WidgetRef> ordered{
      tk::make<ThemeLivePreview>(), _ThemeModeItem(),    _PureBlackItem(),          tk::make<PrimaryColorItem>(),
      _NavigationBarItem(),         _TabAnimationItem(), _LiquidGlassItem(),        _SidebarBlurItem(context),
      tk::make<FontFamilyItem>(),   tk::make<TextScaleItem>(),
  };
  const double top = sectionsTopPadding(context);
  const double bottom = tavik::BuildContextExtension::bottomInset(context) + 16;
  // The item builder can run after this function has returned, so it takes `ordered` and the
  // paddings by value.
  auto list = tk::make<tk::ListView>(
      [ordered, top, bottom](tk::BuildContext&, int i) -> WidgetRef {
        // The gap sits above each item but the first, which gets the page's top padding. With ten
        // items, index 1 has 16 above and 0 below, and index 9 has 16 above and `bottom` below.
        const bool first = i == 0, last = i + 1 == int(ordered.size());
        return tk::make<tk::Padding>(tk::EdgeInsets{0, first ? top : kThemeSectionGap, 0, last ? bottom : 0}, ordered[size_t(i)]);
      },
      int(ordered.size()), std::nullopt, 200, _controller);
  auto scaffold = tk::make<Scaffold>(list);
  scaffold->title = AppLocalizations::of(context).theme();
  return scaffold;
}

}  // namespace ov

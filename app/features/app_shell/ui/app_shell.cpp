#include "app/features/app_shell/ui/app_shell.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/provider_watches.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/app_sidebar/ui/app_sidebar_container.h"
#include "app/features/hotkey/ui/hotkey_view.h"
#include "app/features/title_bar/ui/hidden_window_focus_guard.h"
#include "app/features/title_bar/ui/window_header.h"
#include "app/manager/manager_stack.h"
#include "app/models/path_glyph.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "app/providers/theme/theme_state.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

tk::Brightness toolkitBrightness(Brightness b) { return b == Brightness::dark ? tk::Brightness::dark : tk::Brightness::light; }

tavik::LiquidGlassMode kitGlassMode(LiquidGlassMode mode) {
  switch (mode) {
    case LiquidGlassMode::none: break;
    case LiquidGlassMode::standard: return tavik::LiquidGlassMode::standard;
    case LiquidGlassMode::ultra: return tavik::LiquidGlassMode::ultra;
  }
  return tavik::LiquidGlassMode::none;
}

class HomeShellState final : public tk::State<HomeShell> {
 public:
  void dispose() override { _watches.clear(); }
  tk::WidgetRef build(tk::BuildContext&) override {
    const NavigationState navigation = _watches.watch(navigationStateProvider);
    const PageLabel shown = navigation.pageLabel;
    auto page = tk::make<tavik::TavikScaffold>(tk::make<tk::Builder>([body = widget().body](tk::BuildContext& c) -> tk::WidgetRef {
      // The page's content starts below the floating bar.
      return tk::make<tk::Padding>(tk::EdgeInsets{0, tavik::FloatingBarScope::of(c).value_or(0), 0, 0}, body);
    }));
    page->bar = tk::make<tavik::ScaffoldBar>([shown](tk::BuildContext& c) -> tk::WidgetRef {
      auto bar = tk::make<tavik::AppBar>();
      // The bar's chrome stays put and fades while pages move over the home page.
      bar->title = tk::make<tavik::BarItemPresence>(tavik::_PresenceKind::title, tk::make<tk::Text>(label(shown)));
      // Until the tools page exists, the hot-key settings open from the bar.
      tavik::IconButtonData hotKeys;
      hotKeys.glyph = keyboardGlyph();
      hotKeys.tooltip = AppLocalizations::of(c).hotkeyManagement();
      hotKeys.onPressed = tavik::ActionRef([&c] { tavik::BaseNavigator::push<bool>(c, tk::make<HotKeyView>()); });
      bar->actions = {tk::make<tavik::BarItemPresence>(tavik::_PresenceKind::item, tk::make<tavik::AppBarActionButton>(hotKeys)),
                      tk::make<tavik::ActionEdgeGap>()};
      // The bar's buttons are tonal, on glass while the app's glass is on.
      return tk::make<tavik::TonalButtonTheme>(false, tavik::LiquidGlassScope::of(c), tavik::TonalButtonSize::bar, bar);
    });
    tk::WidgetRef content = page;
    if (navigation.viewMode == ViewMode::mobile && !navigation.navigationItems.isEmpty()) {
      // The floating dock of the mobile layout over the page, which keeps its content clear of it;
      // the dock stays put and fades while a pushed page covers the home page.
      std::vector<tavik::NavigationDockDestination> destinations;
      for (const NavigationItem& item : navigation.navigationItems) destinations.push_back({item.glyph, label(item.label)});
      auto dock = tk::make<tavik::BarItemPresence>(
          tavik::_PresenceKind::held, tk::make<tavik::NavigationDock>(std::move(destinations), int(navigation.currentIndex), [](int i) {
            const NavigationState now = globalState().container().read(navigationStateProvider);
            if (i >= 0 && i < now.navigationItems.size())
              globalState().container().notifier(currentPageLabelProvider).setValue(now.navigationItems[i].label);
          }));
      content = tk::make<tk::Builder>([page, dock](tk::BuildContext& c) -> tk::WidgetRef {
        auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
            tk::Positioned::fill(tk::make<tavik::BottomInsetScope>(tavik::NavigationDock::insetOf(c), page)),
            tk::make<tk::Align>(tk::Alignment::bottomCenter(), dock)});
        stack->fit = tk::StackFit::expand;
        return stack;
      });
    }
    return tk::make<AppSidebarContainer>(content);
  }

 private:
  ProviderWatches _watches{[this] { setState(); }};
};

class AppShellState final : public tk::State<AppShell> {
 public:
  void initState() override {
    _shown->setValue(globalState().container().read(appVisibleProvider));
    _visible = globalState().container().listen(appVisibleProvider, [this](const auto&, bool shown) { _shown->setValue(shown); });
  }
  void dispose() override {
    _watches.clear();
    _visible.close();
  }
  tk::WidgetRef build(tk::BuildContext&) override {
    const ThemeProps props = _watches.watch(themeSettingProvider);
    const Brightness current = _watches.watch(currentBrightnessProvider);
    const tavik::ColorScheme light = _watches.watch(genColorScheme(Brightness::light));
    const tavik::ColorScheme dark = _watches.watch(genColorScheme(Brightness::dark));
    // One theme object per scheme: a new object is what starts the root's cross-fade.
    if (!_light || _light->colorScheme != light) _light = tavik::ThemeData::create({.colorScheme = light, .fontFamily = props.fontFamily});
    if (!_dark || _dark->colorScheme != dark) _dark = tavik::ThemeData::create({.colorScheme = dark, .fontFamily = props.fontFamily});
    auto app = tk::make<tavik::TavikApp>(_light);
    // The root navigator: the dialogs service opens on it and uses its banner host; the
    // window's back keys and the mouse's back button find it by this key.
    app->navigatorKey = tavik::rootNavigatorKey();
    app->darkTheme = _dark;
    app->themeMode = toolkitBrightness(current) == tk::Brightness::dark ? tavik::ThemeMode::dark : tavik::ThemeMode::light;
    if (props.textScale.enable) app->textScaleFactor = props.textScale.scale;
    app->glassQuality = tavik::glassQualityOf(kitGlassMode(props.liquidGlass));
    app->home = tk::make<HomeShell>(widget().body);
    auto onConnectivity = widget().onConnectivityChanged;
    app->builder = [onConnectivity](tk::BuildContext&, tk::WidgetRef child) {
      return buildManagerStack(tk::make<AppViewScope>(tk::make<WindowHeaderContainer>(std::move(child))), onConnectivity);
    };
    return tk::make<HiddenWindowFocusGuard>(_shown, app);
  }

 private:
  ProviderWatches _watches{[this] { setState(); }};
  tavik::ThemeDataRef _light, _dark;
  // Whether the window is on screen, for the focus guard.
  std::shared_ptr<tk::ValueNotifier<bool>> _shown = std::make_shared<tk::ValueNotifier<bool>>(true);
  ProviderSubscription _visible;
};

}  // namespace

NavigationPages shellNavigationPages() {
  using R = GlyphRole;
  // On the 24 grid: a gauge, a globe of routes, a stack of cards, a toolbox.
  static const NavigationPages pages{
      {pathGlyph({{R::body, "M4 15a8 8 0 0 1 16 0v3H4z"}, {R::line, "M12 15l4-5"}}), {}},
      {pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::line, "M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"}}), {}},
      {pathGlyph({{R::body, "M5 8h14v12H5z"}, {R::line, "M7 5h10M9 2h6"}}), {}},
      {pathGlyph({{R::body, "M3 9h18v11H3z"}, {R::line, "M9 9V5h6v4M3 14h18"}}), {}},
  };
  return pages;
}

std::unique_ptr<tk::StateBase> HomeShell::createState() const { return std::make_unique<HomeShellState>(); }
std::unique_ptr<tk::StateBase> AppShell::createState() const { return std::make_unique<AppShellState>(); }

}  // namespace ov

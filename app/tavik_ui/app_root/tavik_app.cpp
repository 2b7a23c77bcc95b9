/*
 * Assembles the application root by wrapping one routed overlay in layer after layer, from the
 * innermost outwards, with the theme as the outermost. The navigator key and the overlay entry
 * live in the state and outlast rebuilds, so settings such as theme, scale or glass can change
 * around the routed content without resetting its routes. Small free functions turn the user's and
 * the platform's settings into the theme, scale and glass quality to use.
 */
#include "app/tavik_ui/app_root/tavik_app.h"

#include "app/tavik_ui/banners/banner_host.h"
#include "app/tavik_ui/focus/remote_focus.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/strings/emoji_font.h"
#include "app/tavik_ui/theme/theme_cross_fade.h"
#include "toolkit/widgets/basic.h"

#include <algorithm>

namespace tavik {

ThemeDataRef chooseTheme(ThemeMode mode, tk::Brightness platform, const ThemeDataRef& light, const ThemeDataRef& dark) {
  const bool wantsDark = mode == ThemeMode::dark || (mode == ThemeMode::system && platform == tk::Brightness::dark);
  return wantsDark && dark ? dark : light;
}

double clampedTextScale(std::optional<double> user, double platform, double minFactor, double maxFactor) {
  // Needs minFactor <= maxFactor, since std::clamp is undefined otherwise. A user scale of 1.5
  // with limits 0.8 and 1.2 gives 1.2, whatever the platform reports.
  return std::clamp(user.value_or(platform), minFactor, maxFactor);
}

std::optional<LiquidGlassQuality> glassQualityOf(LiquidGlassMode mode) {
  switch (mode) {
    case LiquidGlassMode::none: break;
    case LiquidGlassMode::standard: return LiquidGlassQuality::standard;
    case LiquidGlassMode::ultra: return LiquidGlassQuality::ultra;
  }
  return std::nullopt;
}

tk::WidgetRef TextScaleStage::build(tk::BuildContext& context) const {
  // Read before the scaler is replaced below, so the platform's own factor can still be published.
  // The measurer and the media data must get the same scale, or measured sizes would not match the
  // drawn text.
  const double platform = tk::MediaQuery::textScalerOf(context).factor;
  const double scale = clampedTextScale(factor, platform, minFactor, maxFactor);
  return tk::make<PlatformTextScale>(
      platform, tk::make<MeasureScope>(Measure::of(context, scale),
                                       tk::MediaQuery::withTextScaler(context, tk::TextScaler::linear(scale), child)));
}

std::unique_ptr<tk::StateBase> TavikApp::createState() const { return std::make_unique<_TavikAppState>(); }

void _TavikAppState::initState() {
  // A missing key is made once here. A new key on each build would give the navigator a new
  // identity and lose its open routes.
  _navigatorKey = widget().navigatorKey ? widget().navigatorKey : tk::makeGlobalKey();
  _routed = std::make_shared<tk::OverlayEntry>([this](tk::BuildContext&) { return _navigator(); }, true);
}

void _TavikAppState::didUpdateWidget(const tk::Widget& old) {
  (void)old;
  // A widget that no longer gives a key keeps the current one, so the navigator survives. A
  // different key makes it a new navigator.
  if (widget().navigatorKey && widget().navigatorKey != _navigatorKey) _navigatorKey = widget().navigatorKey;
  // The overlay entry is the same object across builds, so it has to be told that the widget's
  // values have changed.
  _routed->markNeedsBuild();
}

tk::WidgetRef _TavikAppState::_navigator() const {
  const TavikApp& w = widget();
  std::vector<tk::RouteRef> first;
  // A given home wins over the route factory.
  if (w.home) {
    tk::WidgetRef home = w.home;
    first.push_back(std::make_shared<CardPageRoute>([home](tk::BuildContext&) { return home; }, QStringLiteral("/")));
  } else if (w.onGenerateRoute) {
    if (tk::RouteRef route = w.onGenerateRoute(QStringLiteral("/"))) first.push_back(std::move(route));
  }
  // Reached when there is neither a home nor a factory, or when the factory returns no route for
  // "/".
  if (first.empty()) return tk::make<tk::SizedBox>(0.0, 0.0);
  return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::move(first), _navigatorKey);
}

tk::WidgetRef _TavikAppState::build(tk::BuildContext& context) {
  const TavikApp& w = widget();
  const ThemeDataRef theme = chooseTheme(w.themeMode, tk::MediaQuery::platformBrightnessOf(context), w.theme, w.darkTheme);
  // Innermost first: the routed content in an overlay of its own, wrapped by the caller.
  tk::WidgetRef inner = tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{_routed});
  tk::WidgetRef content = inner;
  if (w.builder) {
    auto builder = w.builder;
    // The caller's wrapper runs in a context below the layers added next, so it can look up the
    // theme, text scale and glass scope.
    content = tk::make<tk::Builder>([builder, inner](tk::BuildContext& c) { return builder(c, inner); });
  }
  // Keeps key-focus tracking on for the app's life; remote navigation stays off.
  content = tk::make<RemoteFocusAdapter>(false, content);
  content = tk::make<BannerHost>(w.desktopBanners, w.bannerTopOffset, content);
  if (w.emojiFont) content = tk::make<EmojiFont>(w.emojiFont->fontFamily, w.emojiFont->pattern, content);
  // One host captures the backdrop of every pane in the app; with glass off it paints its child
  // directly and panes are not built (controls read the scope and draw plain surfaces).
  const bool glass = w.glassQuality.has_value();
  content = tk::make<LiquidGlassHost>(glass, content);
  content = tk::make<LiquidGlassScope>(glass, w.glassQuality.value_or(LiquidGlassQuality::standard), content);
  content = tk::make<TextScaleStage>(w.textScaleFactor, w.minTextScaleFactor, w.maxTextScaleFactor, content);
  content = tk::make<ThemeCrossFade>(TavikApp::kThemeFade, content);
  content = tk::make<ApplicationTitle>(w.title, content);
  // The theme goes on last, so that the cross-fade and the other layers have it in scope.
  return tk::make<Theme>(theme, content);
}

}  // namespace tavik

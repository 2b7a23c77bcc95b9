/*
 * Turns the theme settings and the system's colours into finished schemes and the values that
 * depend on them. Small providers first narrow the settings to the fields a consumer needs. The
 * scheme family then picks a seed, forms a key and asks one shared cache, which builds on a miss.
 * The blur request ends that chain: it takes the effective brightness, fetches the scheme for it
 * and passes on one of its colours.
 */
#include "app/providers/theme/theme_state.h"

#include <QList>
#include <utility>

#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/hct/seeded_color_scheme.h"

namespace ov {

const NotifierProvider<DynamicColor> dynamicColorProvider("dynamicColorProvider", Lifetime::keepAlive);

namespace {

tk::Brightness kitBrightness(Brightness b) { return b == Brightness::dark ? tk::Brightness::dark : tk::Brightness::light; }

const Provider<ThemeMode> themeModeProvider("themeModeProvider",
                                            [](Ref& ref) { return ref.watch(themeSettingProvider).themeMode; });

// The three theme fields a scheme depends on.
struct SchemeSettings {
  ColorStyle colorStyle = ColorStyle::vivid;
  std::optional<qint64> primaryColor;
  bool pureBlack = false;
  OV_RECORD(SchemeSettings, field("colorStyle", &SchemeSettings::colorStyle, kNoJson),
            field("primaryColor", &SchemeSettings::primaryColor, kNoJson),
            field("pureBlack", &SchemeSettings::pureBlack, kNoJson))
};
// A change to another theme field, such as sidebarBlur, gives a record equal to the one before.
const Provider<SchemeSettings> schemeSettingsProvider("schemeSettingsProvider", [](Ref& ref) {
  const ThemeProps& theme = ref.watch(themeSettingProvider);
  return SchemeSettings{theme.colorStyle, theme.primaryColor, theme.pureBlack};
});
const Provider<bool> sidebarBlurProvider("sidebarBlurProvider",
                                         [](Ref& ref) { return ref.watch(themeSettingProvider).sidebarBlur; });

// Most recently used last; a linear search over at most 64 keys is cheaper than the build it saves.
struct SchemeCache {
  QList<std::pair<ColorSchemeKey, tavik::ColorScheme>> entries;
  qint64 builds = 0;
};
// A function-local static is built on first use, so the cache doesn't depend on the initialization
// order of the namespace-scope providers.
SchemeCache& schemeCache() {
  static SchemeCache cache;
  return cache;
}

}  // namespace

tavik::ColorScheme cachedColorScheme(const ColorSchemeKey& key) {
  SchemeCache& cache = schemeCache();
  std::optional<tavik::ColorScheme> scheme;
  for (qsizetype i = 0; i < cache.entries.size(); ++i)
    if (cache.entries[i].first == key) {
      // A hit is taken out here and appended again below, which is what moves it to the most
      // recent end.
      scheme = std::move(cache.entries[i].second);
      cache.entries.removeAt(i);
      break;
    }
  if (!scheme) {
    ++cache.builds;
    const tavik::ColorScheme seeded = tavik::seededColorScheme(
        kitBrightness(key.brightness), QColor::fromRgba(static_cast<QRgb>(key.seed)), key.style);
    scheme = tavik::ColorSchemeExtension::toPureBlack(seeded, key.pureBlack);
  }
  cache.entries.append({key, *scheme});
  // A call adds at most one entry net, so one removal holds the limit: a miss on a full cache goes
  // from 64 to 65 and drops the first, a hit goes to 63 and back to 64.
  if (cache.entries.size() > kColorSchemeCacheSize) cache.entries.removeFirst();
  return *scheme;
}

qint64 colorSchemeBuilds() { return schemeCache().builds; }

const Provider<Brightness> currentBrightnessProvider("currentBrightnessProvider", [](Ref& ref) {
  // Both are watched before the switch, so the dependencies are the same in every mode.
  const ThemeMode mode = ref.watch(themeModeProvider);
  const Brightness system = ref.watch(systemBrightnessProvider);
  switch (mode) {
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::system:
      break;
  }
  return system;
});

const ProviderFamily<ColorSchemeRequest, tavik::ColorScheme> genColorSchemeProvider(
    "genColorSchemeProvider",
    providerMembers<ColorSchemeRequest, tavik::ColorScheme>([](Ref& ref, const ColorSchemeRequest& request) {
      const SchemeSettings settings = ref.watch(schemeSettingsProvider);
      const DynamicColors dynamic = ref.watch(dynamicColorProvider);
      qint64 seed = 0;
      // The request's colour wins, then the primary colour from the settings, then the system seed
      // for the requested brightness, then the accent colour. With neither colour set, a dark
      // request without a darkSeed gets accentColor, 0xFF5433EB by default.
      if (request.color) {
        seed = *request.color;
      } else if (!settings.primaryColor) {
        const auto& systemSeed = request.brightness == Brightness::light ? dynamic.lightSeed : dynamic.darkSeed;
        seed = systemSeed.value_or(dynamic.accentColor);
      } else {
        seed = *settings.primaryColor;
      }
      // An explicit false in the request turns pure black off even when the setting is on; only an
      // absent flag falls back to the setting.
      return cachedColorScheme(
          {seed, request.brightness, settings.colorStyle, request.pureBlack.value_or(settings.pureBlack)});
    }));

const Provider<tavik::ColorScheme>& genColorScheme(Brightness brightness, std::optional<qint64> color,
                                                   std::optional<bool> pureBlack) {
  return genColorSchemeProvider(ColorSchemeRequest{brightness, color, false, pureBlack});
}

const Provider<WindowBlurRequest> windowBlurRequestProvider("windowBlurRequestProvider", [](Ref& ref) {
  const bool enabled = ref.watch(sidebarBlurProvider);
  const Brightness brightness = ref.watch(currentBrightnessProvider);
  const tavik::ColorScheme& scheme = ref.watch(genColorScheme(brightness));
  return WindowBlurRequest{brightness, enabled, static_cast<qint64>(scheme.surfaceContainer.rgba())};
});

const Provider<double> overlayTopOffsetProvider("overlayTopOffsetProvider", [](Ref& ref) {
  ref.watch(isMobileViewProvider);
  ref.watch(versionProvider);
  ref.watch(viewSizeProvider);
  return 91.0;
});

}  // namespace ov

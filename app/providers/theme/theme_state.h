#pragma once

// What the app derives from the theme settings: the system's colours, the effective brightness,
// the colour schemes (built by the kit from one seed, through a process-wide cache of the 64 most
// recently used), the request for the native window's blur and the top offset of overlays.

#include <QtGlobal>
#include <optional>

#include "app/common/record.h"
#include "app/enum/appearance.h"
#include "app/models/system_ui_overlay_style.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/hct/color_scheme.h"

namespace ov {

// The system's colours as the start-up read them (opaque ARGB).
struct DynamicColors {
  qint64 accentColor = 0xFF5433EB;
  std::optional<qint64> darkSeed;
  std::optional<qint64> lightSeed;
  OV_RECORD(DynamicColors, field("accentColor", &DynamicColors::accentColor, kNoJson),
            field("darkSeed", &DynamicColors::darkSeed, kNoJson), field("lightSeed", &DynamicColors::lightSeed, kNoJson))
};
// Written once by the start-up, right after the container is made; kept alive.
class DynamicColor final : public AutoDisposeNotifierMixin<DynamicColors> {
 public:
  DynamicColors build(Ref&) override { return {}; }
};
extern const NotifierProvider<DynamicColor> dynamicColorProvider;

// The theme mode's brightness, the system's for `system`.
extern const Provider<Brightness> currentBrightnessProvider;

// A scheme asked for: the brightness, a seed that wins over the settings (ARGB), and a pure-black
// flag that wins over the settings'. `ignoreConfig` is false in every key the app makes.
struct ColorSchemeRequest {
  Brightness brightness = Brightness::light;
  std::optional<qint64> color;
  bool ignoreConfig = false;
  std::optional<bool> pureBlack;
  OV_RECORD(ColorSchemeRequest, field("brightness", &ColorSchemeRequest::brightness, kNoJson),
            field("color", &ColorSchemeRequest::color, kNoJson),
            field("ignoreConfig", &ColorSchemeRequest::ignoreConfig, kNoJson),
            field("pureBlack", &ColorSchemeRequest::pureBlack, kNoJson))
};
extern const ProviderFamily<ColorSchemeRequest, tavik::ColorScheme> genColorSchemeProvider;
// genColorSchemeProvider's member for these arguments.
const Provider<tavik::ColorScheme>& genColorScheme(Brightness brightness, std::optional<qint64> color = std::nullopt,
                                                   std::optional<bool> pureBlack = std::nullopt);

// The cache key of a built scheme.
struct ColorSchemeKey {
  qint64 seed = 0;  // ARGB
  Brightness brightness = Brightness::light;
  ColorStyle style = ColorStyle::vivid;
  bool pureBlack = false;
  OV_RECORD(ColorSchemeKey, field("seed", &ColorSchemeKey::seed, kNoJson),
            field("brightness", &ColorSchemeKey::brightness, kNoJson), field("style", &ColorSchemeKey::style, kNoJson),
            field("pureBlack", &ColorSchemeKey::pureBlack, kNoJson))
};
inline constexpr int kColorSchemeCacheSize = 64;
// The cached scheme of the key, built (seeded scheme, then the pure-black transform) when absent;
// the key becomes the most recently used and the least recently used beyond 64 is dropped.
tavik::ColorScheme cachedColorScheme(const ColorSchemeKey& key);
// Schemes built since the process started (tests see cache misses by it).
qint64 colorSchemeBuilds();

// What the window container applies to the native window.
struct WindowBlurRequest {
  Brightness brightness = Brightness::light;
  bool enabled = false;
  qint64 tint = 0;  // ARGB of the scheme's surface container
  OV_RECORD(WindowBlurRequest, field("brightness", &WindowBlurRequest::brightness, kNoJson),
            field("enabled", &WindowBlurRequest::enabled, kNoJson), field("tint", &WindowBlurRequest::tint, kNoJson))
};
extern const Provider<WindowBlurRequest> windowBlurRequestProvider;

// The top offset of overlays in logical pixels; recomputed with the view, the same on every view.
extern const Provider<double> overlayTopOffsetProvider;

}  // namespace ov

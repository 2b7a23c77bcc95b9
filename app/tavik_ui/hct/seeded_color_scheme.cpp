/*
 * Builds a full ColorScheme from one seed: the seed becomes an HCT colour, that and the style give
 * a dynamic scheme, and each field is then filled from a role, from a capped primary palette or
 * from a near-grey solve. The last dynamic scheme and the default schemes live in plain statics
 * without a lock, so calls must not overlap across threads.
 */
#include "app/tavik_ui/hct/seeded_color_scheme.h"

#include "app/tavik_ui/hct/dynamic_scheme.h"
#include "app/tavik_ui/hct/hct_solver.h"
#include "app/tavik_ui/hct/material_dynamic_colors.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace tavik {

namespace {

namespace M = MaterialDynamicColors;

// Vivid and tinted share a variant and therefore palettes; they part ways only in
// seededColorScheme. Monochrome leaves the switch for the final return, and with no default label
// a compiler can warn about an unhandled style.
Variant variantOf(ColorStyle style) {
  switch (style) {
    case ColorStyle::vivid:
    case ColorStyle::tinted: return Variant::content;
    case ColorStyle::soft: return Variant::tonalSpot;
    case ColorStyle::monochrome: break;
  }
  return Variant::monochrome;
}

QColor colorOf(uint32_t argb) { return QColor::fromRgba(argb); }

// The last scheme built: a second brightness of the same source and variant reuses its palettes.
std::shared_ptr<const DynamicScheme>& rememberedScheme() {
  static std::shared_ptr<const DynamicScheme> scheme;
  return scheme;
}

std::shared_ptr<const DynamicScheme> _dynamicScheme(const Hct& source, bool isDark, ColorStyle style) {
  auto& last = rememberedScheme();
  const Variant variant = variantOf(style);
  // Brightness is left out of the test on purpose of reuse: light vivid followed by dark tinted of
  // the same seed takes this branch.
  if (last && last->sourceColorArgb() == source.argb() && last->variant() == variant) {
    // The new scheme is complete before the assignment releases the old one, so the palettes are
    // still alive while they are read from it.
    last = std::make_shared<const DynamicScheme>(source, variant, isDark, last->primaryPaletteRef(),
                                                 last->secondaryPaletteRef(), last->tertiaryPaletteRef(),
                                                 last->neutralPaletteRef(), last->neutralVariantPaletteRef());
  } else {
    last = DynamicScheme::ofVariant(variant, isDark, source);
  }
  return last;
}

struct Accent {
  QColor primary;
  QColor onPrimary;
};

// A primary that stays near the seed: only re-toned when the seed's tone leaves the legible band.
Accent _accent(const QColor& seed, const Hct& source, bool isDark) {
  // In light, a seed of tone 44 stays at 44. In dark, 3 is added even inside the band: 60 becomes
  // 63, while 44 becomes 47 and is raised to 50.
  const double target = isDark ? std::clamp(source.tone() + 3.0, 50.0, 75.0) : std::clamp(source.tone(), 35.0, 60.0);
  // The exact comparison holds because clamp returns an in-range value untouched. The seed is then
  // used as given, without a trip through HCT that could round it.
  const QColor primary =
      target == source.tone() ? seed : colorOf(Hct::from(source.hue(), source.chroma(), target).argb());
  // Light targets end at 60, so they get white text. In dark, a seed of tone 57 reaches 60 and
  // still gets white, while 58 reaches 61 and gets the dark tone 10.
  const QColor onPrimary =
      target <= 60 ? QColor::fromRgba(0xFFFFFFFF) : colorOf(TonalPalette(source.hue(), source.chroma()).get(10));
  return {primary, onPrimary};
}

}  // namespace

ColorScheme seededColorScheme(tk::Brightness brightness, const QColor& seed, ColorStyle style) {
  const bool isDark = brightness == tk::Brightness::dark;
  const Hct source = Hct::fromInt(seed.rgba());
  // This copy of the pointer keeps the scheme alive for the reference below, even after the
  // remembered one is replaced.
  const std::shared_ptr<const DynamicScheme> dyn = _dynamicScheme(source, isDark, style);
  const DynamicScheme& s = *dyn;
  auto role = [&](const DynamicColor& r) { return colorOf(r.getArgb(s)); };

  const TonalPalette container(s.primaryPalette().hue(), std::min(s.primaryPalette().chroma(), 48.0));
  const bool tinted = style == ColorStyle::tinted;
  // A sixth of the seed's chroma, at most 10: chroma 48 gives 8, and 60 or more gives 10.
  const double tintChroma = tinted ? std::min(source.chroma() / 6.0, 10.0) : 0.0;

  // Near-grey roles: the palette's hue at a capped (or, tinted, a fixed) chroma.
  auto neutral = [&](const DynamicColor& r, double cap, std::optional<double> darkTone = std::nullopt) {
    // Tinted ignores the cap, so a tint of 8 replaces a cap of 3. A dark tone given by the caller
    // overrides the role's tone in dark schemes only, and the test is for presence, so 0 would
    // count as a tone.
    const TonalPalette& p = r.palette(s);
    const double chroma = tinted ? tintChroma : std::min(p.chroma(), cap);
    const double tone = isDark && darkTone ? *darkTone : r.getTone(s);
    return colorOf(HctSolver::solveToInt(p.hue(), chroma, tone));
  };

  ColorScheme c;
  c.brightness = brightness;
  // The primary role would start at tone 40 or 80 whatever the seed's tone, so the two styles
  // meant to show the seed bypass it.
  if (style == ColorStyle::vivid || style == ColorStyle::tinted) {
    const Accent accent = _accent(seed, source, isDark);
    c.primary = accent.primary;
    c.onPrimary = accent.onPrimary;
  } else {
    c.primary = role(M::primary());
    c.onPrimary = role(M::onPrimary());
  }
  // Fixed tones from the capped palette replace the primaryContainer role, which in content
  // schemes would follow the source's tone.
  c.primaryContainer = colorOf(container.get(isDark ? 30 : 90));
  c.onPrimaryContainer = colorOf(container.get(isDark ? 90 : 30));
  c.primaryFixed = role(M::primaryFixed());
  c.primaryFixedDim = role(M::primaryFixedDim());
  c.onPrimaryFixed = role(M::onPrimaryFixed());
  c.onPrimaryFixedVariant = role(M::onPrimaryFixedVariant());
  c.secondary = role(M::secondary());
  c.onSecondary = role(M::onSecondary());
  c.secondaryContainer = role(M::secondaryContainer());
  c.onSecondaryContainer = role(M::onSecondaryContainer());
  c.secondaryFixed = role(M::secondaryFixed());
  c.secondaryFixedDim = role(M::secondaryFixedDim());
  c.onSecondaryFixed = role(M::onSecondaryFixed());
  c.onSecondaryFixedVariant = role(M::onSecondaryFixedVariant());
  c.tertiary = role(M::tertiary());
  c.onTertiary = role(M::onTertiary());
  c.tertiaryContainer = role(M::tertiaryContainer());
  c.onTertiaryContainer = role(M::onTertiaryContainer());
  c.tertiaryFixed = role(M::tertiaryFixed());
  c.tertiaryFixedDim = role(M::tertiaryFixedDim());
  c.onTertiaryFixed = role(M::onTertiaryFixed());
  c.onTertiaryFixedVariant = role(M::onTertiaryFixedVariant());
  c.error = role(M::error());
  c.onError = role(M::onError());
  c.errorContainer = role(M::errorContainer());
  c.onErrorContainer = role(M::onErrorContainer());
  c.surface = neutral(M::surface(), isDark ? 3 : 1.5);
  // Dark text is taken at tone 97, brighter than the role's starting tone of 90.
  c.onSurface = isDark ? colorOf(M::onSurface().palette(s).get(97)) : role(M::onSurface());
  c.surfaceDim = neutral(M::surfaceDim(), 3);
  c.surfaceBright = neutral(M::surfaceBright(), isDark ? 3 : 1.5);
  c.surfaceContainerLowest = neutral(M::surfaceContainerLowest(), 3);
  c.surfaceContainerLow = neutral(M::surfaceContainerLow(), 3);
  // The dark tones 15, 21 and 27 replace the roles' 12, 17 and 22, which spreads the containers
  // further apart; light schemes keep the role's tone.
  c.surfaceContainer = neutral(M::surfaceContainer(), 3, 15);
  c.surfaceContainerHigh = neutral(M::surfaceContainerHigh(), 3, 21);
  c.surfaceContainerHighest = neutral(M::surfaceContainerHighest(), 3, 27);
  c.onSurfaceVariant = role(M::onSurfaceVariant());
  c.outline = role(M::outline());
  c.outlineVariant = neutral(M::outlineVariant(), 4);
  c.shadow = role(M::shadow());
  c.scrim = role(M::scrim());
  c.inverseSurface = role(M::inverseSurface());
  c.inverseOnSurface = role(M::inverseOnSurface());
  c.inversePrimary = role(M::inversePrimary());
  // Must come after the primary is chosen, as it copies the final value of either branch.
  c.surfaceTint = c.primary;
  return c;
}

// References handed out stay valid when the other brightness is added, because std::map never
// moves its elements. Building a default also replaces the remembered dynamic scheme.
const ColorScheme& _defaultScheme(tk::Brightness brightness) {
  static std::map<tk::Brightness, ColorScheme> defaults;
  auto it = defaults.find(brightness);
  if (it == defaults.end())
    it = defaults.emplace(brightness, seededColorScheme(brightness, QColor::fromRgba(0xFF6750A4), ColorStyle::soft))
             .first;
  return it->second;
}

}  // namespace tavik

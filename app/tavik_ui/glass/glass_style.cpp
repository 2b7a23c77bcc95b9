/*
 * Derives the glass presets from a colour scheme and does the arithmetic on styles: blending,
 * fading and hashing. Dark variants of several presets share the tint from darkGlassTint(), whose
 * memo is the only mutable state kept here. banner() takes its edge, sheen and inner shadow from
 * regular(), and alert() is menu() with another blur, so a change to either base preset carries
 * over.
 */
#include "app/tavik_ui/glass/glass_style.h"

#include "app/tavik_ui/hct/kit_colors.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>

namespace tavik {

namespace {

bool isDark(const ColorScheme& scheme) { return scheme.brightness == tk::Brightness::dark; }

// Replaces the colour's own alpha instead of multiplying it, so a half-transparent input does not
// come out fainter.
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}

// Equal inputs are returned untouched, because the weighted sum could round to a slightly
// different value and make unchanged fields compare unequal.
double mix(double x, double y, double t) { return x == y ? x : x * (1 - t) + y * t; }

std::unordered_map<QRgb, QColor>& darkTints() {
  static std::unordered_map<QRgb, QColor> memo;  // UI thread only
  return memo;
}

}  // namespace

QColor darkGlassTint(const ColorScheme& scheme) {
  auto& memo = darkTints();
  // Checked before the lookup, so the iterator below is not invalidated. Once nine entries exist,
  // the next call empties the memo even if its colour was present, then stores that one again.
  if (memo.size() > 8) memo.clear();
  // The key has 8 bits per channel, so colours that differ by less share the tint of whichever
  // came first.
  const QRgb key = scheme.surfaceContainer.rgba();
  auto it = memo.find(key);
  if (it == memo.end()) it = memo.emplace(key, ColorExtension::shiftTone(scheme.surfaceContainer, 7)).first;
  return it->second;
}

size_t darkGlassTintMemoSize() { return darkTints().size(); }

LiquidGlassStyle LiquidGlassStyle::regular(const ColorScheme& scheme) {
  // Built once and shared by all calls, which works because the light look takes nothing from the
  // scheme.
  static const LiquidGlassStyle light{.tint = QColor::fromRgba(0x8AFDFDFD), .shade = 0.4, .blur = 2.5, .haze = 0,
                                      .hazeBlur = 0, .refraction = 60, .bezel = 20, .saturation = 2.08,
                                      .brightness = 1.0, .edgeLight = 0.28, .edgeWidth = 1.2, .sheen = 0.17,
                                      .sheenWidth = 1.0, .sheenOffset = 0.38, .zoom = 0, .dispersion = 0,
                                      .softness = 0, .innerShadow = 0.25, .innerShadowFar = 0.75};
  if (!isDark(scheme)) return light;
  // Fields not overridden below keep their light values, including innerShadowFar: a dark pane has
  // no near inner shadow but still a far one of 0.75.
  LiquidGlassStyle s = light;
  s.tint = withAlpha(darkGlassTint(scheme), 0.62);
  s.shade = -0.4;
  s.saturation = 2.84;
  s.innerShadow = 0;
  return s;
}

LiquidGlassStyle LiquidGlassStyle::menu(const ColorScheme& scheme) {
  const bool dark = isDark(scheme);
  return {.tint = dark ? withAlpha(darkGlassTint(scheme), 0.63) : withAlpha(scheme.surfaceBright, 0.55),
          .shade = dark ? -0.53 : 0, .blur = 12, .haze = 0, .hazeBlur = 0, .refraction = 60, .bezel = 20,
          .saturation = dark ? 1.75 : 2.0, .brightness = dark ? 1.8 : 1.1, .edgeLight = 0, .edgeWidth = 1.3,
          .sheen = 0, .sheenWidth = 0, .sheenOffset = 0, .zoom = 0, .dispersion = 0, .softness = 0,
          .innerShadow = 0, .innerShadowFar = std::nullopt};
}

// blur is 0, so the frost comes from the haze copy alone, at weight 0.72.
LiquidGlassStyle LiquidGlassStyle::pill(const ColorScheme& scheme) {
  const bool dark = isDark(scheme);
  return {.tint = dark ? withAlpha(darkGlassTint(scheme), 0.48) : QColor::fromRgba(0x93F4F4F4),
          .shade = dark ? -0.4 : 0.4, .blur = 0, .haze = 0.72, .hazeBlur = 15.6, .refraction = 60, .bezel = 20,
          .saturation = dark ? 1.925 : 2.1, .brightness = 1, .edgeLight = dark ? 0.35 : 0.6, .edgeWidth = 1.3,
          .sheen = 0, .sheenWidth = 0, .sheenOffset = 0, .zoom = 0, .dispersion = 0, .softness = 0,
          .innerShadow = dark ? 0 : 0.35, .innerShadowFar = std::nullopt};
}

// The negative refraction makes this pane sample up to 4.3 pixels outside itself, and the non-zero
// zoom removes the flat interior. The tint is transparent, so the backdrop shows without a colour
// laid over it.
LiquidGlassStyle LiquidGlassStyle::lens(const ColorScheme& scheme) {
  const bool dark = isDark(scheme);
  return {.tint = Qt::transparent, .shade = 0, .blur = 0, .haze = 0, .hazeBlur = 0, .refraction = -4.3,
          .bezel = 5.5, .saturation = 1, .brightness = dark ? 1.33 : 1.0, .edgeLight = dark ? 0.3 : 0.6,
          .edgeWidth = 1.1, .sheen = 0, .sheenWidth = 0, .sheenOffset = 0, .zoom = 0.045, .dispersion = 6.5,
          .softness = 1.5, .innerShadow = 0.42, .innerShadowFar = std::nullopt};
}

// Unlike lens(), this refracts with a positive value and has no zoom, edge light or inner shadow,
// so it bends what it covers without drawing a border.
LiquidGlassStyle LiquidGlassStyle::lensContent(const ColorScheme& scheme) {
  return {.tint = Qt::transparent, .shade = 0, .blur = 0, .haze = 0, .hazeBlur = 0, .refraction = 14,
          .bezel = 11.2, .saturation = 1, .brightness = isDark(scheme) ? 1.33 : 1.0, .edgeLight = 0,
          .edgeWidth = 1.3, .sheen = 0, .sheenWidth = 0, .sheenOffset = 0, .zoom = 0, .dispersion = 3.6,
          .softness = 2.5, .innerShadow = 0, .innerShadowFar = std::nullopt};
}

LiquidGlassStyle LiquidGlassStyle::tinted(const ColorScheme& scheme, const QColor& color) {
  const bool dark = isDark(scheme);
  // The caller's alpha is dropped in favour of 0.82, so an opaque accent colour still lets some
  // backdrop through.
  return {.tint = withAlpha(color, 0.82), .shade = 0, .blur = 2.5, .haze = 0, .hazeBlur = 0, .refraction = 60,
          .bezel = 20, .saturation = 1.2, .brightness = 1, .edgeLight = dark ? 0.14 : 0.2, .edgeWidth = 1.2,
          .sheen = 0.17, .sheenWidth = 1, .sheenOffset = 0.38, .zoom = 0, .dispersion = 0, .softness = 0,
          .innerShadow = dark ? 0 : 0.34, .innerShadowFar = dark ? 0.73 : 0.5};
}

LiquidGlassStyle LiquidGlassStyle::banner(const ColorScheme& scheme, std::optional<QColor> color) {
  const bool dark = isDark(scheme);
  const LiquidGlassStyle r = regular(scheme);
  // A given colour wins in both brightness modes. The dark fallback is raised by 18 tones, not 7,
  // so it is computed on each call and bypasses the memo.
  const QColor tint = color ? withAlpha(*color, 0.8)
                            : dark ? withAlpha(ColorExtension::shiftTone(scheme.surfaceContainer, 18), 0.42)
                                   : QColor::fromRgba(0x86F9F9F9);
  return {.tint = tint, .shade = 0, .blur = 0, .haze = 0.72, .hazeBlur = 15.6, .refraction = 60, .bezel = 20,
          .saturation = dark ? 1.925 : 2.1, .brightness = 1, .edgeLight = r.edgeLight, .edgeWidth = r.edgeWidth,
          .sheen = r.sheen, .sheenWidth = r.sheenWidth, .sheenOffset = r.sheenOffset, .zoom = 0, .dispersion = 0,
          .softness = 0, .innerShadow = r.innerShadow, .innerShadowFar = r.innerShadowFar};
}

// Only blur changes, from 12 to 16.
LiquidGlassStyle LiquidGlassStyle::alert(const ColorScheme& scheme) { return menu(scheme).copyWith(16); }

LiquidGlassStyle LiquidGlassStyle::neutral() {
  return {.tint = Qt::transparent, .shade = 0, .blur = 2.5, .haze = 0, .hazeBlur = 0, .refraction = 60, .bezel = 20,
          .saturation = 1.5, .brightness = 1.0, .edgeLight = 0.6, .edgeWidth = 1.3, .sheen = 0,
          .sheenWidth = 0, .sheenOffset = 0, .zoom = 0, .dispersion = 0, .softness = 0, .innerShadow = 0,
          .innerShadowFar = std::nullopt};
}

LiquidGlassStyle LiquidGlassStyle::lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t) {
  // Clamped because t may overshoot: alpha 0.5 to 1 at t = 1.5 gives 1.25, which becomes 1.
  // Channels are blended without weighting by alpha, so halfway from Qt::transparent to opaque
  // white is a half-transparent grey.
  auto channel = [t](float x, float y) { return std::clamp(double(x) * (1 - t) + double(y) * t, 0.0, 1.0); };
  QColor tint = QColor::fromRgbF(float(channel(a.tint.redF(), b.tint.redF())), float(channel(a.tint.greenF(), b.tint.greenF())),
                                 float(channel(a.tint.blueF(), b.tint.blueF())), float(channel(a.tint.alphaF(), b.tint.alphaF())));
  // Keeps the original colour exactly, without the rounding of a trip through float channels.
  if (a.tint == b.tint) tint = a.tint;
  // The numbers are not clamped like the tint. An absent far shadow enters as the near one: from
  // near 0.35 with no far value to far 0.75, the midpoint is 0.55.
  return {.tint = tint, .shade = mix(a.shade, b.shade, t), .blur = mix(a.blur, b.blur, t), .haze = mix(a.haze, b.haze, t),
          .hazeBlur = mix(a.hazeBlur, b.hazeBlur, t), .refraction = mix(a.refraction, b.refraction, t),
          .bezel = mix(a.bezel, b.bezel, t), .saturation = mix(a.saturation, b.saturation, t),
          .brightness = mix(a.brightness, b.brightness, t), .edgeLight = mix(a.edgeLight, b.edgeLight, t),
          .edgeWidth = mix(a.edgeWidth, b.edgeWidth, t), .sheen = mix(a.sheen, b.sheen, t),
          .sheenWidth = mix(a.sheenWidth, b.sheenWidth, t), .sheenOffset = mix(a.sheenOffset, b.sheenOffset, t),
          .zoom = mix(a.zoom, b.zoom, t), .dispersion = mix(a.dispersion, b.dispersion, t),
          .softness = mix(a.softness, b.softness, t), .innerShadow = mix(a.innerShadow, b.innerShadow, t),
          .innerShadowFar = mix(a.innerShadowFarOrNear(), b.innerShadowFarOrNear(), t)};
}

LiquidGlassStyle LiquidGlassStyle::copyWith(double newBlur, std::optional<double> newHazeBlur) const {
  LiquidGlassStyle s = *this;
  s.blur = newBlur;
  // Without a value the current hazeBlur stays; passing 0 does overwrite it.
  if (newHazeBlur) s.hazeBlur = *newHazeBlur;
  return s;
}

LiquidGlassStyle LiquidGlassStyle::scale(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  LiquidGlassStyle s = *this;
  s.tint.setAlphaF(float(tint.alphaF() * t));
  // Zero means no effect for these values, so they shrink towards it; shade keeps its sign. Widths
  // such as bezel and edgeWidth are left alone, so the shape of the edge does not move during a
  // fade.
  for (double* v : {&s.shade, &s.blur, &s.haze, &s.refraction, &s.edgeLight, &s.zoom, &s.dispersion, &s.softness, &s.innerShadow})
    *v *= t;
  // An absent far shadow stays absent and follows the near one, which has just been scaled.
  if (s.innerShadowFar) *s.innerShadowFar *= t;
  // The neutral value here is 1, so only the distance from 1 shrinks: 2.08 at t = 0.5 becomes
  // 1.54.
  s.saturation = 1 + (saturation - 1) * t;
  s.brightness = 1 + (brightness - 1) * t;
  return s;
}

// Must cover only what operator== compares, so that equal styles hash equally; a new field belongs
// in this list too. The tint is reduced to 8 bits per channel, so nearly equal tints may collide
// but still compare as different.
size_t qHash(const LiquidGlassStyle& s, size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, s.tint.rgba64().toArgb32());
  for (double v : {s.shade, s.blur, s.haze, s.hazeBlur, s.refraction, s.bezel, s.saturation, s.brightness, s.edgeLight,
                   s.edgeWidth, s.sheen, s.sheenWidth, s.sheenOffset, s.zoom, s.dispersion, s.softness, s.innerShadow})
    seed = combine(seed, v);
  // Hashing the presence separates an absent far shadow from one that is present, as operator==
  // does even when both look the same.
  seed = combine(seed, s.innerShadowFar.has_value());
  if (s.innerShadowFar) seed = combine(seed, *s.innerShadowFar);
  return seed;
}

size_t qHash(const LiquidGlassGlow& g, size_t seed) {
  QtPrivate::QHashCombine combine;
  for (double v : {g.center.x(), g.center.y(), g.radius, g.strength, g.focus}) seed = combine(seed, v);
  return seed;
}

std::vector<tk::BoxShadow> menuShadows(const ColorScheme& scheme, double strength) {
  // At strength 1 this is 0.118 on light schemes and 0.177 on dark ones. withAlpha() limits larger
  // strengths to opaque, and strength 0 still returns one shadow, fully transparent.
  const double alpha = (isDark(scheme) ? 1.5 : 1.0) * 0.118 * strength;
  return {tk::BoxShadow{withAlpha(scheme.shadow, alpha), QPointF(0, 8), 29, 0}};
}

QColor glassFillOf(const ColorScheme& scheme) {
  return isDark(scheme) ? QColor::fromRgbF(1, 1, 1, 0.13f) : QColor::fromRgbF(0, 0, 0, 0.13f);
}

}  // namespace tavik

#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/painting/decoration.h"

#include <QColor>
#include <QPointF>
#include <cstddef>
#include <optional>
#include <vector>

namespace tavik {

// The look of one glass pane. Lengths are logical pixels; strengths plain numbers. Every field
// reaches the glass program; the comments name what else reads it.
struct LiquidGlassStyle {
  QColor tint = Qt::transparent;  // laid over the glass; its alpha is the strength (frost fill)
  double shade = 0;               // signed: positive in light presets, negative in dark ones
  double blur = 0;                // frost blur: Gaussian sigma of the captured backdrop
  double haze = 0;                // weight of a second copy blurred by hazeBlur; 0 = no haze capture
  double hazeBlur = 0;
  double refraction = 0;          // negative: samples up to its magnitude from outside the pane
  double bezel = 0;               // width of the refracting band along the edge
  double saturation = 1;          // backdrop colour matrix; 1 = unchanged
  double brightness = 1;
  double edgeLight = 0;           // opacity of the white edge line
  double edgeWidth = 0;
  double sheen = 0, sheenWidth = 0, sheenOffset = 0;
  double zoom = 0;                // non-zero removes the flat interior
  double dispersion = 0;          // reach beyond the pane; dropped at standard quality
  double softness = 0;            // widens the capture margin
  double innerShadow = 0;         // dark inner edge
  std::optional<double> innerShadowFar;  // absent: equal to innerShadow

  static LiquidGlassStyle regular(const ColorScheme& scheme);
  static LiquidGlassStyle menu(const ColorScheme& scheme);
  static LiquidGlassStyle pill(const ColorScheme& scheme);
  static LiquidGlassStyle lens(const ColorScheme& scheme);
  static LiquidGlassStyle lensContent(const ColorScheme& scheme);
  static LiquidGlassStyle tinted(const ColorScheme& scheme, const QColor& color);
  static LiquidGlassStyle banner(const ColorScheme& scheme, std::optional<QColor> color = std::nullopt);
  static LiquidGlassStyle alert(const ColorScheme& scheme);
  // What a fresh pane shows before it is given a style.
  static LiquidGlassStyle neutral();

  // t is not clamped: values outside 0..1 extrapolate. The result always carries innerShadowFar.
  static LiquidGlassStyle lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t);
  LiquidGlassStyle copyWith(double blur, std::optional<double> hazeBlur = std::nullopt) const;
  // Faded towards no effect; t clamped to 0..1.
  LiquidGlassStyle scale(double t) const;
  double innerShadowFarOrNear() const { return innerShadowFar.value_or(innerShadow); }

  bool operator==(const LiquidGlassStyle&) const = default;
};
size_t qHash(const LiquidGlassStyle& style, size_t seed = 0);

// A soft light spot on a pane, in the pane's local coordinates. The default is no glow.
struct LiquidGlassGlow {
  QPointF center;
  double radius = 1.0;
  double strength = 0;
  double focus = 0;
  bool operator==(const LiquidGlassGlow&) const = default;
};
size_t qHash(const LiquidGlassGlow& glow, size_t seed = 0);

// standard drops the haze capture and dispersion.
enum class LiquidGlassQuality { standard, ultra };
// The theme setting: none switches glass off.
enum class LiquidGlassMode { none, standard, ultra };

// surfaceContainer raised by 7 tones, memoised per colour (the memo never holds more than 9).
QColor darkGlassTint(const ColorScheme& scheme);
// Entries in the dark tint memo (for tests).
size_t darkGlassTintMemoSize();

// The shadow under menus and popups.
std::vector<tk::BoxShadow> menuShadows(const ColorScheme& scheme, double strength = 1.0);
// The fill of glass input areas: white at 13 % on dark schemes, black at 13 % on light ones.
QColor glassFillOf(const ColorScheme& scheme);

}  // namespace tavik

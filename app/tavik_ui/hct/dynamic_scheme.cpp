/*
 * Builds the palettes of a scheme from one source colour, with hue and chroma rules that differ by
 * variant. ofVariant picks the factory, and each factory hands five palettes to the constructor,
 * which adds the error palette and a fresh serial. The content variant also needs a related hue:
 * _analogue ranks the colours around the hue circle by warmth, walks from the source hue until a
 * sixth of the total temperature change has passed, and fixIfDisliked may then lift the result.
 */
#include "app/tavik_ui/hct/dynamic_scheme.h"

#include "app/tavik_ui/hct/color_utils.h"
#include "app/tavik_ui/hct/hct_solver.h"

#include <array>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavik {

namespace {
// Serials start at 1 and are not handed out again when a scheme dies, which is what role caches
// keyed by them rely on.
uint64_t nextSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

DynamicScheme::PaletteRef palette(double hue, double chroma) {
  return std::make_shared<const TonalPalette>(hue, chroma);
}
}  // namespace

DynamicScheme::DynamicScheme(const Hct& source, Variant variant, bool isDark, PaletteRef primary,
                             PaletteRef secondary, PaletteRef tertiary, PaletteRef neutral,
                             PaletteRef neutralVariant)
    : _source(source),
      _variant(variant),
      _isDark(isDark),
      _primary(std::move(primary)),
      _secondary(std::move(secondary)),
      _tertiary(std::move(tertiary)),
      _neutral(std::move(neutral)),
      _neutralVariant(std::move(neutralVariant)),
      _error(25.0, 84.0),
      _serial(nextSerial()) {}

std::shared_ptr<const DynamicScheme> DynamicScheme::tonalSpot(bool isDark, const Hct& s) {
  const double h = s.hue();
  return std::make_shared<const DynamicScheme>(s, Variant::tonalSpot, isDark, palette(h, 36), palette(h, 16),
                                               palette(MathUtils::sanitizeDegreesDouble(h + 60), 24),
                                               palette(h, 6), palette(h, 8));
}

std::shared_ptr<const DynamicScheme> DynamicScheme::content(bool isDark, const Hct& s) {
  const double h = s.hue(), c = s.chroma();
  // The secondary chroma loses 32 or half, whichever leaves more; the two meet at chroma 64. A
  // source of 48 gives 24, and one of 80 gives 48.
  return std::make_shared<const DynamicScheme>(
      s, Variant::content, isDark, palette(h, c), palette(h, std::max(c - 32.0, c / 2.0)),
      std::make_shared<const TonalPalette>(TonalPalette::fromHct(fixIfDisliked(_analogue(s)))),
      palette(h, c / 8.0), palette(h, c / 8.0 + 4.0));
}

std::shared_ptr<const DynamicScheme> DynamicScheme::monochrome(bool isDark, const Hct& s) {
  const double h = s.hue();
  return std::make_shared<const DynamicScheme>(s, Variant::monochrome, isDark, palette(h, 0), palette(h, 0),
                                               palette(h, 0), palette(h, 0), palette(h, 0));
}

std::shared_ptr<const DynamicScheme> DynamicScheme::ofVariant(Variant variant, bool isDark, const Hct& source) {
  switch (variant) {
    case Variant::tonalSpot: return tonalSpot(isDark, source);
    case Variant::content: return content(isDark, source);
    // Leaves the switch for the return below, so that a value outside the enumerators also yields
    // a scheme.
    case Variant::monochrome: break;
  }
  return monochrome(isDark, source);
}

double _rawTemperature(const Hct& color) { return _rawTemperatureOf(color.argb()); }

double _rawTemperatureOf(uint32_t argb) {
  const Vec3 lab = ColorUtils::labFromArgb(argb);
  const double hue = MathUtils::sanitizeDegreesDouble(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
  const double chroma = std::hypot(lab[1], lab[2]);
  // The cosine peaks at L*a*b* hue 50 and is lowest at 230. With chroma 0 the hue has no effect
  // and the result is -0.5.
  return -0.5 + 0.02 * std::pow(chroma, 1.07) *
                    std::cos(MathUtils::sanitizeDegreesDouble(hue - 50.0) * std::numbers::pi / 180.0);
}

Hct _analogue(const Hct& source) {
  // Only the colours are needed to rank temperatures; the one picked becomes an Hct at the end.
  std::array<uint32_t, 361> byHue;
  // Entry 360 repeats entry 0. It is needed because a source hue such as 359.7 rounds to 360, and
  // relative(s) then reads that index directly.
  for (int hue = 0; hue <= 360; ++hue) byHue[hue] = HctSolver::solveToInt(hue, source.chroma(), source.tone());

  std::array<double, 361> raw;
  const double sourceTemp = _rawTemperature(source);
  // The source's own temperature takes part in the range, as it may lie outside that of the
  // sampled colours.
  double lowest = sourceTemp, highest = sourceTemp;
  for (int i = 0; i <= 360; ++i) {
    raw[i] = _rawTemperatureOf(byHue[i]);
    lowest = std::min(lowest, raw[i]);
    highest = std::max(highest, raw[i]);
  }
  const double range = highest - lowest;
  // A flat circle would divide by zero. With 0.5 everywhere, total and step are 0 and the walk
  // stops at the first neighbour of the source hue.
  auto relative = [&](int i) { return range == 0 ? 0.5 : (raw[i] - lowest) / range; };

  const int s = int(std::round(source.hue()));
  double total = 0;
  double previous = relative(s);
  for (int i = 0; i < 360; ++i) {
    const double t = relative((s + i) % 360);
    total += std::fabs(t - previous);
    previous = t;
  }

  // The walk measures temperature change, not degrees, so it covers many hues where warmth varies
  // slowly and few where it varies quickly.
  const double step = total / 6.0;
  double sum = 0;
  previous = relative(s);
  for (int j = 1; j <= 360; ++j) {
    const int index = (s + j) % 360;
    const double t = relative(index);
    sum += std::fabs(t - previous);
    if (sum >= step) return Hct::fromInt(byHue[index]);
    previous = t;
  }
  return Hct::fromInt(byHue[s % 360]);
}

Hct fixIfDisliked(const Hct& hct) {
  // The limits apply to rounded values: hue 89.6 counts as 90 and passes, while tone 64.5 counts
  // as 65 and does not.
  const double hue = std::round(hct.hue());
  const bool huePasses = hue >= 90.0 && hue <= 111.0;
  const bool chromaPasses = std::round(hct.chroma()) > 16.0;
  const bool tonePasses = std::round(hct.tone()) < 65.0;
  return huePasses && chromaPasses && tonePasses ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct;
}

}  // namespace tavik

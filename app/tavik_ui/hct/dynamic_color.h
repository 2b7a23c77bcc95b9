#pragma once
#include "app/tavik_ui/hct/hct.h"
#include "app/tavik_ui/hct/tonal_palette.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace tavik {

class DynamicScheme;
class DynamicColor;

enum class TonePolarity { nearer, lighter };

// Two roles kept `delta` tones apart. With `nearer`, role A is the one nearer the background;
// with `lighter`, role A is the lighter one.
struct ToneDeltaPair {
  const DynamicColor* roleA;
  const DynamicColor* roleB;
  double delta;
  TonePolarity polarity;
  bool stayTogether;
};

// The named arguments of a role: whether others are drawn on it, its background(s) with the
// minimum contrast against them, and its tone pair.
struct DynamicColorOptions {
  bool isBackground = false;
  std::function<const DynamicColor*(const DynamicScheme&)> background;
  std::function<const DynamicColor*(const DynamicScheme&)> secondBackground;
  std::optional<double> contrast;
  std::function<ToneDeltaPair(const DynamicScheme&)> toneDeltaPair;
};

// A colour role: a palette and a wanted tone per scheme, moved to keep a minimum contrast
// against its background(s) and a tone distance from its pair. Roles are compared by identity
// and may refer to each other in cycles, since every function is evaluated on use.
class DynamicColor {
 public:
  using PaletteFn = std::function<const TonalPalette&(const DynamicScheme&)>;
  using ToneFn = std::function<double(const DynamicScheme&)>;
  using RoleFn = std::function<const DynamicColor*(const DynamicScheme&)>;
  using PairFn = std::function<ToneDeltaPair(const DynamicScheme&)>;

  using Options = DynamicColorOptions;

  DynamicColor(PaletteFn palette, ToneFn tone, Options options = {});
  DynamicColor(const DynamicColor&) = delete;
  DynamicColor& operator=(const DynamicColor&) = delete;

  // The same colour as getHct's, solved without working out its hue and chroma again.
  uint32_t getArgb(const DynamicScheme& scheme) const;
  // Cached per scheme (at most 5; emptied when a sixth arrives).
  Hct getHct(const DynamicScheme& scheme) const;
  double getTone(const DynamicScheme& scheme) const;

  const PaletteFn palette;
  const ToneFn tone;
  const bool isBackground;
  const RoleFn background;
  const RoleFn secondBackground;
  const std::optional<double> contrast;
  const PairFn toneDeltaPair;

  // A tone reaching `ratio` against `bgTone` where possible, on the side the background prefers.
  static double foregroundTone(double bgTone, double ratio);
  // True when the tone, rounded half up, is below 60.
  static bool tonePrefersLightForeground(double tone);

 private:
  double pairTone(const DynamicScheme& scheme, const ToneDeltaPair& pair) const;
  // Keyed by the scheme's serial so that a freed scheme's address can never hit.
  mutable std::unordered_map<uint64_t, Hct> _hctCache;
};

}  // namespace tavik

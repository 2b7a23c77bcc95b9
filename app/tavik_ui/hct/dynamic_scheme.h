#pragma once
#include "app/tavik_ui/hct/hct.h"
#include "app/tavik_ui/hct/tonal_palette.h"

#include <cstdint>
#include <memory>

namespace tavik {

enum class Variant { tonalSpot, content, monochrome };

// One source colour as six tonal palettes for one brightness and one variant. Immutable; roles
// cache their answers per scheme object, which `serial` identifies for the program's life.
class DynamicScheme {
 public:
  using PaletteRef = std::shared_ptr<const TonalPalette>;

  // The error palette (hue 25, chroma 84) is made anew for each scheme.
  DynamicScheme(const Hct& sourceColorHct, Variant variant, bool isDark, PaletteRef primaryPalette,
                PaletteRef secondaryPalette, PaletteRef tertiaryPalette, PaletteRef neutralPalette,
                PaletteRef neutralVariantPalette);
  DynamicScheme(const DynamicScheme&) = delete;
  DynamicScheme& operator=(const DynamicScheme&) = delete;

  static std::shared_ptr<const DynamicScheme> tonalSpot(bool isDark, const Hct& source);
  static std::shared_ptr<const DynamicScheme> content(bool isDark, const Hct& source);
  static std::shared_ptr<const DynamicScheme> monochrome(bool isDark, const Hct& source);
  static std::shared_ptr<const DynamicScheme> ofVariant(Variant variant, bool isDark, const Hct& source);

  uint32_t sourceColorArgb() const { return _source.argb(); }
  const Hct& sourceColorHct() const { return _source; }
  Variant variant() const { return _variant; }
  bool isDark() const { return _isDark; }
  const TonalPalette& primaryPalette() const { return *_primary; }
  const TonalPalette& secondaryPalette() const { return *_secondary; }
  const TonalPalette& tertiaryPalette() const { return *_tertiary; }
  const TonalPalette& neutralPalette() const { return *_neutral; }
  const TonalPalette& neutralVariantPalette() const { return *_neutralVariant; }
  const TonalPalette& errorPalette() const { return _error; }
  const PaletteRef& primaryPaletteRef() const { return _primary; }
  const PaletteRef& secondaryPaletteRef() const { return _secondary; }
  const PaletteRef& tertiaryPaletteRef() const { return _tertiary; }
  const PaletteRef& neutralPaletteRef() const { return _neutral; }
  const PaletteRef& neutralVariantPaletteRef() const { return _neutralVariant; }
  uint64_t serial() const { return _serial; }

 private:
  Hct _source;
  Variant _variant;
  bool _isDark;
  PaletteRef _primary, _secondary, _tertiary, _neutral, _neutralVariant;
  TonalPalette _error;
  uint64_t _serial;
};

// The colour of the published warm-cool temperature walk: the third of three analogous colours
// in six divisions of the hue circle.
Hct _analogue(const Hct& source);
// Yellow-greens of low tone read as unpleasant; they are lifted to tone 70.
Hct fixIfDisliked(const Hct& hct);
// Temperature from the L*a*b* hue and chroma: warm above 0, cool below.
double _rawTemperature(const Hct& color);
double _rawTemperatureOf(uint32_t argb);

}  // namespace tavik

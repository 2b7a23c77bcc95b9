#pragma once
#include <cstdint>

namespace tavik {

// An immutable colour in HCT: CAM16 hue and chroma under ViewingConditions::sRgb and CIE L*
// tone. All four properties are computed from `argb`, also when the colour was asked for by hue,
// chroma and tone, so they always describe one displayable colour.
class Hct {
 public:
  static Hct fromInt(uint32_t argb);
  // The solver's colour for that hue, chroma and tone; the chroma reported is the one reached.
  static Hct from(double hue, double chroma, double tone);

  uint32_t argb() const { return _argb; }
  uint32_t toInt() const { return _argb; }
  double hue() const { return _hue; }
  double chroma() const { return _chroma; }
  double tone() const { return _tone; }

 private:
  explicit Hct(uint32_t argb);
  uint32_t _argb;
  double _hue;
  double _chroma;
  double _tone;
};

struct HueChroma {
  double hue;
  double chroma;
};

// CAM16 hue (degrees, [0, 360)) and chroma of a colour, without the rest of the model.
HueChroma _hueAndChroma(uint32_t argb);

}  // namespace tavik

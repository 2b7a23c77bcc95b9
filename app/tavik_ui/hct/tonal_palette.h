#pragma once
#include "app/tavik_ui/hct/hct.h"

#include <cstdint>
#include <unordered_map>

namespace tavik {

// A hue and chroma from which any tone can be taken; whole tones are memoised. The chroma is used
// as given: no key-colour search, no tone treated specially.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
  static TonalPalette fromHct(const Hct& hct) { return TonalPalette(hct.hue(), hct.chroma()); }

  double hue() const { return _hue; }
  double chroma() const { return _chroma; }
  // Cached per tone; the cache grows by one entry per distinct tone and is never cleared.
  uint32_t get(int tone) const;
  Hct getHct(double tone) const { return Hct::from(_hue, _chroma, tone); }

 private:
  double _hue;
  double _chroma;
  mutable std::unordered_map<int, uint32_t> _cache;
};

}  // namespace tavik

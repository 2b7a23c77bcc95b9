/*
 * Solves the colour of a tone on its first request and answers repeats from the cache.
 */
#include "app/tavik_ui/hct/tonal_palette.h"

#include "app/tavik_ui/hct/hct_solver.h"

namespace tavik {

uint32_t TonalPalette::get(int tone) const {
  auto it = _cache.find(tone);
  if (it != _cache.end()) return it->second;
  const uint32_t argb = HctSolver::solveToInt(_hue, _chroma, tone);
  _cache.emplace(tone, argb);
  return argb;
}

}  // namespace tavik

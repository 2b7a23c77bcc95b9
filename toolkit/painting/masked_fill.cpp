/*
 * Remembers recent masked drawings per thread, so a repeat can reuse finished pixels. The first
 * lookup of a drawing records its inputs and returns null, the second returns the entry still
 * unbuilt so that the caller can hand its pixels to keepMaskedFill, and later ones find them
 * ready. One-off drawings thus never cost a kept image. The list runs from least to most recently
 * used.
 */
#include "toolkit/painting/masked_fill.h"

#include <algorithm>

namespace tk {

namespace {

constexpr size_t kMaskedFills = 8;

struct MaskedFills {
  std::vector<MaskedFill> fills;
  MaskedFillStats stats;
};

MaskedFills& maskedFills() {
  thread_local MaskedFills kept;
  return kept;
}

bool sameShape(const Shape& a, const Shape& b) {
  return a.kind == b.kind && a.rect == b.rect && a.radii == b.radii && a.p1 == b.p1 && a.p2 == b.p2 && a.path == b.path;
}

// Whether two paints draw a shape alike (the layer-only fields aside).
bool samePaint(const Paint& a, const Paint& b) {
  // Shaders match by pointer or else by equal brushes, so a gradient rebuilt for each frame still
  // finds its entry.
  return a.color == b.color && a.style == b.style && a.strokeWidth == b.strokeWidth && a.strokeCap == b.strokeCap &&
         a.strokeJoin == b.strokeJoin && a.blendMode == b.blendMode && a.maskBlurSigma == b.maskBlurSigma &&
         a.antiAlias == b.antiAlias && bool(a.shader) == bool(b.shader) &&
         (!a.shader || a.shader == b.shader || a.shader->brush() == b.shader->brush());
}

}  // namespace

// The returned pointer points into the vector: use it before the next lookup or clear, either of
// which may move or destroy the entry.
MaskedFill* keptMaskedFill(const Shape& shape, const Paint& paint, const QTransform& transform, const QRect& area, bool outline,
                           const QVarLengthArray<const QPainterPath*, 8>& clips) {
  auto& fills = maskedFills().fills;
  auto it = std::find_if(fills.begin(), fills.end(), [&](const MaskedFill& f) {
    if (f.area != area || f.outline != outline || f.clips.size() != size_t(clips.size()) || f.transform != transform ||
        !sameShape(f.shape, shape) || !samePaint(f.paint, paint))
      return false;
    // The size check above keeps this index within `clips`.
    for (size_t i = 0; i < f.clips.size(); ++i)
      if (f.clips[i] != *clips[qsizetype(i)]) return false;
    return true;
  });
  if (it == fills.end()) {
    if (fills.size() >= kMaskedFills) fills.erase(fills.begin());
    MaskedFill f{shape, paint, transform, area, outline, {}, false, {}};
    // samePaint ignores the colour filter, so the entry need not hold on to one.
    f.paint.colorFilter.reset();
    for (const QPainterPath* c : clips) f.clips.push_back(*c);
    fills.push_back(std::move(f));
    return nullptr;
  }
  std::rotate(it, it + 1, fills.end());  // most recently used last
  MaskedFill* kept = &fills.back();
  if (kept->built) ++maskedFills().stats.reused;
  return kept;
}

void keepMaskedFill(MaskedFill& fill, QImage&& pixels) {
  fill.pixels = std::move(pixels);
  fill.built = true;
  ++maskedFills().stats.kept;
}

void clearMaskedFills() { maskedFills() = {}; }

MaskedFillStats maskedFillStats() { return maskedFills().stats; }

}  // namespace tk

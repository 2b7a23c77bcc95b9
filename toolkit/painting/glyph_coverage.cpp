#include "toolkit/painting/glyph_coverage.h"

#include "toolkit/painting/blend_kernels.h"
#include "toolkit/painting/canvas_frame.h"
#include "toolkit/painting/coverage_mask.h"
#include "toolkit/painting/rect_ops.h"
#include "toolkit/painting/text_painter.h"

#include <QCache>
#include <QGlyphRun>
#include <QRawFont>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace tk {

namespace {

using rect_ops::overlaps;

// ---- text coverage, kept across frames for text drawn again at the same sub-pixel spot

// One text block at a device scale and sub-pixel position.
struct GlyphMaskKey {
  const TextBlock* block;
  double fx, fy, sx, sy;
  bool operator==(const GlyphMaskKey&) const = default;
};

size_t qHash(const GlyphMaskKey& k, size_t seed = 0) { return hashWords(k, seed); }
static_assert(sizeof(GlyphMaskKey) == sizeof(void*) + 4 * sizeof(double));

struct GlyphMask {
  std::weak_ptr<const TextBlock> owner;  // the key's address means this block only while it lives
  bool built = false;                    // seen once so far: drawn directly, mask not made yet
  bool glyphsOnly = false;               // overlapping glyphs: drawn from their own coverage each time
  QPoint origin;                         // of the mask, from the whole pixel the text starts in
  QSize size;
  std::vector<uchar> alpha;
  std::vector<std::pair<int, int>> inked;  // per row, the run [first, last) holding any coverage
};

QCache<GlyphMaskKey, GlyphMask>& glyphMaskCache() {
  thread_local QCache<GlyphMaskKey, GlyphMask> cache(4096);
  return cache;
}

// ---- single glyphs' coverage, for text drawn for the first time

// A glyph of one font under one device scale at one spot within its pixel. The raster engine
// places each glyph at its device position in 26.6 fixed point, so its pixels depend on the
// spot only through that grid. The spot is kept in steps of 1/128 px: a step never straddles
// a line of the grid (1/64 px, or 1/128 px were it rounded), so at positions of zero and more
// every spot within a step gives the pixels of the step's start, where the glyph is drawn.
struct GlyphKey {
  quint32 font = 0;  // the font's index among the kept coverages' fonts
  quint32 glyph = 0;
  qint32 fx = 0, fy = 0;  // in 1/128 px
  double sx = 1, sy = 1;
  bool operator==(const GlyphKey&) const = default;
};
static_assert(sizeof(GlyphKey) == 4 * sizeof(quint64));

constexpr double kGlyphSpotSteps = 128;
// Past this size a glyph's mask costs more than the raster engine's own drawing saves.
constexpr double kMaxMaskedGlyphPixels = 64;
constexpr qsizetype kMaxGlyphCoverages = 4096;
constexpr size_t kMaxGlyphFonts = 64;

// The whole groups of four columns [from, from + n) of a mask `width` pixels wide that hold the
// ink of every row (`inked`) and lie within the mask; n is 0 when there are none such.
struct InkColumns {
  int from = 0, n = 0;
};

template <class Rows>
InkColumns inkColumnsOf(int width, const Rows& inked, size_t top, size_t bottom) {
  int first = width, last = 0;
  for (size_t y = top; y < bottom; ++y) {
    const auto [f, l] = inked[y];
    if (f < l) first = std::min(first, f), last = std::max(last, l);
  }
  const int n = (last - first + 3) & ~3;
  if (first >= last || n > width) return {};
  return {std::min(first, width - n), n};
}

struct GlyphCoverage {
  QPoint origin;  // of the mask, from the whole pixel the glyph's position lies in
  QSize size;
  std::vector<uchar> alpha;
  std::vector<std::pair<int, int>> inked;  // per row, the run [first, last) holding any coverage
  InkColumns columns;                      // of all rows
};

struct GlyphCoverages {
  // The fonts the keys name by index, held so that an index keeps meaning one font engine;
  // dropped only with every coverage.
  std::vector<QRawFont> fonts;
  // The coverages, at addresses that stay while they are kept: never more than reserved.
  std::vector<GlyphCoverage> store;
  // Looked up for every glyph drawn: open addressing over twice the most coverages kept, so at
  // most half the slots are taken and a probe stops after a slot or two. A slot without a
  // coverage is free; none is ever freed alone (all are dropped together).
  struct Slot {
    GlyphKey key;
    const GlyphCoverage* coverage = nullptr;
  };
  static constexpr size_t kSlots = 2 * size_t(kMaxGlyphCoverages);
  static_assert(std::has_single_bit(kSlots));
  std::unique_ptr<Slot[]> slots;
  std::vector<quint32> taken;  // the slots holding a coverage, to free them without a sweep

  // The glyph and spot mixed by multiplying, the slot taken from the top bits; the scales
  // mostly repeat, so they only join in.
  static size_t hashOf(const GlyphKey& key) {
    std::array<quint64, 4> w;
    std::memcpy(w.data(), &key, sizeof key);
    const quint64 h = ((w[0] * 0x9e3779b97f4a7c15ull) ^ w[1]) * 0xff51afd7ed558ccdull;
    return size_t((h ^ w[2] ^ (w[3] >> 7)) * 0xc4ceb9fe1a85ec53ull >> (64 - std::countr_zero(kSlots)));
  }
  size_t slotOf(const GlyphKey& key) const {
    size_t i = hashOf(key);
    while (slots[i].coverage && !(slots[i].key == key)) i = (i + 1) & (kSlots - 1);
    return i;
  }
  const GlyphCoverage* find(const GlyphKey& key) const { return slots ? slots[slotOf(key)].coverage : nullptr; }
  // Keeps `coverage` for `key`, which is not kept yet; fewer than kMaxGlyphCoverages are kept.
  const GlyphCoverage* insert(const GlyphKey& key, GlyphCoverage&& coverage) {
    if (!slots) {
      slots = std::make_unique<Slot[]>(kSlots);
      store.reserve(size_t(kMaxGlyphCoverages));
    }
    const size_t i = slotOf(key);
    store.push_back(std::move(coverage));
    slots[i] = {key, &store.back()};
    taken.push_back(quint32(i));
    return slots[i].coverage;
  }
  qsizetype size() const { return qsizetype(store.size()); }
  quint32 fontIndex(const QRawFont& font) {
    for (size_t i = fonts.size(); i-- > 0;)
      if (fonts[i] == font) return quint32(i);
    fonts.push_back(font);
    return quint32(fonts.size() - 1);
  }
  void clear() {
    for (quint32 i : taken) slots[i].coverage = nullptr;
    taken.clear();
    store.clear();
    fonts.clear();
  }
};

GlyphCoverages& glyphCoverages() {
  thread_local GlyphCoverages kept;
  return kept;
}

// Where glyphs not kept yet are drawn alone, in opaque black over transparency.
class GlyphScratch : public PainterScratch {
 public:
  // The painter, in `hints`, over `size` pixels of transparency. Its state is changed only
  // where it differs, as a change makes the raster engine set up its pen again.
  QPainter& begin(QSize size, QPainter::RenderHints hints) {
    if (_image.width() < size.width() || _image.height() < size.height()) {
      reopen(QSize(std::max(size.width(), 256), std::max(size.height(), 32)), endGlyphScratch).setPen(QColor(0, 0, 0));
      _transform = {1, 1, 0, 0};
    }
    QPainter& p = *_painter;
    if (p.renderHints() != hints) {
      p.setRenderHints(~hints, false);
      p.setRenderHints(hints, true);
    }
    clearTopLeft(size);
    return p;
  }
  // Puts the painter under the scale (sx, sy) and then the translation (dx, dy).
  void setTransform(double sx, double sy, double dx, double dy) {
    const std::array<double, 4> t{sx, sy, dx, dy};
    if (t == _transform) return;
    _painter->setWorldTransform(QTransform(sx, 0, 0, sy, dx, dy));
    _transform = t;
  }

 private:
  static void endGlyphScratch();
  std::array<double, 4> _transform{1, 1, 0, 0};  // the painter's, as setTransform takes it
};

GlyphScratch& glyphScratch() {
  thread_local GlyphScratch scratch;
  return scratch;
}

void GlyphScratch::endGlyphScratch() { glyphScratch().ended(); }

// QTransform::map for the translations and scales glyphs are drawn under, inline (the same
// arithmetic): it runs for every glyph.
inline QPointF mapPointOf(const QTransform& t, QTransform::TransformationType type, QPointF p) {
  switch (type) {
    case QTransform::TxNone: return p;
    case QTransform::TxTranslate: return QPointF(p.x() + t.dx(), p.y() + t.dy());
    case QTransform::TxScale: return QPointF(t.m11() * p.x() + t.dx(), t.m22() * p.y() + t.dy());
    default: return t.map(p);
  }
}

// Blends `c` (opaque, premultiplied) through `mask` placed at `at` into `surface`, inside `clip`.
// `bits` and `stride` are the surface's; `wide` as blendColumns takes it.
template <class Mask>
void blendMask(uchar* bits, qsizetype stride, const QRect& clip, QPoint at, const Mask& mask, QRgb c, bool wide) {
  const int w = mask.size.width(), h = mask.size.height();
  // The mask's pixels within the clip, in surface coordinates: [left, right) x [top, bottom).
  const int left = std::max(at.x(), clip.left()), right = std::min(at.x() + w, clip.left() + clip.width());
  const int top = std::max(at.y(), clip.top()), bottom = std::min(at.y() + h, clip.top() + clip.height());
  if (left >= right || top >= bottom) return;
  // With the mask's whole width inside the clip, every row is blended over the same whole
  // groups of four columns, which hold the ink of all rows and lie within the mask: the
  // pixels added lie under no coverage and keep their value.
  if (left == at.x() && right == at.x() + w) {
    InkColumns columns;
    if constexpr (requires { mask.columns; }) columns = mask.columns;
    else columns = inkColumnsOf(w, mask.inked, size_t(top - at.y()), size_t(bottom - at.y()));
    if (columns.n) {
      blendColumns(bits + top * stride + qsizetype(left + columns.from) * qsizetype(sizeof(QRgb)), stride,
                   mask.alpha.data() + size_t(top - at.y()) * size_t(w) + size_t(columns.from), w, bottom - top, columns.n, c,
                   wide);
      return;
    }
  }
  const QRect target(QPoint(left, top), QPoint(right - 1, bottom - 1));
  const OpaqueBlend blend(c);
  for (int y = target.top(); y <= target.bottom(); ++y) {
    const uchar* a = mask.alpha.data() + size_t(y - at.y()) * size_t(w);
    const auto [first, last] = mask.inked[size_t(y - at.y())];
    if (first >= last) continue;
    auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
    const int from = std::max(target.left(), at.x() + first), to = std::min(target.right() + 1, at.x() + last);
    if (from < to) blend.run(row + from, a + (from - at.x()), to - from);
  }
}

// Blends `c` (opaque, premultiplied) through the coverage of each of `count` glyphs at `glyphs`
// (`coverage`, placed at `whole` plus its origin) in turn, as blendMask does, inside `clip`.
// The widest kernel is set up once for them all: small glyphs take a few registers each.
#if TK_BLEND_AVX2
template <class Glyph>
[[gnu::target("avx2")]] void blendGlyphsAvx2(uchar* bits, qsizetype stride, const QRect& clip, const Glyph* glyphs, qsizetype count, QRgb c) {
  const OpaqueBlend8 blend(c);
  for (const Glyph* g = glyphs; g != glyphs + count; ++g) {
    const GlyphCoverage& mask = *g->coverage;
    const QPoint at = g->whole + mask.origin;
    const int w = mask.size.width(), h = mask.size.height();
    const int top = std::max(at.y(), clip.top()), bottom = std::min(at.y() + h, clip.top() + clip.height());
    // blendMask's case of the mask's whole width inside the clip, with columns of ink.
    if (mask.columns.n && top < bottom && at.x() >= clip.left() && at.x() + w <= clip.left() + clip.width()) {
      const InkColumns columns = mask.columns;
      blendColumnsWith(blend, bits + top * stride + qsizetype(at.x() + columns.from) * qsizetype(sizeof(QRgb)), stride,
                       mask.alpha.data() + size_t(top - at.y()) * size_t(w) + size_t(columns.from), w, bottom - top, columns.n);
      continue;
    }
    blendMask(bits, stride, clip, at, mask, c, true);
  }
}
#endif

template <class Glyph>
void blendGlyphs(uchar* bits, qsizetype stride, const QRect& clip, const Glyph* glyphs, qsizetype count, QRgb c, bool wide) {
#if TK_BLEND_AVX2
  if (wide) return blendGlyphsAvx2(bits, stride, clip, glyphs, count, c);
#endif
  for (const Glyph* g = glyphs; g != glyphs + count; ++g)
    blendMask(bits, stride, clip, g->whole + g->coverage->origin, *g->coverage, c, wide);
}

}  // namespace

GlyphCoverageTarget*& glyphCoverageTarget() {
  thread_local GlyphCoverageTarget* target = nullptr;
  return target;
}

// Glyph after glyph, each blended over the last, as the raster engine draws them; the glyphs
// not kept yet are drawn once by it, alone, at their spot. The painter's transform is
// axis-aligned with positive scales. Not drawn so: decorated runs, large glyphs, glyphs left
// of or above the surface's origin.
bool drawGlyphsFromCoverage(const QPainter& p, const TextBlock& text, QPointF offset, GlyphCoverageTarget& target) {
  const QTransform& T = target.transform ? *target.transform : p.worldTransform();
  const QTransform::TransformationType type = T.type();
  const double sx = T.m11(), sy = T.m22();
  struct Placed {
    const GlyphCoverage* coverage;  // null while the glyph is missing
    qsizetype missing;              // then its index among the missing glyphs
    QPoint whole;
  };
  // Glyphs of this text not kept before, until drawn: few, so found by a scan.
  struct Missing {
    GlyphKey key;
    GlyphCoverage coverage;
    QRect area;  // in the scratch image
  };
  auto& coverages = glyphCoverages();
  // Dropped before any key of this text names a font by index.
  if (coverages.size() >= kMaxGlyphCoverages || coverages.fonts.size() >= kMaxGlyphFonts) coverages.clear();
  QVarLengthArray<Placed, 32> placed;
  QVarLengthArray<Missing, 8> missing;
  QSize scratchSize(0, 0);
  const bool all = text.forEachRun([&](const QRawFont& font, const quint32* glyphAt, const QPointF* positionAt, qsizetype count,
                                       QPointF origin, bool decorated) {
    if (decorated) return false;
    if (!font.isValid() || font.pixelSize() * std::max(sx, sy) > kMaxMaskedGlyphPixels) return false;
    const QPointF base = offset + origin;  // the position the raster engine's drawing is given
    const quint32 fontIndex = coverages.fontIndex(font);
    for (qsizetype k = 0; k < count; ++k) {
      const QPointF dev = mapPointOf(T, type, base + positionAt[k]);
      if (!(dev.x() >= 0 && dev.y() >= 0 && dev.x() < 1e6 && dev.y() < 1e6)) return false;
      // Of values of zero and more, the integer part is the floor.
      const QPoint whole(int(dev.x()), int(dev.y()));
      const GlyphKey key{fontIndex, glyphAt[k], qint32((dev.x() - whole.x()) * kGlyphSpotSteps),
                         qint32((dev.y() - whole.y()) * kGlyphSpotSteps), sx, sy};
      if (const GlyphCoverage* kept = coverages.find(key)) {
        placed.append({kept, 0, whole});
        continue;
      }
      qsizetype m = 0;
      while (m < missing.size() && !(missing[m].key == key)) ++m;
      if (m == missing.size()) {
        // The store holds no more than it reserved: a text of more new glyphs than fit is left
        // to the raster engine, with room made for the next.
        if (coverages.size() + missing.size() >= kMaxGlyphCoverages) {
          coverages.clear();
          return false;
        }
        // The glyph's outline bounds at its scale with two pixels round for hinting and edges,
        // widened to whole groups of four columns (read and blended four at a time).
        const QRectF b = font.boundingRect(key.glyph);
        const QPoint topLeft(int(std::floor(b.left() * sx)) - 2, int(std::floor(b.top() * sy)) - 2);
        const QPoint bottomRight(int(std::ceil(b.right() * sx)) + 2, int(std::ceil(b.bottom() * sy)) + 2);
        const QSize size((bottomRight.x() - topLeft.x() + 4) & ~3, bottomRight.y() - topLeft.y() + 1);
        Missing& added = missing.emplace_back(Missing{key, {}, QRect(QPoint(scratchSize.width(), 0), size)});
        added.coverage.origin = topLeft;
        added.coverage.size = size;
        scratchSize = QSize(scratchSize.width() + size.width(), std::max(scratchSize.height(), size.height()));
      }
      placed.append({nullptr, m, whole});
    }
    return true;
  });
  if (!all) return false;
  if (!missing.isEmpty()) {
    if (qint64(scratchSize.width()) * scratchSize.height() > 4 * kMaxCoveragePixels) return false;
    GlyphScratch& scratch = glyphScratch();
    {
      QPainter& mp = scratch.begin(scratchSize, p.renderHints());
      QGlyphRun one;
      quint32 font = ~0u;
      for (const Missing& m : missing) {
        const GlyphKey& key = m.key;
        const GlyphCoverage& c = m.coverage;
        // The glyph's device position, exactly the start of its step: its own position when
        // unscaled (the painter's transform stays as it is), else the transform's translation.
        const QPointF spot(m.area.left() - c.origin.x() + key.fx / kGlyphSpotSteps,
                           m.area.top() - c.origin.y() + key.fy / kGlyphSpotSteps);
        const bool unscaled = key.sx == 1 && key.sy == 1;
        scratch.setTransform(key.sx, key.sy, unscaled ? 0 : spot.x(), unscaled ? 0 : spot.y());
        const QPointF at = unscaled ? spot : QPointF(0, 0);
        if (key.font != font) one.setRawFont(coverages.fonts[font = key.font]);
        one.setRawData(&key.glyph, &at, 1);
        mp.drawGlyphRun(QPointF(0, 0), one);
      }
    }
    for (Missing& m : missing) {
      GlyphCoverage& c = m.coverage;
      readCoverage(scratch.image(), m.area, c.alpha, c.inked);
      // Rows under no coverage above and below the ink are dropped: every later drawing of
      // the glyph would step over them.
      const auto inked = [](const std::pair<int, int>& r) { return r.first < r.second; };
      const auto top = std::find_if(c.inked.begin(), c.inked.end(), inked);
      if (top != c.inked.end()) {
        const int from = int(top - c.inked.begin());
        const int to = int(std::find_if(c.inked.rbegin(), c.inked.rend(), inked).base() - c.inked.begin());
        const size_t w = size_t(c.size.width());
        c.alpha.erase(c.alpha.begin() + qsizetype(size_t(to) * w), c.alpha.end());
        c.alpha.erase(c.alpha.begin(), c.alpha.begin() + qsizetype(size_t(from) * w));
        c.inked.erase(c.inked.begin() + to, c.inked.end());
        c.inked.erase(c.inked.begin(), c.inked.begin() + from);
        c.origin.ry() += from;
        c.size.setHeight(to - from);
      }
      c.columns = inkColumnsOf(c.size.width(), c.inked, 0, c.inked.size());
    }
    QVarLengthArray<const GlyphCoverage*, 8> added;
    for (Missing& m : missing) added.append(coverages.insert(m.key, std::move(m.coverage)));
    for (Placed& g : placed)
      if (!g.coverage) g.coverage = added[g.missing];
  }
  if (!target.compose) {
    QImage& surface = *target.surface;
    const QRect& within = target.clip;  // inside the surface already
    uchar* bits = surface.bits();
    const qsizetype stride = surface.bytesPerLine();
    blendGlyphs(bits, stride, within, placed.constData(), placed.size(), target.color, useAvx2());
    return true;
  }
  ComposedCoverage& out = *target.compose;
  QRect united;
  for (const Placed& g : placed) united |= QRect(g.whole + g.coverage->origin, g.coverage->size);
  out.origin = united.topLeft() - target.whole;
  out.size = united.size();
  out.alpha.assign(size_t(united.width()) * size_t(united.height()), 0);
  out.inked.assign(size_t(united.height()), {0, 0});
  for (const Placed& g : placed) {
    const GlyphCoverage& c = *g.coverage;
    const QPoint at = g.whole + c.origin - united.topLeft();
    for (int y = 0; y < c.size.height(); ++y) {
      const auto [first, last] = c.inked[size_t(y)];
      if (first >= last) continue;
      const uchar* a = c.alpha.data() + size_t(y) * size_t(c.size.width());
      uchar* row = out.alpha.data() + size_t(at.y() + y) * size_t(united.width()) + at.x();
      for (int x = first; x < last; ++x) {
        if (!a[x]) continue;
        // Blended one over the other, two glyphs' edges round apart from one mask of both.
        if (row[x]) {
          target.overlaps = true;
          return false;
        }
        row[x] = a[x];
      }
      auto& inked = out.inked[size_t(at.y() + y)];
      inked = inked.first < inked.second ? std::pair{std::min(inked.first, at.x() + first), std::max(inked.second, at.x() + last)}
                                         : std::pair{at.x() + first, at.x() + last};
    }
  }
  return true;
}

bool PainterCanvas::drawTextFromMask(const std::shared_ptr<const TextBlock>& text, QPointF offset, const QRectF& dev) {
  QPainter* p = painter();
  const Frame& top = _frames.back();
  const QTransform& T = top.transform;
  if (!top.exactClip || !overlaps(dev, top.deviceClip) || !axisAligned(T) || T.m11() <= 0 || T.m22() <= 0)
    return false;
  if (p->opacity() < 1.0 || p->compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  QPaintDevice* device = p->device();
  QImage* surface = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  if (!surface || surface->format() != QImage::Format_ARGB32_Premultiplied) return false;
  const std::optional<QColor> color = text->uniformColor();
  if (!color || color->alpha() != 255) return false;
  const QRect aligned = rect_ops::alignedRectOf(dev);
  if (aligned.isEmpty() || qint64(aligned.width()) * aligned.height() > kMaxCoveragePixels) return false;
  if (!noSoftClipTouches(dev)) return false;
  const QPointF start = T.map(offset);
  const QPoint whole(int(std::floor(start.x())), int(std::floor(start.y())));
  const GlyphMaskKey key{text.get(), start.x() - whole.x(), start.y() - whole.y(), T.m11(), T.m22()};
  // From the coverage of single glyphs kept across texts, glyph after glyph.
  const bool glyphsAllowed = surface->devicePixelRatio() == 1 && !p->viewTransformEnabled();
  auto drawFromGlyphs = [&] {
    if (!glyphsAllowed) return false;
    GlyphCoverageTarget target;
    target.surface = surface;
    target.clip = rect_ops::intersection(*top.exactClip, surface->rect());
    target.color = color->rgba();
    target.transform = &T;
    glyphCoverageTarget() = &target;
    text->draw(*p, offset);
    glyphCoverageTarget() = nullptr;  // taken by the draw already
    return target.drawn;
  };
  // Text drawn once is not worth a mask of its own (text drawn again usually is drawn every
  // frame): it is drawn from its glyphs' coverage. The block remembers its first spot, the
  // cache any other; a block never drawn has no mask (one under its address is an earlier
  // block's, dropped when this one is drawn again).
  if (!text->firstDrawnAt) {
    text->firstDrawnAt = TextBlock::Spot{key.fx, key.fy, key.sx, key.sy};
    return drawFromGlyphs();
  }
  auto& cache = glyphMaskCache();
  GlyphMask* mask = cache.object(key);
  if (mask && mask->owner.lock() != text) {
    cache.remove(key);  // an earlier block at the same address
    mask = nullptr;
  }
  if (!mask) {
    const TextBlock::Spot spot{key.fx, key.fy, key.sx, key.sy};
    auto* seen = new GlyphMask;
    seen->owner = text;
    cache.insert(key, seen);
    if (*text->firstDrawnAt != spot) return drawFromGlyphs();
    mask = cache.object(key);
    if (!mask) return drawFromGlyphs();
  }
  if (mask->glyphsOnly) return drawFromGlyphs();
  if (!mask->built && glyphsAllowed) {
    // The text's mask made of its glyphs' coverage; where glyphs overlap, no single mask gives
    // the pixels of one blended over the other, so such text keeps being drawn glyph by glyph.
    ComposedCoverage composed;
    GlyphCoverageTarget target;
    target.compose = &composed;
    target.whole = whole;
    target.transform = &T;
    glyphCoverageTarget() = &target;
    text->draw(*p, offset);
    glyphCoverageTarget() = nullptr;
    if (target.overlaps) {
      mask->glyphsOnly = true;
      return drawFromGlyphs();
    }
    if (target.drawn) {
      mask->origin = composed.origin;
      mask->size = composed.size;
      mask->alpha = std::move(composed.alpha);
      mask->inked = std::move(composed.inked);
      mask->built = true;
    }
  }
  if (!mask->built) {
    QImage img(aligned.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter mp(&img);
      setupPainter(mp);
      mp.setWorldTransform(T * QTransform::fromTranslate(-aligned.left(), -aligned.top()));
      text->draw(mp, offset);
    }
    readCoverage(img, img.rect(), mask->alpha, mask->inked);
    mask->origin = aligned.topLeft() - whole;
    mask->size = aligned.size();
    mask->built = true;
  }
  // Opaque: the colour is premultiplied already.
  blendMask(surface->bits(), surface->bytesPerLine(), rect_ops::intersection(*top.exactClip, surface->rect()), whole + mask->origin,
            *mask, color->rgba(), useAvx2());
  return true;
}

void clearGlyphCaches() {
  glyphMaskCache().clear();
  glyphCoverages().clear();
  glyphScratch().clear();
}

}  // namespace tk

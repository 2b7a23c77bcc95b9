#pragma once
// Between the painting units only: coverage masks kept across frames, drawn in one opaque
// colour over transparency on a scratch image and read back one byte a pixel.

#include <QImage>
#include <QPainter>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

// Masks of small shapes only: past this the rasterizer's fixed cost no longer dominates.
constexpr int kMaxCoveragePixels = 128 * 128;

// Over the raw words of a key without padding, one multiply a word: these keys are looked up
// for every shape drawn, and a general byte hash costs more than the rest of the lookup.
template <class Key>
size_t hashWords(const Key& k, size_t seed) {
  static_assert(sizeof(Key) % sizeof(quint64) == 0);
  std::array<quint64, sizeof(Key) / sizeof(quint64)> words;
  std::memcpy(words.data(), &k, sizeof k);
  quint64 h = quint64(seed) ^ 0x9e3779b97f4a7c15ull;
  for (quint64 w : words) {
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  return size_t(h);
}

// An image drawn into by a painter left open between uses: beginning a painter on a new image
// costs more than a small drawing. Both are dropped with the application, not at the exit of
// the thread after it (the painter's state holds fonts of the application's font cache).
class PainterScratch {
 public:
  const QImage& image() const { return _image; }
  void clear() {
    _painter.reset();
    _image = QImage();
  }

 protected:
  // A new image of `size` and its painter; `end` clears the thread's scratch when the
  // application ends.
  QPainter& reopen(QSize size, void (*end)());
  // `size` pixels of transparency at the image's origin, cleared in place: the raster engine
  // draws straight into the image, nothing held back.
  void clearTopLeft(QSize size);
  void ended() {
    clear();
    _endsWithApplication = false;  // a later application registers again
  }

  QImage _image;
  std::unique_ptr<QPainter> _painter;

 private:
  bool _endsWithApplication = false;
};

// Reads the coverage of `area` of `scratch` (drawn in one opaque colour over transparency).
void readCoverage(const QImage& scratch, const QRect& area, std::vector<uchar>& alpha, std::vector<std::pair<int, int>>& inked);

}  // namespace tk

#include "toolkit/painting/box_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tk {

std::array<int, 3> boxBlurRadii(double sigma) {
  if (!(sigma > 0.05)) return {0, 0, 0};
  // Widths wl and wl + 2 (odd), m passes of the first: 3 box variances (w² − 1) ÷ 12 sum to σ².
  const int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  wl = std::max(wl, 1);
  const int wu = wl + 2;
  const int m = int(std::lround((12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0)));
  std::array<int, 3> r{};
  for (int i = 0; i < n; ++i) r[size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
  return r;
}

namespace {

// Channel sums divided by the box width, rounded as one fixed-point multiply would round
// them, through a table of every sum a box of that width can reach (made once per width).
const quint8* divisionTable(int width) {
  thread_local std::vector<std::vector<quint8>> tables;
  if (tables.size() <= size_t(width)) tables.resize(size_t(width) + 1);
  std::vector<quint8>& t = tables[size_t(width)];
  if (t.empty()) {
    const quint64 inv = (1u << 24) / unsigned(width) + 1;
    t.resize(size_t(255 * width + 1));
    for (size_t v = 0; v < t.size(); ++v) t[v] = quint8(std::min<quint64>((v * inv + (1u << 23)) >> 24, 255));
  }
  return t.data();
}

struct BoxDivide {
  explicit BoxDivide(int width) : table(divisionTable(width)) {}
  quint32 operator()(const quint32* sum) const {
    return (quint32(table[sum[0]]) << 24) | (quint32(table[sum[1]]) << 16) | (quint32(table[sum[2]]) << 8) |
           quint32(table[sum[3]]);
  }
  const quint8* table;
};

inline void addPixel(quint32* sum, quint32 px) {
  sum[0] += px >> 24;
  sum[1] += (px >> 16) & 0xff;
  sum[2] += (px >> 8) & 0xff;
  sum[3] += px & 0xff;
}
inline void subPixel(quint32* sum, quint32 px) {
  sum[0] -= px >> 24;
  sum[1] -= (px >> 16) & 0xff;
  sum[2] -= (px >> 8) & 0xff;
  sum[3] -= px & 0xff;
}

// One box pass of radius r along a line of n pixels, edges clamped.
void boxRow(const quint32* src, quint32* dst, int n, int r) {
  const BoxDivide divide(2 * r + 1);
  quint32 sum[4] = {0, 0, 0, 0};
  auto at = [&](int i) { return src[std::clamp(i, 0, n - 1)]; };
  for (int j = -r; j <= r; ++j) addPixel(sum, at(j));
  for (int i = 0; i < n; ++i) {
    dst[i] = divide(sum);
    const int in = i + r + 1, out = i - r;
    addPixel(sum, src[in < n ? in : n - 1]);
    subPixel(sum, src[out > 0 ? out : 0]);
  }
}

// One box pass of radius r down the columns of a w × h block (rows `stride` apart), walking
// the rows in memory order with a running sum per column.
void boxColumns(const quint32* src, quint32* dst, int w, int h, size_t stride, int r, std::vector<quint32>& sums) {
  const BoxDivide divide(2 * r + 1);
  sums.assign(size_t(w) * 4, 0u);
  auto row = [&](int y) { return src + size_t(std::clamp(y, 0, h - 1)) * stride; };
  for (int j = -r; j <= r; ++j) {
    const quint32* s = row(j);
    for (int x = 0; x < w; ++x) addPixel(&sums[size_t(x) * 4], s[x]);
  }
  for (int y = 0; y < h; ++y) {
    quint32* d = dst + size_t(y) * stride;
    const quint32* in = row(y + r + 1);
    const quint32* out = row(y - r);
    for (int x = 0; x < w; ++x) {
      quint32* sum = &sums[size_t(x) * 4];
      d[x] = divide(sum);
      addPixel(sum, in[x]);
      subPixel(sum, out[x]);
    }
  }
}

// Three box passes of `radii` over a w × h block whose rows lie `stride` pixels apart: rows
// first, all passes while a row is in cache, then the columns through a packed copy.
// Working buffers kept between blurs: a frame blurs the same areas again, and fresh large
// buffers would cost a page fault per page every time.
struct Scratch {
  std::vector<quint32> line, other, block, spare, sums, small;
  std::vector<quint64> widened;
};
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

void blurBlock(quint32* origin, int w, int h, size_t stride, const std::array<int, 3>& radii) {
  Scratch& scratchpad = scratch();
  std::vector<quint32>& line = scratchpad.line;
  std::vector<quint32>& other = scratchpad.other;
  line.resize(static_cast<size_t>(w));
  other.resize(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    quint32* row = origin + size_t(y) * stride;
    std::copy(row, row + w, line.begin());
    for (int r : radii) {
      if (r == 0) continue;
      boxRow(line.data(), other.data(), w, r);
      line.swap(other);
    }
    std::copy(line.begin(), line.end(), row);
  }
  std::vector<quint32>& block = scratchpad.block;
  std::vector<quint32>& spare = scratchpad.spare;
  std::vector<quint32>& sums = scratchpad.sums;
  block.resize(size_t(w) * size_t(h));
  spare.resize(block.size());
  for (int y = 0; y < h; ++y) std::copy(origin + size_t(y) * stride, origin + size_t(y) * stride + w, block.begin() + long(y) * w);
  bool inBlock = true;
  for (int r : radii) {
    if (r == 0) continue;
    if (inBlock) boxColumns(block.data(), spare.data(), w, h, size_t(w), r, sums);
    else boxColumns(spare.data(), block.data(), w, h, size_t(w), r, sums);
    inBlock = !inBlock;
  }
  const std::vector<quint32>& result = inBlock ? block : spare;
  for (int y = 0; y < h; ++y) std::copy(result.begin() + long(y) * w, result.begin() + long(y + 1) * w, origin + size_t(y) * stride);
}

// The even (blue, red) or odd (green, alpha) channels of a pixel, one per 16-bit lane.
constexpr quint32 kLanes = 0x00ff00ffu;

// The 2 × 2 averages of a w × h block (edge pixels repeated on an odd side), rounded; two
// channels at a time, their sums of four fitting a 16-bit lane.
void halve(const quint32* origin, int w, int h, size_t stride, int hw, int hh, std::vector<quint32>& out) {
  out.resize(size_t(hw) * size_t(hh));
  for (int y = 0; y < hh; ++y) {
    const quint32* r0 = origin + size_t(2 * y) * stride;
    const quint32* r1 = origin + size_t(std::min(2 * y + 1, h - 1)) * stride;
    quint32* o = out.data() + size_t(y) * size_t(hw);
    for (int x = 0; x < hw; ++x) {
      const int x0 = 2 * x, x1 = std::min(2 * x + 1, w - 1);
      const quint32 a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
      const quint32 even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002u;
      const quint32 odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + 0x00020002u;
      o[x] = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
    }
  }
}

// The four channels of a pixel, each in its own 16-bit lane of a word.
inline quint64 lanes16(quint32 px) {
  quint64 x = px;
  x = (x | (x << 16)) & 0x0000ffff0000ffffull;
  return (x | (x << 8)) & 0x00ff00ff00ff00ffull;
}

// Bilinear enlargement of a hw × hh block back onto w × h pixels (pixel centres aligned).
// Separable and exact: every small row is widened once, unrounded (a channel's blend of two
// pixels with weights summing to 256 fits its 16-bit lane), then each full row blends two
// widened rows and rounds once.
void enlarge(const std::vector<quint32>& small, int hw, int hh, quint32* origin, int w, int h, size_t stride,
             std::vector<quint64>& widened) {
  // Each full pixel lies a quarter or three quarters of a small pixel from its neighbours.
  auto place = [](int i, int n, int& lo, int& hi, quint32& far) {
    const int base = (i - 1) >> 1;  // the small pixel at or before the centre (i + 0.5) / 2 - 0.5
    lo = std::clamp(base, 0, n - 1);
    hi = std::clamp(base + 1, 0, n - 1);
    far = (i & 1) ? 64 : 192;  // weight of `hi` out of 256: 0.25 for odd i, 0.75 for even i
  };
  const size_t n = static_cast<size_t>(w);
  std::vector<int> xl(n), xh(n);
  std::vector<quint32> xf(n);
  for (int x = 0; x < w; ++x) place(x, hw, xl[size_t(x)], xh[size_t(x)], xf[size_t(x)]);
  widened.resize(n * size_t(hh));
  for (int y = 0; y < hh; ++y) {
    const quint32* row = small.data() + size_t(y) * size_t(hw);
    quint64* wide = widened.data() + size_t(y) * n;
    for (size_t x = 0; x < n; ++x) wide[x] = lanes16(row[xl[x]]) * (256 - xf[x]) + lanes16(row[xh[x]]) * xf[x];
  }
  constexpr quint64 kPairs = 0x0000ffff0000ffffull;                      // lanes 0 and 2 as 32-bit lanes
  constexpr quint64 kHalf = (quint64(1) << 15) | (quint64(1) << 47);     // rounding, per 32-bit lane
  for (int y = 0; y < h; ++y) {
    int yl, yh;
    quint32 yf;
    place(y, hh, yl, yh, yf);
    const quint64 wy = 256 - yf, fy = yf;
    const quint64* top = widened.data() + size_t(yl) * n;
    const quint64* bottom = widened.data() + size_t(yh) * n;
    quint32* out = origin + size_t(y) * stride;
    for (size_t x = 0; x < n; ++x) {
      const quint64 t = top[x], b = bottom[x];
      // Below 2^25 per 32-bit lane; shifted by 16 the two results lie at bits 0 and 32.
      const quint64 even = ((t & kPairs) * wy + (b & kPairs) * fy + kHalf) >> 16;
      const quint64 odd = (((t >> 16) & kPairs) * wy + ((b >> 16) & kPairs) * fy + kHalf) >> 16;
      out[x] = quint32(even & 0xffu) | quint32((even >> 16) & 0xff0000u) | (quint32(odd & 0xffu) << 8) |
               (quint32((odd >> 16) & 0xff0000u) << 8);
    }
  }
}

}  // namespace

void boxBlurArea(QImage& image, const QRect& area, double sigma) {
  const std::array<int, 3> radii = boxBlurRadii(sigma);
  if (radii[2] == 0 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QRect a = area.intersected(image.rect());
  if (a.isEmpty()) return;
  const int w = a.width(), h = a.height();
  const size_t stride = size_t(image.bytesPerLine() / 4);
  quint32* origin = reinterpret_cast<quint32*>(image.bits()) + size_t(a.top()) * stride + size_t(a.left());
  // A wide blur leaves nothing finer than two pixels: it runs at half size on a quarter of the
  // pixels. Halving (a 2-pixel box) and the bilinear enlargement (a 2-pixel tent) add about
  // 0.92 px² of variance, taken off the blur at half size.
  constexpr double kHalfFrom = 2.0, kResampleVariance = 0.25 + 4.0 / 6.0;
  if (sigma >= kHalfFrom && w >= 4 && h >= 4) {
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    std::vector<quint32>& small = scratch().small;
    halve(origin, w, h, stride, hw, hh, small);
    blurBlock(small.data(), hw, hh, size_t(hw), boxBlurRadii(std::sqrt(sigma * sigma - kResampleVariance) / 2));
    enlarge(small, hw, hh, origin, w, h, stride, scratch().widened);
    return;
  }
  blurBlock(origin, w, h, stride, radii);
}

}  // namespace tk

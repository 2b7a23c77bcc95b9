#include "toolkit/painting/color_matrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tk {

ColorMatrix ColorMatrix::scaleRgb(double f, double offset255) {
  const float s = float(f), o = float(offset255);
  return {{s, 0, 0, 0, o, 0, s, 0, 0, o, 0, 0, s, 0, o, 0, 0, 0, 1, 0}};
}

ColorMatrix ColorMatrix::saturation(double s) {
  // Rec. 709 luma weights.
  const float r = 0.2126f, g = 0.7152f, b = 0.0722f, x = float(s), y = 1.0f - float(s);
  return {{r * y + x, g * y, b * y, 0, 0, r * y, g * y + x, b * y, 0, 0, r * y, g * y, b * y + x, 0, 0,
           0, 0, 0, 1, 0}};
}

ColorMatrix ColorMatrix::opacity(double a) {
  ColorMatrix m;
  m.m[18] = float(a);
  return m;
}

ColorMatrix ColorMatrix::tint(QColor c) {
  return {{0, 0, 0, 0, float(c.red()), 0, 0, 0, 0, float(c.green()), 0, 0, 0, 0, float(c.blue()), 0, 0, 0,
           float(c.alphaF()), 0}};
}

ColorMatrix ColorMatrix::operator*(const ColorMatrix& o) const {
  ColorMatrix r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      float v = 0;
      for (int k = 0; k < 4; ++k) v += m[row * 5 + k] * o.m[k * 5 + col];
      if (col == 4) v += m[row * 5 + 4];
      r.m[row * 5 + col] = v;
    }
  }
  return r;
}

namespace {

// Replaces every pixel by `convert` of it. Backdrops hold long runs of one colour: a pixel equal
// to the last one takes its result. `convert` keeps a transparent pixel transparent, so the
// first pixel needs no result of its own.
template <class Convert>
void convertRuns(QImage& image, const Convert& convert) {
  QRgb last = 0, result = 0;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      if (px != last) {
        last = px;
        result = convert(px);
      }
      line[x] = result;
    }
  }
}

}  // namespace

void applyColorMatrix(QImage& image, const ColorMatrix& cm) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const auto& m = cm.m;
  // A matrix that mixes only the colour channels, without offsets, commutes with
  // premultiplication: it runs on the stored channels in fixed point, clamped to the alpha.
  const bool colourOnly = m[3] == 0 && m[4] == 0 && m[8] == 0 && m[9] == 0 && m[13] == 0 && m[14] == 0 &&
                          m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0;
  if (colourOnly) {
    int k[9];
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) k[row * 3 + col] = int(std::lround(m[row * 5 + col] * 65536.0f));
    // A saturation and brightness matrix: every row mixes the same luma, plus its own channel
    // scaled alike (the same sums in fewer products).
    const int d = k[0] - k[3];
    if (k[3] == k[6] && k[1] == k[7] && k[2] == k[5] && k[4] - k[1] == d && k[8] - k[2] == d) {
      convertRuns(image, [&](QRgb px) {
        const int a = qAlpha(px), r = qRed(px), g = qGreen(px), b = qBlue(px);
        const int luma = k[3] * r + k[1] * g + k[2] * b + 32768;
        auto ch = [&](int c) { return std::clamp((luma + d * c) >> 16, 0, a); };
        return qRgba(ch(r), ch(g), ch(b), a);
      });
      return;
    }
    convertRuns(image, [&](QRgb px) {
      const int a = qAlpha(px), r = qRed(px), g = qGreen(px), b = qBlue(px);
      auto ch = [&](int row) {
        const int v = (k[row * 3] * r + k[row * 3 + 1] * g + k[row * 3 + 2] * b + 32768) >> 16;
        return std::clamp(v, 0, a);
      };
      return qRgba(ch(0), ch(1), ch(2), a);
    });
    return;
  }
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      const int a = qAlpha(px);
      float r = 0, g = 0, b = 0;
      if (a > 0) {
        r = qRed(px) * 255.0f / a;
        g = qGreen(px) * 255.0f / a;
        b = qBlue(px) * 255.0f / a;
      }
      const float fa = float(a);
      auto ch = [&](int row) {
        const float* k = &m[row * 5];
        return std::clamp(k[0] * r + k[1] * g + k[2] * b + k[3] * fa + k[4], 0.0f, 255.0f);
      };
      const float nr = ch(0), ng = ch(1), nb = ch(2), na = ch(3);
      const float f = na / 255.0f;
      line[x] = qRgba(int(nr * f + 0.5f), int(ng * f + 0.5f), int(nb * f + 0.5f), int(na + 0.5f));
    }
  }
}

namespace {

// Pixels outside the image are transparent in every pass below. Each pass reads a copy of the
// image and writes the image, walking rows in memory order; the columns keep one running value
// per pixel of a row. Working buffers are kept: a fresh large buffer costs a page fault per page.
struct BlurScratch {
  std::vector<quint32> copy;
  std::vector<float> acc;
  std::vector<int> sums;
  std::vector<quint8> quotient;
};
BlurScratch& blurScratch() {
  thread_local BlurScratch s;
  return s;
}

inline quint32 packClamped(const float* acc) {
  auto q = [](float v) { return quint32(std::clamp(int(v + 0.5f), 0, 255)); };
  return (q(acc[0]) << 24) | (q(acc[1]) << 16) | (q(acc[2]) << 8) | q(acc[3]);
}

inline void accumulate(float* acc, float w, quint32 px) {
  acc[0] += w * float((px >> 24) & 0xff);
  acc[1] += w * float((px >> 16) & 0xff);
  acc[2] += w * float((px >> 8) & 0xff);
  acc[3] += w * float(px & 0xff);
}

// A 1-D convolution with `kernel` (odd length) along the rows, then down the columns.
void convolvePasses(QImage& image, const std::vector<float>& kernel) {
  const int w = image.width(), h = image.height(), r = int(kernel.size() / 2);
  const size_t stride = size_t(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<quint32*>(image.bits());
  BlurScratch& s = blurScratch();
  s.copy.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) std::copy(bits + size_t(y) * stride, bits + size_t(y) * stride + w, s.copy.begin() + long(y) * w);
  for (int y = 0; y < h; ++y) {
    const quint32* src = s.copy.data() + size_t(y) * size_t(w);
    quint32* dst = bits + size_t(y) * stride;
    for (int i = 0; i < w; ++i) {
      float acc[4] = {0, 0, 0, 0};
      const int lo = std::max(0, i - r), hi = std::min(w - 1, i + r);
      for (int j = lo; j <= hi; ++j) accumulate(acc, kernel[size_t(j - i + r)], src[j]);
      dst[i] = packClamped(acc);
    }
  }
  for (int y = 0; y < h; ++y) std::copy(bits + size_t(y) * stride, bits + size_t(y) * stride + w, s.copy.begin() + long(y) * w);
  s.acc.resize(size_t(w) * 4);
  for (int i = 0; i < h; ++i) {
    std::fill(s.acc.begin(), s.acc.end(), 0.0f);
    const int lo = std::max(0, i - r), hi = std::min(h - 1, i + r);
    for (int j = lo; j <= hi; ++j) {
      const float k = kernel[size_t(j - i + r)];
      const quint32* src = s.copy.data() + size_t(j) * size_t(w);
      for (int x = 0; x < w; ++x) accumulate(&s.acc[size_t(x) * 4], k, src[x]);
    }
    quint32* dst = bits + size_t(i) * stride;
    for (int x = 0; x < w; ++x) dst[x] = packClamped(&s.acc[size_t(x) * 4]);
  }
}

inline void addPixel(int* sum, quint32 px, int sign) {
  sum[0] += sign * int((px >> 24) & 0xff);
  sum[1] += sign * int((px >> 16) & 0xff);
  sum[2] += sign * int((px >> 8) & 0xff);
  sum[3] += sign * int(px & 0xff);
}

// A running-sum box blur of radius r along the rows, then down the columns; sums divided by
// the width rounding half up, through a table of every possible sum.
void boxPasses(QImage& image, int r) {
  const int w = image.width(), h = image.height(), width = 2 * r + 1;
  const size_t stride = size_t(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<quint32*>(image.bits());
  BlurScratch& s = blurScratch();
  s.quotient.resize(size_t(255 * width + 1));
  for (int v = 0; v <= 255 * width; ++v) s.quotient[size_t(v)] = quint8((v + width / 2) / width);
  const quint8* q = s.quotient.data();
  auto pack = [q](const int* sum) {
    return (quint32(q[sum[0]]) << 24) | (quint32(q[sum[1]]) << 16) | (quint32(q[sum[2]]) << 8) | quint32(q[sum[3]]);
  };
  s.copy.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) std::copy(bits + size_t(y) * stride, bits + size_t(y) * stride + w, s.copy.begin() + long(y) * w);
  for (int y = 0; y < h; ++y) {
    const quint32* src = s.copy.data() + size_t(y) * size_t(w);
    quint32* dst = bits + size_t(y) * stride;
    int sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < std::min(r, w); ++j) addPixel(sum, src[j], 1);
    for (int i = 0; i < w; ++i) {
      if (i + r < w) addPixel(sum, src[i + r], 1);
      dst[i] = pack(sum);
      if (i - r >= 0) addPixel(sum, src[i - r], -1);
    }
  }
  for (int y = 0; y < h; ++y) std::copy(bits + size_t(y) * stride, bits + size_t(y) * stride + w, s.copy.begin() + long(y) * w);
  s.sums.assign(size_t(w) * 4, 0);
  int* sums = s.sums.data();
  auto addRow = [&](int y, int sign) {
    const quint32* src = s.copy.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) addPixel(sums + size_t(x) * 4, src[x], sign);
  };
  for (int j = 0; j < std::min(r, h); ++j) addRow(j, 1);
  for (int i = 0; i < h; ++i) {
    if (i + r < h) addRow(i + r, 1);
    quint32* dst = bits + size_t(i) * stride;
    for (int x = 0; x < w; ++x) dst[x] = pack(sums + size_t(x) * 4);
    if (i - r >= 0) addRow(i - r, -1);
  }
}

}  // namespace

void gaussianBlur(QImage& image, double sigma) {
  if (sigma <= 0.05 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (sigma <= 2.0) {
    const int r = int(std::ceil(sigma * 3.0));
    std::vector<float> k(size_t(2 * r + 1));
    float total = 0;
    for (int i = -r; i <= r; ++i) total += k[size_t(i + r)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (auto& v : k) v /= total;
    convolvePasses(image, k);
    return;
  }
  // Three box passes whose widths give the same variance as the Gaussian.
  const int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const int m = int(std::lround((12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0)));
  for (int i = 0; i < n; ++i) boxPasses(image, ((i < m ? wl : wu) - 1) / 2);
}

}  // namespace tk

#include "toolkit/painting/color_matrix.h"

#include <algorithm>
#include <functional>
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
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb px = line[x];
        const int a = qAlpha(px), r = qRed(px), g = qGreen(px), b = qBlue(px);
        auto ch = [&](int row) {
          const int v = (k[row * 3] * r + k[row * 3 + 1] * g + k[row * 3 + 2] * b + 32768) >> 16;
          return std::clamp(v, 0, a);
        };
        line[x] = qRgba(ch(0), ch(1), ch(2), a);
      }
    }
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

// One pass of a 1-D convolution with `kernel` (odd length) along rows (stride 1) or columns;
// pixels outside the image are transparent.
void convolve(const quint32* src, quint32* dst, int count, int stride, const std::vector<float>& kernel) {
  const int r = int(kernel.size() / 2);
  for (int i = 0; i < count; ++i) {
    float acc[4] = {0, 0, 0, 0};
    const int lo = std::max(0, i - r), hi = std::min(count - 1, i + r);
    for (int j = lo; j <= hi; ++j) {
      const quint32 px = src[j * stride];
      const float w = kernel[j - i + r];
      acc[0] += w * float((px >> 24) & 0xff);
      acc[1] += w * float((px >> 16) & 0xff);
      acc[2] += w * float((px >> 8) & 0xff);
      acc[3] += w * float(px & 0xff);
    }
    auto q = [](float v) { return quint32(std::clamp(int(v + 0.5f), 0, 255)); };
    dst[i * stride] = (q(acc[0]) << 24) | (q(acc[1]) << 16) | (q(acc[2]) << 8) | q(acc[3]);
  }
}

// A running-sum box blur of radius r along one line.
void boxLine(const quint32* src, quint32* dst, int count, int stride, int r) {
  const int w = 2 * r + 1;
  int sum[4] = {0, 0, 0, 0};
  auto add = [&](int j, int sign) {
    if (j < 0 || j >= count) return;
    const quint32 px = src[j * stride];
    sum[0] += sign * int((px >> 24) & 0xff);
    sum[1] += sign * int((px >> 16) & 0xff);
    sum[2] += sign * int((px >> 8) & 0xff);
    sum[3] += sign * int(px & 0xff);
  };
  for (int j = -r; j < r; ++j) add(j, 1);
  for (int i = 0; i < count; ++i) {
    add(i + r, 1);
    auto q = [w](int v) { return quint32((v + w / 2) / w); };
    dst[i * stride] = (q(sum[0]) << 24) | (q(sum[1]) << 16) | (q(sum[2]) << 8) | q(sum[3]);
    add(i - r, -1);
  }
}

void passes(QImage& image, const std::function<void(const quint32*, quint32*, int, int)>& line) {
  const int w = image.width(), h = image.height();
  const int stride = int(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<quint32*>(image.bits());
  std::vector<quint32> tmp(size_t(std::max(w, h)));
  for (int y = 0; y < h; ++y) {
    quint32* row = bits + size_t(y) * stride;
    line(row, tmp.data(), w, 1);
    std::copy(tmp.begin(), tmp.begin() + w, row);
  }
  std::vector<quint32> col(static_cast<size_t>(h));
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) col[y] = bits[size_t(y) * stride + x];
    line(col.data(), tmp.data(), h, 1);
    for (int y = 0; y < h; ++y) bits[size_t(y) * stride + x] = tmp[y];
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
    passes(image, [&](const quint32* s, quint32* d, int n, int st) { convolve(s, d, n, st, k); });
    return;
  }
  // Three box passes whose widths give the same variance as the Gaussian.
  const int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const int m = int(std::lround((12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0)));
  for (int i = 0; i < n; ++i) {
    const int r = ((i < m ? wl : wu) - 1) / 2;
    passes(image, [&](const quint32* s, quint32* d, int cnt, int st) { boxLine(s, d, cnt, st, r); });
  }
}

}  // namespace tk

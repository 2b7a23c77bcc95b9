#pragma once
#include <QImage>
#include <array>

namespace tk {

// A 4x5 colour matrix, row-major: [r' g' b' a'] = M [r g b a 1] on straight (not premultiplied)
// channels in 0..255; the fifth column is an offset in that range.
struct ColorMatrix {
  std::array<float, 20> m{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  static ColorMatrix identity() { return {}; }
  // Multiplies every channel (alpha included) by `f`... used for tint looks.
  static ColorMatrix scaleRgb(double f, double offset255 = 0);
  static ColorMatrix saturation(double s);
  static ColorMatrix opacity(double a);
  // Same effect as blending `color` over with the given mode: only srcIn-like tinting (the
  // colour replaces RGB, alpha multiplied).
  static ColorMatrix tint(QColor color);
  ColorMatrix operator*(const ColorMatrix& o) const;  // this applied after o
  bool operator==(const ColorMatrix&) const = default;
};

// Applies the matrix to a premultiplied ARGB32 image in place.
void applyColorMatrix(QImage& image, const ColorMatrix& matrix);

// Gaussian blur of a premultiplied ARGB32 image in place, sigma in pixels. Separable; exact
// kernel for small sigma, three box passes (within a few percent of Gaussian) above 2.
void gaussianBlur(QImage& image, double sigma);

}  // namespace tk

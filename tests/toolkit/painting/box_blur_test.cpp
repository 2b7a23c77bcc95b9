// The three-pass box blur of an image area: its spread against the Gaussian it stands for,
// clamped edges, the area's bounds, and premultiplied pixels staying valid.
#include "toolkit/painting/box_blur.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace tk {
namespace {

TEST(BoxBlur, PassesAddUpToTheGaussiansVariance) {
  EXPECT_EQ(boxBlurRadii(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(boxBlurRadii(0.01), (std::array<int, 3>{0, 0, 0}));
  for (const double sigma : {0.8, 1.0, 2.0, 2.7, 5.0, 12.0}) {
    SCOPED_TRACE(sigma);
    double variance = 0;
    for (int r : boxBlurRadii(sigma)) variance += ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12;
    EXPECT_NEAR(std::sqrt(variance), sigma, 0.2 * sigma + 0.3);
  }
}

TEST(BoxBlur, ALineSpreadsLikeTheGaussianAndEdgesRepeat) {
  for (const double sigma : {1.0, 2.0, 3.5, 6.0}) {
    SCOPED_TRACE(sigma);
    // A white line down the middle of a black area, inside a red frame the blur may not touch.
    QImage image(121, 9, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    const QRect area(10, 2, 101, 5);
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) image.setPixel(x, y, x == 60 ? 0xffffffff : 0xff000000);
    boxBlurArea(image, area, sigma);
    double sum = 0, moment = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
      const int v = qRed(image.pixel(x, 4));
      sum += v;
      moment += v * (x - 60.0) * (x - 60.0);
      EXPECT_EQ(qAlpha(image.pixel(x, 4)), 255) << "edges repeat the opaque area, nothing fades in";
      EXPECT_EQ(qRed(image.pixel(x, 2)), v) << "every row of a vertical line blurs alike, the edge rows too";
    }
    EXPECT_NEAR(sum, 255, 10) << "the light is kept";
    EXPECT_NEAR(std::sqrt(moment / sum), sigma, 0.15 * sigma + 0.2);
    for (const QPoint p : {QPoint(9, 4), QPoint(111, 4), QPoint(60, 1), QPoint(60, 7)})
      EXPECT_EQ(image.pixel(p), QColor(Qt::red).rgba()) << "outside the area";
  }
}

TEST(BoxBlur, PremultipliedPixelsStayValid) {
  QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(7);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int a = random.bounded(256);
      image.setPixel(x, y, qRgba(random.bounded(a + 1), random.bounded(a + 1), random.bounded(a + 1), a));
    }
  boxBlurArea(image, image.rect(), 3);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      ASSERT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p)) << x << "," << y;
    }
}

}  // namespace
}  // namespace tk

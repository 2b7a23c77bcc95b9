#include "toolkit/compositing/layer.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/color_matrix.h"
#include "toolkit/painting/picture.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace tk;

namespace {

QImage blank(int w, int h, QColor fill = Qt::transparent) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(fill);
  return img;
}

template <class F>
QImage paint(int w, int h, F&& f, QColor fill = Qt::transparent) {
  QImage img = blank(w, h, fill);
  QPainter p(&img);
  {
    PainterCanvas c(&p);
    f(c);
  }
  return img;
}

}  // namespace

TEST(Blur, MatchesTheGaussianProfileAndKeepsMass) {
  for (double sigma : {1.2, 2.0, 5.0, 9.0}) {
    const int n = 121, mid = n / 2;
    // A full-height line: the vertical pass leaves its middle rows alone, so the middle row
    // shows the horizontal kernel.
    QImage img = blank(n, n);
    for (int y = 0; y < n; ++y) img.setPixel(mid, y, qRgba(255, 255, 255, 255));
    gaussianBlur(img, sigma);
    const int row = mid;
    double mass = 0;
    for (int x = 0; x < n; ++x) mass += qAlpha(img.pixel(x, row));
    EXPECT_NEAR(mass, 255.0, 255.0 * 0.03) << "sigma " << sigma;
    // Exact kernel for small sigma; three box passes (close to Gaussian) above.
    const double peak = 255.0 / (std::sqrt(2 * M_PI) * sigma);
    for (int d : {0, 1, 2, int(sigma), int(2 * sigma)}) {
      const double expected = peak * std::exp(-d * d / (2 * sigma * sigma));
      const double got = qAlpha(img.pixel(mid + d, row));
      const double tol = sigma <= 2.0 ? 1.5 : std::max(2.0, peak * 0.1);
      EXPECT_NEAR(got, expected, tol) << "sigma " << sigma << " at " << d;
      EXPECT_EQ(qAlpha(img.pixel(mid - d, row)), int(got)) << "symmetry, sigma " << sigma;
    }
  }
}

TEST(ColorMatrix, KnownTransforms) {
  struct Case {
    const char* name;
    ColorMatrix m;
    QRgb in, out;
  };
  const Case cases[] = {
      {"identity", ColorMatrix::identity(), qRgba(10, 200, 30, 255), qRgba(10, 200, 30, 255)},
      {"desaturate", ColorMatrix::saturation(0), qRgba(255, 0, 0, 255), qRgba(54, 54, 54, 255)},
      {"scale and offset", ColorMatrix::scaleRgb(0.8, 51), qRgba(100, 200, 250, 255), qRgba(131, 211, 251, 255)},
      {"opacity", ColorMatrix::opacity(0.5), qRgba(200, 100, 0, 255), qRgba(100, 50, 0, 128)},
      {"composed", ColorMatrix::opacity(0.5) * ColorMatrix::saturation(0), qRgba(255, 0, 0, 255), qRgba(27, 27, 27, 128)},
  };
  for (const auto& c : cases) {
    QImage img = blank(1, 1);
    img.setPixel(0, 0, c.in);
    applyColorMatrix(img, c.m);
    const QRgb got = img.pixel(0, 0);
    EXPECT_NEAR(qRed(got), qRed(c.out), 1) << c.name;
    EXPECT_NEAR(qGreen(got), qGreen(c.out), 1) << c.name;
    EXPECT_NEAR(qBlue(got), qBlue(c.out), 1) << c.name;
    EXPECT_NEAR(qAlpha(got), qAlpha(c.out), 1) << c.name;
  }
}

TEST(Canvas, BlendModes) {
  struct Case {
    BlendMode mode;
    QRgb expected;  // premultiplied
  };
  // Destination: opaque red. Source: blue at alpha 128.
  const Case cases[] = {
      {BlendMode::srcOver, qRgba(127, 0, 128, 255)}, {BlendMode::src, qRgba(0, 0, 128, 128)},
      {BlendMode::plus, qRgba(255, 0, 128, 255)},    {BlendMode::dstIn, qRgba(128, 0, 0, 128)},
      {BlendMode::dstOut, qRgba(127, 0, 0, 127)},    {BlendMode::clear, qRgba(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    QImage img = paint(4, 4, [&](Canvas& canvas) {
      Paint p = Paint::ofColor(QColor(0, 0, 255, 128));
      p.blendMode = c.mode;
      canvas.drawRect(QRectF(0, 0, 4, 4), p);
    }, QColor(255, 0, 0));
    // Raw premultiplied value.
    const QRgb premul = reinterpret_cast<const QRgb*>(img.constScanLine(2))[2];
    EXPECT_NEAR(qRed(premul), qRed(c.expected), 2) << int(c.mode);
    EXPECT_NEAR(qBlue(premul), qBlue(c.expected), 2) << int(c.mode);
    EXPECT_NEAR(qAlpha(premul), qAlpha(c.expected), 2) << int(c.mode);
  }
}

TEST(Canvas, AntiAliasedClipsHaveSoftEdgesAndNothingOutside) {
  auto render = [](bool aa, bool textLike) {
    return paint(100, 100, [&](Canvas& c) {
      QPainterPath circle;
      circle.addEllipse(QRectF(10, 10, 80, 80));
      c.clipPath(circle, aa);
      if (textLike) {
        // Not a plain covering fill: forces the masked path.
        c.drawCircle(QPointF(30, 30), 30, Paint::ofColor(QColor(0, 0, 0)));
      } else {
        c.drawRect(QRectF(0, 0, 100, 100), Paint::ofColor(QColor(0, 0, 0)));
      }
    });
  };
  for (bool textLike : {false, true}) {
    const QImage soft = render(true, textLike);
    int partial = 0, outside = 0, checked = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const int a = qAlpha(soft.pixel(x, y));
        partial += a > 0 && a < 255;
        outside += a > 0 && std::hypot(x + 0.5 - 50, y + 0.5 - 50) > 41.0;
        // On the circle's edge in the filled part, alpha follows the covered area (16x16
        // samples per pixel).
        const double r = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
        const bool filled = !textLike || std::hypot(x + 0.5 - 30, y + 0.5 - 30) < 28;
        if (std::abs(r - 40) < 0.8 && filled) {
          int in = 0;
          for (int sy = 0; sy < 16; ++sy)
            for (int sx = 0; sx < 16; ++sx)
              in += std::hypot(x + (sx + 0.5) / 16 - 50, y + (sy + 0.5) / 16 - 50) <= 40;
          EXPECT_NEAR(a, in * 255 / 256, 48) << x << "," << y << " textLike " << textLike;
          ++checked;
        }
      }
    }
    EXPECT_GT(partial, 40) << textLike;
    EXPECT_EQ(outside, 0) << textLike;
    EXPECT_GT(checked, 10) << textLike;
  }
}

TEST(Canvas, BlurredShadowSpreadsBeyondTheShape) {
  QImage img = paint(120, 120, [](Canvas& c) {
    Paint p = Paint::ofColor(QColor(0, 0, 0, 255));
    p.maskBlurSigma = 6;
    c.drawRRect(RRect(QRectF(30, 30, 60, 60), BorderRadius::circular(10)), p);
  });
  const int centre = qAlpha(img.pixel(60, 60));
  const int edge = qAlpha(img.pixel(30, 60));
  const int near = qAlpha(img.pixel(24, 60));
  const int far = qAlpha(img.pixel(8, 60));
  EXPECT_GT(centre, 240);
  EXPECT_NEAR(edge, 128, 20);
  EXPECT_GT(near, 10);
  EXPECT_LT(near, edge);
  EXPECT_LT(far, 3);
}

TEST(Picture, BoundsIdentityAndPlayback) {
  RecordingCanvas rec;
  rec.save();
  rec.translate(10, 20);
  rec.drawRect(QRectF(0, 0, 30, 40), Paint::ofColor(QColor(0, 128, 0)));
  rec.restore();
  Paint blurred = Paint::ofColor(QColor(0, 0, 0));
  blurred.maskBlurSigma = 2;
  rec.drawCircle(QPointF(80, 80), 5, blurred);
  PictureRef a = rec.endRecording();
  EXPECT_EQ(a->bounds(), QRectF(10, 20, 30, 40).united(QRectF(75 - 6, 75 - 6, 22, 22)));
  RecordingCanvas rec2;
  rec2.drawRect(QRectF(0, 0, 30, 40), Paint::ofColor(QColor(0, 128, 0)));
  PictureRef b = rec2.endRecording();
  EXPECT_NE(a, b);  // equal content, different pictures
  EXPECT_EQ(a, a);
  const QImage played = a->toImage(QSize(100, 100));
  EXPECT_EQ(played.pixel(20, 30), QColor(0, 128, 0).rgba());
  EXPECT_EQ(qAlpha(played.pixel(5, 5)), 0);
}

TEST(Layers, CompositeAndCaptureABoundary) {
  auto root = std::make_shared<OffsetLayer>();
  auto clip = std::make_shared<ClipRRectLayer>();
  clip->setClipRRect(RRect(QRectF(0, 0, 50, 50), BorderRadius::circular(25)));
  auto opacity = std::make_shared<OpacityLayer>();
  opacity->setAlpha(128);
  RecordingCanvas rec;
  rec.drawRect(QRectF(0, 0, 50, 50), Paint::ofColor(QColor(255, 255, 255)));
  opacity->append(std::make_shared<PictureLayer>(rec.endRecording()));
  clip->append(opacity);
  auto shifted = std::make_shared<OffsetLayer>(QPointF(10, 10));
  shifted->append(clip);
  root->append(shifted);
  EXPECT_EQ(root->childrenBounds(), QRectF(10, 10, 50, 50));
  const QImage img = root->toImage(QRectF(0, 0, 70, 70));
  EXPECT_NEAR(qAlpha(img.pixel(35, 35)), 128, 2);  // inside, half opaque
  EXPECT_EQ(qAlpha(img.pixel(12, 12)), 0);          // cut corner
  EXPECT_EQ(qAlpha(img.pixel(5, 35)), 0);           // outside
  // At pixel ratio 2 the capture has twice the pixels.
  EXPECT_EQ(root->toImage(QRectF(0, 0, 70, 70), 2.0).size(), QSize(140, 140));
}

TEST(Layers, AKeptChildForgetsAParentThatWentAway) {
  // A repaint boundary's layer is kept across frames while the clip around it is made anew.
  auto kept = std::make_shared<OffsetLayer>();
  {
    auto clip = std::make_shared<ClipRectLayer>();
    clip->setClipRect(QRectF(0, 0, 10, 10));
    clip->append(kept);
    ASSERT_EQ(kept->parent(), clip.get());
  }
  EXPECT_EQ(kept->parent(), nullptr);
  kept->setOffset(QPointF(3, 4));  // walks its parents: none now
  auto root = std::make_shared<OffsetLayer>();
  root->append(kept);
  EXPECT_EQ(kept->parent(), root.get());
}

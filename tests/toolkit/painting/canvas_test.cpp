#include "toolkit/compositing/layer.h"
#include "toolkit/painting/blend_kernels.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/color_matrix.h"
#include "toolkit/painting/masked_fill.h"
#include "toolkit/painting/picture.h"
#include "toolkit/painting/rect_ops.h"
#include "toolkit/painting/text_painter.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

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

int differingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// One drawing made through the canvas and the same drawing made with a plain QPainter.
struct CanvasAndPainter {
  const char* name;
  std::function<void(Canvas&)> canvas;
  std::function<void(QPainter&)> painter;
};

// The drawing as an anti-aliasing painter without a pen makes it over `fill`.
QImage paintedByQt(const CanvasAndPainter& k, int w, int h, QColor fill) {
  QImage out = blank(w, h, fill);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  k.painter(p);
  return out;
}

// A laid-out text block of `text` in the default family.
std::shared_ptr<const TextBlock> textBlock(const QString& text, double size = 11, QColor color = QColor(30, 20, 120)) {
  TextStyle style;
  style.fontSize = size;
  style.color = color;
  TextPainter painter;
  painter.setText(text);
  painter.setStyle(style);
  painter.layout();
  return painter.block();
}

// `block` drawn by the raster engine's own glyph drawing at `at`, under `scale` and `clip`
// (device pixels; none when empty), over `background`.
QImage textDrawnByQt(const TextBlock& block, QSize size, QColor background, QPointF at, double scale = 1,
                     QRect clip = {}) {
  QImage out = blank(size.width(), size.height(), background);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  if (!clip.isEmpty()) p.setClipRect(clip);
  p.scale(scale, scale);
  block.draw(p, at);
  return out;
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

TEST(ColorMatrix, EveryPixelOfARowTakesItsOwnColoursResult) {
  // A saturation and brightness matrix over runs of one colour broken by others: each pixel
  // ends as the same colour alone in an image does.
  ColorMatrix optics = ColorMatrix::saturation(1.5);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) optics.m[size_t(row * 5 + col)] *= 1.1f;
  const QRgb colours[] = {qRgba(0, 0, 0, 0), qRgba(200, 40, 90, 255), qRgba(30, 60, 20, 128), qRgba(0, 0, 0, 0),
                          qRgba(30, 60, 20, 128), qRgba(250, 250, 250, 255)};
  QImage row = blank(int(std::size(colours)) * 3, 1);
  for (int i = 0; i < row.width(); ++i) row.setPixel(i, 0, colours[i / 3]);
  applyColorMatrix(row, optics);
  for (int i = 0; i < row.width(); ++i) {
    QImage alone = blank(1, 1);
    alone.setPixel(0, 0, colours[i / 3]);
    applyColorMatrix(alone, optics);
    EXPECT_EQ(row.pixel(i, 0), alone.pixel(0, 0)) << "pixel " << i;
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


// A shadow clipped to outside its card, repainted over a damaged part only: where the clip
// meets no damaged pixel nothing is drawn (no offscreen mask); elsewhere the damaged pixels are
// those of the whole repaint, and nothing outside the damage changes.
TEST(Canvas, ClipMeetingNoDamagedPixelDrawsNothingAndDamageElsewhereMatchesTheWholeRepaint) {
  const QColor background(235, 238, 244);
  const QRectF card(20.5, 20.5, 59, 59);  // half-pixel edges: the ring covers pixel 20 partly
  auto render = [&](std::optional<QRectF> damage, int* masks) {
    PainterCanvas::clearCaches();
    QImage img = blank(100, 100, background);
    QPainter p(&img);
    {
      PainterCanvas c(&p);
      if (damage) c.clipRect(*damage);
      QPainterPath ring;
      ring.addRect(QRectF(0, 0, 100, 100));
      QPainterPath hole;
      hole.addRect(card);
      c.clipPath(ring.subtracted(hole));
      Paint shadow = Paint::ofColor(QColor(0, 0, 0, 90));
      shadow.maskBlurSigma = 6;
      c.drawRRect(RRect(card.translated(0, 3), BorderRadius::circular(12)), shadow);
      *masks = c.offscreenMaskCount();
    }
    return img;
  };
  int wholeMasks = 0;
  const QImage whole = render(std::nullopt, &wholeMasks);
  ASSERT_GT(wholeMasks, 0);
  struct Case {
    const char* name;
    QRectF damage;
    bool drawn;
  };
  const Case cases[] = {
      {"well inside the card", QRectF(30, 30, 40, 40), false},
      {"every whole pixel inside the card", QRectF(21, 21, 58, 58), false},
      {"reaching the half-covered edge pixels", QRectF(20, 20, 60, 60), true},
      {"across the card's edge", QRectF(10, 40, 20, 10), true},
      {"outside the card", QRectF(82, 0, 18, 100), true},
  };
  for (const Case& k : cases) {
    int masks = 0;
    const QImage part = render(k.damage, &masks);
    EXPECT_EQ(masks > 0, k.drawn) << k.name;
    const QRect in = k.damage.toAlignedRect();
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        wrong += part.pixel(x, y) != (in.contains(x, y) ? whole.pixel(x, y) : background.rgb());
    EXPECT_EQ(wrong, 0) << k.name;
  }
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

// A fill covering a rounded clip is drawn from a cached coverage mask; it must match the
// raster engine's own anti-aliased fill of the outline, at any sub-pixel position and scale,
// over an existing background, and again when the mask comes from the cache.
TEST(Canvas, RoundedClipFillMatchesDirectAntiAliasedFill) {
  struct Case {
    QRectF rect;
    BorderRadius radii;
    QColor color;
    double scale;
  };
  const Case cases[] = {
      {QRectF(1, 1, 23.6, 16), BorderRadius::circular(5), QColor(200, 60, 90), 1.0},
      {QRectF(27.2, 3.35, 23.6, 16), BorderRadius::circular(5), QColor(20, 160, 90, 128), 1.0},
      {QRectF(2.5, 2.25, 30, 20.5), BorderRadius{{3, 6}, {0, 0}, {8, 8}, {12, 2}}, QColor(0, 0, 255), 1.0},
      {QRectF(1.3, 1.7, 15, 11), BorderRadius::circular(4), QColor(250, 200, 10, 200), 1.75},
      {QRectF(4, 4, 10, 10), BorderRadius::circular(40), QColor(90, 90, 90), 1.0},  // radii fitted
  };
  const QColor background(30, 120, 200, 180);
  for (const Case& k : cases) {
    const RRect clip(k.rect, k.radii);
    const QImage expected = [&] {
      QImage img = blank(64, 48, background);
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.scale(k.scale, k.scale);
      const QPainterPath outline = clip.scaledRadii().toPath();
      p.resetTransform();
      p.fillPath(QTransform::fromScale(k.scale, k.scale).map(outline), k.color);
      return img;
    }();
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the cached mask
      const QImage got = paint(
          64, 48,
          [&](Canvas& c) {
            c.scale(k.scale, k.scale);
            c.clipRRect(clip);
            c.drawRect(k.rect.adjusted(-2, -2, 2, 2), Paint::ofColor(k.color));
          },
          background);
      EXPECT_EQ(differingPixels(got, expected), 0) << "rect " << k.rect.x() << "," << k.rect.y() << " scale " << k.scale << " pass " << pass;
    }
  }
}

// An opaque rounded fill's straight sides repeat their ends' coverage row after row, and a row
// over the same pixels as the last takes the last one's result: over a background that
// changes every few rows, in one pixel of an end, and in its translucency, each row must
// still blend its own pixels.
TEST(Canvas, RoundedFillOverAChangingBackgroundMatchesTheRasterEngine) {
  const QColor color(200, 60, 90);
  const QColor rows[] = {QColor(30, 120, 200), QColor(240, 240, 240, 140), QColor(10, 10, 10)};
  auto background = [&] {
    QImage img = blank(64, 48);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) img.setPixelColor(x, y, rows[y % 5 == 3 ? 1 : y % 7 == 6 ? 2 : 0]);
    img.setPixelColor(12, 20, rows[2]);  // within the left end's four pixels
    img.setPixelColor(43, 21, rows[1]);  // within the right end's
    return img;
  };
  for (const QRectF rect : {QRectF(12.4, 5.3, 30.2, 30), QRectF(11, 4.5, 32.5, 36.25)}) {
    const RRect clip(rect, BorderRadius::circular(4));
    QImage expected = background();
    {
      QPainter p(&expected);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.fillPath(clip.scaledRadii().toPath(), color);
    }
    for (const BlendKernels kernels : {BlendKernels::widest, BlendKernels::sse2}) {
      setBlendKernels(kernels);
      QImage got = background();
      {
        QPainter p(&got);
        PainterCanvas c(&p);
        c.clipRRect(clip);
        c.drawRect(rect.adjusted(-2, -2, 2, 2), Paint::ofColor(color));
      }
      EXPECT_EQ(differingPixels(got, expected), 0) << "rect " << rect.x() << "," << rect.y() << " sse2 " << (kernels == BlendKernels::sse2);
    }
    setBlendKernels(BlendKernels::widest);
  }
}

// The same fill where a whole-pixel rectangle clip or the surface's edge cuts through it, and
// for shapes too narrow for a fully covered run: the rows are blended only within the cut.
TEST(Canvas, RoundedClipFillCutByARectClipOrTheEdgeMatchesTheRasterEngine) {
  struct Case {
    QRectF rect;
    double radius;
    QRect cut;  // whole pixels
  };
  const Case cases[] = {
      {QRectF(10.6, 5, 23.6, 16), 5, QRect(12, 0, 64, 48)},    // cut through the left corners
      {QRectF(10.6, 5.3, 23.6, 16), 5, QRect(0, 0, 32, 14)},   // right and bottom cut
      {QRectF(50.2, 38.4, 23.6, 16), 5, QRect(0, 0, 64, 48)},  // over the surface's edge
      {QRectF(-8.4, -3.7, 23.6, 16), 5, QRect(0, 0, 64, 48)},  // over its origin
      {QRectF(20.3, 20.6, 3.2, 2.9), 1.5, QRect(0, 0, 64, 48)},  // no fully covered pixel
      {QRectF(20.5, 10, 5, 30), 2.5, QRect(0, 0, 64, 48)},     // ends of one pixel each side
  };
  const QColor background(30, 120, 200, 180), color(200, 60, 90);
  for (const Case& k : cases) {
    const RRect clip(k.rect, BorderRadius::circular(k.radius));
    QImage expected = blank(64, 48, background);
    {
      QPainter p(&expected);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setClipRect(k.cut);
      p.fillPath(clip.scaledRadii().toPath(), color);
    }
    for (int pass = 0; pass < 2; ++pass) {
      const QImage got = paint(
          64, 48,
          [&](Canvas& c) {
            c.clipRect(QRectF(k.cut));
            c.clipRRect(clip);
            c.drawRect(k.rect.adjusted(-2, -2, 2, 2), Paint::ofColor(color));
          },
          background);
      EXPECT_EQ(differingPixels(got, expected), 0) << "rect " << k.rect.x() << "," << k.rect.y() << " pass " << pass;
    }
  }
}

// Rounded fills' masks are drawn one after another on one scratch image: each must still be the
// raster engine's own fill, after a larger mask left its ink around it and after a smaller one,
// with the widest kernels and with SSE2 alone; rows along a straight side share their blend.
TEST(Canvas, RoundedFillsMaskedOneAfterAnotherMatchTheRasterEngine) {
  struct Case {
    QRectF rect;
    double radius;
  };
  const Case cases[] = {
      {QRectF(2.3, 1.6, 90.4, 60.2), 12},   // a large mask first
      {QRectF(5.7, 4.1, 23.6, 16), 5},      // inside the ink it left
      {QRectF(40.2, 30.9, 8.5, 40.3), 4},   // taller than the one before, narrow
      {QRectF(1.5, 50.25, 95.1, 9.5), 4.75},  // wider
      {QRectF(60.1, 3.3, 30, 30), 15},      // a circle: no straight side
      {QRectF(10.4, 20.6, 70.2, 36.8), 2.5},  // long straight sides
  };
  const QColor background(30, 120, 200, 180), color(200, 60, 90);
  const BlendKernels kernels[] = {BlendKernels::widest, BlendKernels::sse2};
  for (const BlendKernels kernel : kernels) {
    setBlendKernels(kernel);
    PainterCanvas::clearCaches();
    for (const Case& k : cases) {
      const RRect clip(k.rect, BorderRadius::circular(k.radius));
      QImage expected = blank(100, 80, background);
      {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(clip.scaledRadii().toPath(), color);
      }
      const QImage got = paint(
          100, 80,
          [&](Canvas& c) {
            c.clipRRect(clip);
            c.drawRect(k.rect.adjusted(-2, -2, 2, 2), Paint::ofColor(color));
          },
          background);
      EXPECT_EQ(differingPixels(got, expected), 0) << "rect " << k.rect.x() << "," << k.rect.y() << " kernels " << int(kernel);
    }
  }
  setBlendKernels(BlendKernels::widest);
}

// fillArea sets exactly the pixels of its area, and blendColorArea blends a translucent colour
// onto exactly those (colour + pixel * (255 - alpha), rounded as scaleBy does), of any width,
// with either kernels, over a backdrop of mixed pixels.
TEST(BlendKernels, FillAndBlendAreasTouchExactlyTheirPixels) {
  QImage backdrop(90, 8, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < backdrop.height(); ++y)
    for (int x = 0; x < backdrop.width(); ++x)
      backdrop.setPixel(x, y, qPremultiply(qRgba((x * 37) % 256, (y * 71) % 256, (x * y * 13) % 256, (x * 29 + y) % 256)));
  const QRgb opaque = qRgba(10, 200, 30, 255);
  const QRgb translucent = qPremultiply(qRgba(240, 236, 240, 137));
  for (const BlendKernels kernel : {BlendKernels::widest, BlendKernels::sse2}) {
    setBlendKernels(kernel);
    for (int w = 0; w <= 75; ++w) {
      const QRect area(3, 2, w, 4);
      QImage filled = backdrop.copy(), blended = backdrop.copy();
      QImage expectFilled = backdrop.copy(), expectBlended = backdrop.copy();
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
          expectFilled.setPixel(x, y, opaque);
          expectBlended.setPixel(x, y, translucent + scaleBy(backdrop.pixel(x, y), 255 - qAlpha(translucent)));
        }
      fillArea(filled.bits(), filled.bytesPerLine(), area, opaque);
      blendColorArea(blended.bits(), blended.bytesPerLine(), area, translucent);
      EXPECT_EQ(differingPixels(filled, expectFilled), 0) << "fill, width " << w << " kernels " << int(kernel);
      EXPECT_EQ(differingPixels(blended, expectBlended), 0) << "blend, width " << w << " kernels " << int(kernel);
    }
  }
  setBlendKernels(BlendKernels::widest);
}

// A fill covering an inner rounded clip stays inside an outer clip that the inner one
// crosses, even where the drawing is clear of the outer clip's corners: a fill covering the
// inner clip, and one inside it that is masked by the inner clip's corners.
TEST(Canvas, FillOfAnInnerRoundedClipStaysInsideTheOuterClip) {
  for (const QRectF fill : {QRectF(8, 3, 34, 34), QRectF(11, 6, 28, 28)}) {
    const QImage img = paint(64, 48, [&](Canvas& c) {
      c.clipRRect(RRect(QRectF(0, 0, 60, 20), BorderRadius::circular(2)));
      c.clipRRect(RRect(QRectF(10, 5, 30, 30), BorderRadius::circular(6)));
      c.drawRect(fill, Paint::ofColor(Qt::red));
    });
    EXPECT_EQ(qAlpha(img.pixel(20, 12)), 255) << fill.x();  // inside both
    EXPECT_EQ(qAlpha(img.pixel(20, 28)), 0) << fill.x();    // inside the inner clip only
    EXPECT_EQ(qAlpha(img.pixel(20, 21)), 0) << fill.x();
  }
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

// Text drawn again at the same sub-pixel spot comes from its cached coverage; it must match
// the raster engine's own glyph drawing, and text at another spot must not reuse it.
TEST(Canvas, RepeatedTextMatchesDirectGlyphDrawing) {
  PainterCanvas::clearCaches();
  const auto block = textBlock(QStringLiteral("Quick 0123 fox"));
  const QColor background(200, 220, 90, 200);
  struct Case {
    QPointF at;
    double scale;
  };
  const Case cases[] = {{{3, 4}, 1.0}, {{7.6, 2.25}, 1.0}, {{2.3, 1.7}, 1.5}};
  for (const Case& k : cases) {
    const QImage expected = textDrawnByQt(*block, QSize(140, 40), background, k.at, k.scale);
    for (int pass = 0; pass < 3; ++pass) {  // seen, then drawn from the mask
      const QImage got = paint(
          140, 40,
          [&](Canvas& c) {
            c.scale(k.scale, k.scale);
            c.drawText(block, k.at);
          },
          background);
      EXPECT_EQ(differingPixels(got, expected), 0) << "at " << k.at.x() << "," << k.at.y() << " scale " << k.scale << " pass " << pass;
    }
  }
}

// Text drawn once comes from the coverage of single glyphs, kept across texts. Glyph after
// glyph it must give the raster engine's own pixels: at whole pixels, on the lines of its
// 1/64 and 1/128 px grid and between them, through kerned, overlapping and fallback-font
// glyphs, under scales and a clip that cuts glyphs, and for a text whose glyphs an earlier one
// left at nearly the same spot.
TEST(Canvas, TextDrawnOnceMatchesDirectGlyphDrawing) {
  struct Case {
    const char* text;
    QPointF at;
    double scale;
    QRect clip;  // device pixels; none when empty
    int passes = 2;  // the first draw, then the text drawn again from its own mask
  };
  const Case cases[] = {
      {"AVA To fi", {3, 4}, 1.0, {}},
      {"AVA To fi", {3 + 1.0 / 64, 4 + 1.0 / 128}, 1.0, {}},
      {"AVA To fi", {3.5 - 1e-12, 4.25}, 1.0, {}},
      {"0123456789", {2.3, 1.7}, 1.0, {}},
      {"9876543210", {2.3 + 1e-13, 1.7}, 1.0, {}},  // the glyphs the last one kept
      {"0123456789", {2.3 + 0.004, 1.7 + 0.003}, 1.0, {}},  // most of them again, within their 1/128 px steps
      {"0123456789", {295.0 / 128, 218.0 / 128}, 1.0, {}},  // at the start of the next steps
      {"\u0192jord \u0167ff", {5.9, 3.1}, 1.25, {}},
      {"\u03a9\u03bc\u03ad\u03b3\u03b1 \u0416\u0436 \u6f22\u5b57", {1.1, 2.6}, 1.0, {}},
      {"Quick 0123 fox", {4.6, 2.4}, 2.0, {}},
      {"clipped glyphs", {3.3, 6.2}, 1.0, QRect(10, 8, 37, 9)},
      // Glyphs left of the surface's origin are drawn by the raster engine itself; drawn
      // again, such text comes from a mask the raster engine draws whole (its overlapping
      // glyph edges may round apart by a step), which this test leaves aside.
      {"left of the edge", {-3.4, 4}, 1.0, {}, 1},
  };
  const QColor background(200, 220, 90, 200);
  PainterCanvas::clearCaches();  // once: later cases draw glyphs the earlier ones kept
  for (const Case& k : cases) {
    const auto block = textBlock(QString::fromUtf8(k.text));
    const QImage expected = textDrawnByQt(*block, QSize(180, 40), background, k.at, k.scale, k.clip);
    for (int pass = 0; pass < k.passes; ++pass) {
      const QImage got = paint(
          180, 40,
          [&](Canvas& c) {
            if (!k.clip.isEmpty()) c.clipRect(QRectF(k.clip));
            c.scale(k.scale, k.scale);
            c.drawText(block, k.at);
          },
          background);
      EXPECT_EQ(differingPixels(got, expected), 0) << k.text << " at " << k.at.x() << "," << k.at.y() << " pass " << pass;
    }
  }
}

// The glyph coverages kept are bounded: once a text's new glyphs would pass the bound, all are
// dropped and that text is left to the raster engine. Glyphs at more spots than the bound holds,
// the bound crossed within a text, still give the raster engine's pixels, text after text.
TEST(Canvas, TextPastTheKeptGlyphCoveragesMatchesDirectGlyphDrawing) {
  const auto block = textBlock(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
  const QColor background(200, 220, 90, 200);
  PainterCanvas::clearCaches();
  // Each spot a step of 1/128 px past the last: every glyph gets a coverage of its own there,
  // 62 glyphs at 80 spots.
  for (int i = 0; i < 80; ++i) {
    const QPointF at(1 + i / 128.0 + 1e-4, 3.3);
    const QImage expected = textDrawnByQt(*block, QSize(440, 30), background, at);
    const QImage got = paint(440, 30, [&](Canvas& c) { c.drawText(block, at); }, background);
    EXPECT_EQ(differingPixels(got, expected), 0) << "spot " << i;
  }
}

// The widest blending kernels give the pixels of the SSE2 ones to the byte: text of glyphs
// from a few to tens of pixels wide, drawn once and again from its mask, in several colours,
// and rounded fills at fractional spots, some cut by a clip or the surface's edge, all over a
// background whose every pixel differs from its neighbours.
TEST(Canvas, WidestBlendKernelsGiveTheSse2Pixels) {
  if (!widerBlendKernelsAvailable()) GTEST_SKIP() << "no blending kernels wider than SSE2 on this CPU";
  struct Text {
    const char* text;
    double size;
    QColor color;
  };
  const Text texts[] = {{"0123456789 Quick fox", 8, QColor(20, 20, 30)},
                        {"il1 .,:; 08 -=", 6.5, QColor(140, 60, 200)},
                        {"AVA To fi Wjg", 11, QColor(230, 40, 90)},
                        {"MW m@ %&", 17.5, QColor(0, 120, 255)},
                        {"Wide WM", 31, QColor(255, 255, 255)},
                        {"MQ", 52, QColor(90, 200, 30)}};
  std::vector<std::shared_ptr<const TextBlock>> blocks;
  std::vector<double> heights;
  for (const Text& t : texts) {
    TextStyle style;
    style.fontSize = t.size;
    style.color = t.color;
    TextPainter painter;
    painter.setText(QString::fromUtf8(t.text));
    painter.setStyle(style);
    painter.layout();
    blocks.push_back(painter.block());
    heights.push_back(painter.height());
  }
  auto draw = [&](Canvas& c) {
    for (int pass = 0; pass < 3; ++pass) {  // drawn once, seen again, then from its mask
      double y = 1.3;
      for (size_t i = 0; i < blocks.size(); ++i) {
        c.drawText(blocks[i], QPointF(2.6 + 97 * pass, y));
        y += heights[i] * 0.8;
      }
    }
    const double radii[] = {5, 2.5, 11};
    for (int i = 0; i < 24; ++i) {
      const QRectF r(-6.3 + 25.6 * (i % 12), 150.4 + 19.3 * (i / 12) + (i % 3) * 0.35, 23.6 + (i % 4) * 3.1, 16 + (i % 5));
      c.save();
      if (i % 7 == 3) c.clipRect(r.adjusted(3, 2, -4, -1).toAlignedRect());
      c.clipRRect(RRect(r, BorderRadius::circular(radii[i % 3])));
      c.drawRect(r.adjusted(-2, -2, 2, 2), Paint::ofColor(QColor::fromHsv(i * 37 % 360, 160, 220, i % 5 ? 255 : 140)));
      c.restore();
    }
  };
  QImage out[2];
  for (int k = 0; k < 2; ++k) {
    setBlendKernels(k == 0 ? BlendKernels::widest : BlendKernels::sse2);
    PainterCanvas::clearCaches();
    QImage img = blank(300, 190);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        img.setPixel(x, y, qPremultiply(qRgba(x * 7 % 256, y * 13 % 256, (x + y) * 5 % 256, 120 + (x * y) % 136)));
    {
      QPainter p(&img);
      PainterCanvas c(&p);
      draw(c);
    }
    out[k] = img;
  }
  setBlendKernels(BlendKernels::widest);
  EXPECT_EQ(differingPixels(out[0], out[1]), 0);
  EXPECT_GT(differingPixels(out[0], blank(300, 190)), 300 * 190 / 2);  // the drawing happened
}

// Paths drawn again are blended from the coverage kept for them at their spot within the
// pixel: every pass gives the raster engine's own pixels, also moved by whole pixels, past the
// surface's top-left edge, under a clip, in another colour, and once the path itself changes.
TEST(Canvas, PathsDrawnAgainMatchTheRasterEngine) {
  auto curve = [](double lift) {
    QPainterPath p;
    p.moveTo(-8, 30);
    p.cubicTo(4, 30 - lift, 10, 4, 22, 12);
    p.cubicTo(30, 18, 38, 26, 52, 6 + lift);
    return p;
  };
  auto area = [](QPainterPath p) {
    p.lineTo(52, 36);
    p.lineTo(-8, 36);
    p.closeSubpath();
    return p;
  };
  auto zigzag = [](int moved) {  // 61 elements; `moved` lifts one of them
    QPainterPath p;
    p.moveTo(2, 40);
    for (int i = 1; i <= 60; ++i) p.lineTo(2 + i * 1.5, (i % 2 ? 30 : 38) - (i == moved ? 9 : 0));
    return p;
  };
  QPainterPath star;  // crosses itself: the odd-even rule leaves its middle empty
  star.moveTo(20, 2);
  star.lineTo(32, 34);
  star.lineTo(2, 14);
  star.lineTo(38, 14);
  star.lineTo(8, 34);
  star.closeSubpath();
  struct Case {
    const char* name;
    QPainterPath path = {};  // none for an oval
    bool stroke = false;
    QColor color;
    QPointF at;
    double scale = 1.0;
    QRect clip = {};  // device pixels; none when empty
    double width = 2;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    QRectF oval = {};  // drawn instead of the path when not empty
  };
  const QColor line(0x2E, 0x7D, 0x6B), wash(0x2E, 0x7D, 0x6B, 36);
  const Case cases[] = {
      {"area", area(curve(10)), false, wash, {9.3, 4.7}},
      {"line", curve(10), true, line, {9.3, 4.7}},
      {"line moved by whole pixels", curve(10), true, line, {9.3 + 31, 4.7 + 7}},
      {"line in another colour", curve(10), true, QColor(200, 30, 60, 180), {9.3, 4.7}},
      {"line changed", curve(11), true, line, {9.3, 4.7}},
      {"area past the top-left edge", area(curve(10)), false, wash, {-6.6, -3.2}},
      {"line past the top-left edge", curve(10), true, line, {-6.6, -3.2}},
      {"line scaled", curve(10), true, line, {4.1, 2.35}, 1.5},
      {"area clipped", area(curve(10)), false, QColor(90, 20, 160), {9.3, 4.7}, 1.0, QRect(20, 10, 23, 17)},
      {"star", star, false, QColor(250, 200, 10, 200), {12.45, 3.9}},
      {"zigzag", zigzag(0), true, line, {0.6, 0.6}},
      {"zigzag changed in its middle", zigzag(28), true, line, {0.6, 0.6}},
      // Mitred corners reach furthest from the path; translucent strokes, thin ones (which the
      // raster engine draws with its own stroker) included; ovals stroked and filled.
      {.name = "zigzag mitred", .path = zigzag(0), .stroke = true, .color = line, .at = {0.6, 0.6}, .join = Qt::MiterJoin},
      {.name = "star mitred", .path = star, .stroke = true, .color = line, .at = {12.45, 3.9}, .width = 3, .join = Qt::MiterJoin},
      {.name = "translucent line", .path = curve(10), .stroke = true, .color = wash, .at = {9.3, 4.7}},
      {.name = "translucent hairline", .path = zigzag(0), .stroke = true, .color = wash, .at = {0.6, 0.6}, .width = 1},
      {.name = "thin translucent line scaled", .path = curve(10), .stroke = true, .color = wash, .at = {4.1, 2.35}, .scale = 1.5, .width = 0.6},
      {.name = "translucent ring", .stroke = true, .color = QColor(0x2E, 0x7D, 0x6B, 51), .at = {20.3, 10.6}, .width = 1.6,
       .oval = {0, 0, 10.1, 10.1}},
      {.name = "disc", .color = QColor(200, 30, 60, 180), .at = {40.7, 20.2}, .oval = {0, 0, 17, 13.5}},
      {.name = "ring clipped", .stroke = true, .color = line, .at = {20.3, 10.6}, .clip = QRect(22, 12, 6, 20), .width = 1.6,
       .oval = {0, 0, 10.1, 10.1}},
  };
  const QColor background(200, 220, 90, 200);
  PainterCanvas::clearCaches();  // once: later cases draw paths the earlier ones kept
  for (const Case& k : cases) {
    const QTransform t = QTransform::fromTranslate(k.at.x(), k.at.y()) * QTransform::fromScale(k.scale, k.scale);
    Paint ink = Paint::ofColor(k.color);
    if (k.stroke) {
      ink.style = PaintingStyle::stroke;
      ink.strokeWidth = k.width;
      ink.strokeCap = Qt::RoundCap;
      ink.strokeJoin = k.join;
    }
    QImage expected = blank(100, 60, background);
    {
      QPainter p(&expected);
      p.setRenderHint(QPainter::Antialiasing, true);
      if (!k.clip.isEmpty()) p.setClipRect(k.clip);
      p.setWorldTransform(t);
      if (k.stroke) {
        p.setPen(QPen(k.color, k.width, Qt::SolidLine, Qt::RoundCap, k.join));
        p.setBrush(Qt::NoBrush);
      } else {
        p.setPen(Qt::NoPen);
        p.setBrush(k.color);
      }
      if (k.oval.isEmpty()) p.drawPath(k.path);
      else p.drawEllipse(k.oval);
    }
    // The first pass draws directly, the second keeps the coverage, the third reuses it.
    for (int pass = 0; pass < 3; ++pass) {
      const QImage got = paint(
          100, 60,
          [&](Canvas& c) {
            if (!k.clip.isEmpty()) c.clipRect(QRectF(k.clip));
            c.concat(t);
            if (k.oval.isEmpty()) c.drawPath(k.path, ink);
            else c.drawOval(k.oval, ink);
          },
          background);
      EXPECT_EQ(differingPixels(got, expected), 0) << k.name << " pass " << pass;
    }
  }
}

// A large opaque gradient drawn again is copied from the pixels kept from an earlier frame,
// filled once without a clip: under any clip the copy holds the pixels of the unclipped fill
// (the raster engine's own clipped fill differs from that by a step of rounding at a few
// pixels, as it steps the gradient from where each clipped span starts), and nothing outside
// the clip changes.
TEST(Canvas, RepeatedLargeGradientMatchesTheUnclippedFill) {
  PainterCanvas::clearCaches();
  const auto shader = Shader::linear(QPointF(0, 0), QPointF(400, 300),
                                     {QColor(28, 40, 84), QColor(48, 82, 152), QColor(88, 170, 210)});
  Paint fill;
  fill.shader = shader;
  const QRectF rect(0, 0, 400, 300);
  QImage unclipped = blank(420, 320);
  {
    QPainter p(&unclipped);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(shader->brush());
    p.drawRect(rect);
  }
  struct Case {
    QRect clip;
    QColor under;
  };
  const Case cases[] = {{QRect(0, 0, 400, 300), Qt::transparent},
                        {QRect(37, 21, 150, 230), QColor(255, 0, 0)},
                        {QRect(390, 290, 30, 30), QColor(0, 0, 255, 128)}};
  for (const Case& k : cases) {
    QImage expected = blank(420, 320, k.under);
    {
      QPainter p(&expected);
      const QRect inside = k.clip.intersected(rect.toRect());
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(inside.topLeft(), unclipped, inside);
    }
    for (int pass = 0; pass < 3; ++pass) {  // seen and drawn, kept, copied
      const QImage got = paint(
          420, 320,
          [&](Canvas& c) {
            c.clipRect(QRectF(k.clip));
            c.drawRect(rect, fill);
          },
          k.under);
      int off = 0, far = 0;
      for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
          const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
          if (a == b) continue;
          ++off;
          if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 3) ++far;
        }
      EXPECT_EQ(far, 0) << "clip " << k.clip.x() << "," << k.clip.y() << " pass " << pass;
      if (pass > 0) {
        EXPECT_EQ(off, 0) << "clip " << k.clip.x() << "," << k.clip.y() << " pass " << pass;
      }
    }
  }
  // A gradient with a translucent stop blends with what lies beneath: never copied.
  Paint translucent;
  translucent.shader = Shader::linear(QPointF(0, 0), QPointF(400, 0), {QColor(255, 0, 0, 100), QColor(0, 0, 255)});
  QImage expected = blank(420, 320, QColor(0, 255, 0));
  {
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(translucent.shader->brush());
    p.drawRect(rect);
  }
  for (int pass = 0; pass < 3; ++pass)
    EXPECT_EQ(differingPixels(paint(420, 320, [&](Canvas& c) { c.drawRect(rect, translucent); }, QColor(0, 255, 0)), expected), 0);
}

// An image seen in perspective is resampled by the canvas: close to the raster engine's own
// projective drawing, nothing outside the projected image, and the same pixels whatever the
// clip (a frame redrawn in parts equals one drawn whole).
TEST(Canvas, ImageInPerspectiveMatchesTheRasterEngineAndAnyClip) {
  QImage image = blank(120, 90);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRect(1, 1, 118, 88), QColor(250, 250, 250));
    p.setBrush(QColor(200, 40, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(20, 15, 60, 50));
    p.fillRect(QRect(1, 1, 118, 20), QColor(40, 120, 220, 160));
  }
  const double angle = 0.5;
  const QTransform tilt = QTransform::fromTranslate(-60, -45) *
                          QTransform(std::cos(angle), 0, -std::sin(angle) / 300, 0, 1, 0, 0, 0, 1) *
                          QTransform::fromTranslate(100, 70);
  const QColor under(20, 30, 60);
  QImage reference = blank(200, 140, under);
  {
    QPainter p(&reference);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setTransform(tilt);
    p.drawImage(QPointF(0, 0), image);
  }
  auto draw = [&](const QRect& clip) {
    return paint(
        200, 140,
        [&](Canvas& c) {
          c.clipRect(QRectF(clip));
          c.concat(tilt);
          c.drawImage(image, QPointF(0, 0));
        },
        under);
  };
  const QImage whole = draw(QRect(0, 0, 200, 140));
  int far = 0;
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x) {
      const QRgb a = whole.pixel(x, y), b = reference.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      // Edges differ by up to a pixel's worth of coverage; inside, by rounding only.
      if (d > 8) ++far;
    }
  EXPECT_LT(far, 2 * (whole.width() + whole.height())) << "more than the projected outline differs";
  const QRectF projected = tilt.mapRect(QRectF(image.rect()));
  EXPECT_EQ(whole.pixel(QPoint(int(projected.left()) - 2, 70)), under.rgba());
  EXPECT_EQ(whole.pixel(QPoint(int(projected.right()) + 2, 70)), under.rgba());
  for (const QRect& clip : {QRect(37, 11, 53, 90), QRect(101, 0, 99, 140), QRect(0, 69, 200, 3)}) {
    const QImage part = draw(clip);
    EXPECT_EQ(differingPixels(part.copy(clip), whole.copy(clip)), 0) << "clip at " << clip.x() << "," << clip.y();
    QImage outside = part;
    QPainter(&outside).fillRect(clip, under);
    EXPECT_EQ(differingPixels(outside, blank(200, 140, under)), 0) << "drawn outside the clip";
  }
}

// A soft shadow (black of alpha alone) seen in perspective: the canvas takes the nearest tap
// there instead of blending four, which stays within the shadow's few levels a pixel of the
// raster engine's bilinear drawing over a light and a dark backdrop, and whatever the clip.
TEST(Canvas, SoftShadowInPerspectiveStaysCloseToTheRasterEngine) {
  QImage shadow = blank(160, 120);
  {
    QPainter p(&shadow);
    QRadialGradient g(QPointF(80, 60), 40);
    g.setColorAt(0, QColor(0, 0, 0, 160));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(shadow.rect(), g);
  }
  const QTransform tilt = QTransform::fromTranslate(-80, -60) * QTransform(std::cos(0.4), 0, -std::sin(0.4) / 400, 0, 1, 0, 0, 0, 1) *
                          QTransform::fromTranslate(110, 80);
  for (const QColor under : {QColor(240, 240, 250), QColor(20, 30, 60)}) {
    QImage reference = blank(220, 160, under);
    {
      QPainter p(&reference);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.setTransform(tilt);
      p.drawImage(QPointF(0, 0), shadow);
    }
    auto draw = [&](const QRect& clip) {
      return paint(
          220, 160,
          [&](Canvas& c) {
            c.clipRect(QRectF(clip));
            c.concat(tilt);
            c.drawImage(shadow, QPointF(0, 0));
          },
          under);
    };
    const QImage drawn = draw(QRect(0, 0, 220, 160));
    for (const QRect& clip : {QRect(57, 23, 41, 70), QRect(0, 79, 220, 2)})
      EXPECT_EQ(differingPixels(draw(clip).copy(clip), drawn.copy(clip)), 0) << "clip at " << clip.x() << "," << clip.y();
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb a = drawn.pixel(x, y), b = reference.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, 5) << "over " << qPrintable(under.name());
  }
}

// The canvas saves the painter only for frames it restores: the painter it was given ends
// with none of its states left saved, whatever was clipped and transformed.
TEST(Canvas, LeavesNoSavedPainterStatesBehind) {
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    warnings << m;
  });
  QImage img = blank(40, 40);
  {
    QPainter p(&img);
    {
      PainterCanvas c(&p);
      c.clipRect(QRectF(0, 0, 30, 30));  // on the base frame
      c.save();
      c.translate(2, 2);
      c.clipRect(QRectF(1, 1, 20, 20));
      c.clipPath(QPainterPath(QPointF(0, 0)), false);
      c.drawRect(QRectF(0, 0, 10, 10), Paint::ofColor(Qt::red));
      c.save();  // left open: the canvas closes it
      c.translate(1, 1);
    }
    p.end();
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("; ")).toStdString();
}

namespace {

// A card as a repaint boundary leaves it: an offset layer holding one picture.
PictureRef cardPicture(QColor stripe) {
  RecordingCanvas rec;
  rec.drawRRect(RRect(QRectF(0, 0, 120, 90), BorderRadius::circular(12)), Paint::ofColor(QColor(250, 120, 90)));
  rec.drawRect(QRectF(10, 30, 100, 20), Paint::ofColor(stripe));
  return rec.endRecording();
}

LayerRef cardLayer(QColor stripe) {
  auto card = std::make_shared<OffsetLayer>(QPointF(40, 20));
  card->append(std::make_shared<PictureLayer>(cardPicture(stripe)));
  return card;
}

QTransform tilt(double radians) {
  // About the vertical axis through x = 100, seen from 500 px away.
  const double c = std::cos(radians), s = std::sin(radians);
  return QTransform::fromTranslate(-100, 0) * QTransform(c, 0, -s / 500, 0, 1, 0, 0, 0, 1) *
         QTransform::fromTranslate(100, 0);
}

// A fresh copy of the children drawn straight through the transform, as without a snapshot.
QImage drawnDirectly(LayerRef child, const QTransform& t) {
  auto plain = std::make_shared<OffsetLayer>();
  plain->append(std::move(child));
  QImage img = blank(200, 130);
  QPainter p(&img);
  {
    // As the compositor sets a frame up: the damage as bounds and clip.
    PainterCanvas c(&p, QRectF(img.rect()));
    c.clipRect(QRectF(img.rect()));
    c.concat(t);
    plain->composite(c);
  }
  return img;
}

// Largest channel difference and the share of pixels differing by more than `tolerance`.
std::pair<int, double> compare(const QImage& a, const QImage& b, int tolerance) {
  int worst = 0, over = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      worst = std::max(worst, d);
      over += d > tolerance;
    }
  return {worst, double(over) / (a.width() * a.height())};
}

}  // namespace

// A tilted card is rendered once into a snapshot and each frame draws that image through the
// transform: a new angle, or the parent re-adding the same child (as its repaint does), reuses
// it; new content in the child renders it again. The result matches drawing the children
// through the transform, bar resampling at the edges.
TEST(Layers, TiltedContentIsRenderedOnceAndRedrawnThroughItsTransform) {
  auto tilted = std::make_shared<TransformLayer>(tilt(0.4));
  LayerRef card = cardLayer(QColor(20, 40, 200));
  tilted->append(card);
  auto root = std::make_shared<OffsetLayer>();
  root->append(tilted);
  const QSize px(200, 130);

  auto expectClose = [&](const QImage& got, const QImage& want, const char* what) {
    const auto [worst, share] = compare(got, want, 24);
    EXPECT_LT(share, 0.01) << what << ": worst channel difference " << worst;
  };
  expectClose(Compositor::toImage(*root, px), drawnDirectly(cardLayer(QColor(20, 40, 200)), tilt(0.4)), "first frame");
  EXPECT_EQ(tilted->snapshotRenders(), 1);

  for (double angle : {-0.5, 0.1, 0.55}) {
    tilted->setTransform(tilt(angle));
    tilted->removeAllChildren();
    tilted->append(card);
    expectClose(Compositor::toImage(*root, px), drawnDirectly(cardLayer(QColor(20, 40, 200)), tilt(angle)), "moved");
  }
  EXPECT_EQ(tilted->snapshotRenders(), 1) << "only the transform changed";

  // New content deep inside the child: the stripe turns green.
  auto* picture = static_cast<PictureLayer*>(static_cast<OffsetLayer*>(card.get())->children().front().get());
  picture->setPicture(cardPicture(QColor(20, 200, 40)));
  const QImage changed = Compositor::toImage(*root, px);
  EXPECT_EQ(tilted->snapshotRenders(), 2);
  expectClose(changed, drawnDirectly(cardLayer(QColor(20, 200, 40)), tilt(0.55)), "changed content");

  // At device pixel ratio 2 the snapshot is made again at that scale, and stays sharp.
  auto scaled = std::make_shared<TransformLayer>(QTransform::fromScale(2, 2));
  root->removeAllChildren();
  scaled->append(tilted);
  root->append(scaled);
  Compositor::toImage(*root, px * 2);
  EXPECT_EQ(tilted->snapshotRenders(), 3);
}

// Axis-aligned transforms draw their children directly (exactly), and so do children that read
// the backdrop beneath them or record where they are drawn.
TEST(Layers, SnapshotsOnlyWhatCanBeRedrawnElsewhere) {
  struct Case {
    const char* name;
    QTransform transform;
    std::function<LayerRef()> child;
  };
  const Case cases[] = {
      {"translate and scale", QTransform::fromScale(1.5, 1.2) * QTransform::fromTranslate(5, 3),
       [] { return cardLayer(Qt::blue); }},
      {"backdrop inside", tilt(0.3),
       [] {
         auto card = std::make_shared<OffsetLayer>();
         card->append(cardLayer(Qt::blue));
         auto frost = std::make_shared<BackdropFilterLayer>();
         frost->setFilter(3);
         card->append(frost);
         return card;
       }},
      {"leader inside", tilt(0.3),
       [] {
         auto leader = std::make_shared<LeaderLayer>(std::make_shared<LayerLink>());
         leader->append(cardLayer(Qt::blue));
         return leader;
       }},
  };
  for (const Case& c : cases) {
    auto t = std::make_shared<TransformLayer>(c.transform);
    t->append(c.child());
    auto root = std::make_shared<OffsetLayer>();
    root->append(t);
    const QImage got = Compositor::toImage(*root, QSize(200, 130));
    EXPECT_EQ(t->snapshotRenders(), 0) << c.name;
    EXPECT_EQ(differingPixels(got, drawnDirectly(c.child(), c.transform)), 0) << c.name;
  }
}

TEST(Canvas, ImagesAtWholePixelsBlendAsTheRasterEngineDoes) {
  // Translucent pixels of every alpha over a mixed backdrop, drawn the way the raster engine
  // does with smoothing on (its threaded path) and the way the canvas now draws them.
  QImage src(150, 130, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const int a = (x * 7 + y * 13) % 256;
      src.setPixel(x, y, qPremultiply(qRgba((x * 5) % 256, (y * 3) % 256, (x + y) % 256, a)));
    }
  QImage backdrop(200, 180, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < backdrop.height(); ++y)
    for (int x = 0; x < backdrop.width(); ++x)
      backdrop.setPixel(x, y, qPremultiply(qRgba((x * 11) % 256, (y * 17) % 256, 90, (x * y) % 2 ? 255 : (x + y) % 256)));
  for (double opacity : {1.0, 0.5})
    for (const QRect clip : {QRect(), QRect(20, 15, 120, 111)}) {
      QImage expected = backdrop, actual = backdrop;
      {
        QPainter p(&expected);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (!clip.isNull()) p.setClipRect(clip);
        p.setOpacity(opacity);
        p.translate(5, 3);
        p.drawImage(QPointF(12, 17), src);
      }
      {
        QPainter p(&actual);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (!clip.isNull()) p.setClipRect(clip);
        p.setOpacity(opacity);
        p.translate(5, 3);
        drawImageUnscaled(p, QPointF(12, 17), src);
        EXPECT_TRUE(p.testRenderHint(QPainter::SmoothPixmapTransform));
      }
      EXPECT_EQ(actual, expected) << "opacity " << opacity << " clipped " << !clip.isNull();
    }
}

// A fill masked by a rounded clip and drawn again unchanged (a still card under a moving one)
// is composited from the pixels kept from before; any change to the shape, paint, transform or
// clip draws afresh.
TEST(Canvas, MaskedFillsDrawnAgainEqualFreshOnes) {
  struct Scene {
    QPointF offset{3, 2};
    QRectF clip{10, 10, 220, 260};
    double radius = 20;
    QRectF rect{10, 10, 220, 110};
    bool oval = false;
    QColor color = QColor(20, 160, 90, 150);
    bool gradient = true;
    QPointF gradientEnd{230, 120};
  };
  const QColor background(40, 60, 120);
  // `damage`: repaint only that part, as a view does.
  auto render = [&](const Scene& s, int* kept = nullptr, QRectF damage = {}) {
    QImage img = blank(250, 290, background);
    const qint64 reusedBefore = maskedFillStats().reused;
    QPainter p(&img);
    PainterCanvas c(&p, damage);
    if (!damage.isEmpty()) c.clipRect(damage);
    c.translate(s.offset.x(), s.offset.y());
    c.clipRRect(RRect(s.clip, BorderRadius::circular(s.radius)));
    Paint paint = Paint::ofColor(s.color);
    if (s.gradient)
      paint.shader = Shader::linear(s.rect.topLeft(), s.gradientEnd, {QColor(255, 140, 90), QColor(255, 80, 140, 200)});
    if (s.oval) c.drawOval(s.rect, paint);
    else c.drawRect(s.rect, paint);
    if (kept) *kept = int(maskedFillStats().reused - reusedBefore);
    return img;
  };
  auto fresh = [&](const Scene& s, QRectF damage = {}) {
    PainterCanvas::clearCaches();
    return render(s, nullptr, damage);
  };
  Scene solid;
  solid.gradient = false;
  Scene oval;
  oval.oval = true;
  oval.rect = QRectF(0, 150, 140, 130);
  Scene cover;  // a gradient covering the clip: the clip's outline filled
  cover.rect = cover.clip.adjusted(-2, -2, 2, 2);
  for (const Scene& base : {Scene{}, solid, oval, cover}) {
    const QImage expected = fresh(base);
    if (base.rect.contains(base.clip)) {
      QImage direct = blank(250, 290, background);
      QPainter p(&direct);
      p.setRenderHint(QPainter::Antialiasing, true);
      const QTransform t = QTransform::fromTranslate(base.offset.x(), base.offset.y());
      QBrush brush = Shader::linear(base.rect.topLeft(), base.gradientEnd, {QColor(255, 140, 90), QColor(255, 80, 140, 200)})->brush();
      brush.setTransform(t);
      p.setOpacity(base.color.alphaF());  // a shaded paint's colour alpha fades the gradient
      p.fillPath(t.map(RRect(base.clip, BorderRadius::circular(base.radius)).toPath()), brush);
      p.end();
      EXPECT_EQ(expected, direct);
    }
    int kept = 0;
    EXPECT_EQ(render(base, &kept), expected);  // seen twice: its pixels are kept now
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(render(base, &kept), expected);
    EXPECT_EQ(kept, 1);
    // A repaint of another part takes that part of the pixels kept for the whole.
    const QRectF damage(100, 40, 90, 200);
    const QImage part = fresh(base, damage);
    render(base);
    render(base);
    EXPECT_EQ(render(base, &kept, damage), part);
    EXPECT_EQ(kept, 1);

    std::vector<std::pair<const char*, Scene>> variants;
    auto vary = [&](const char* what, auto&& change) {
      Scene v = base;
      change(v);
      variants.push_back({what, v});
    };
    vary("sub-pixel offset", [](Scene& v) { v.offset += QPointF(0.25, 0); });
    vary("whole-pixel offset", [](Scene& v) { v.offset += QPointF(0, 1); });
    vary("clip radius", [](Scene& v) { v.radius = 12; });
    vary("clip", [](Scene& v) { v.clip.adjust(0, 1, 0, 0); });
    vary("shape size", [](Scene& v) { v.rect.adjust(0, 0, 0, -1); });
    vary("shape kind", [](Scene& v) { v.oval = !v.oval; });
    vary("colour", [](Scene& v) { v.color = QColor(20, 160, 91, 150); });
    vary("gradient", [](Scene& v) { v.gradientEnd += QPointF(0, 20); });
    for (const auto& [what, v] : variants) {
      const QImage want = fresh(v);
      if (want == expected) continue;  // the change does not show (a gradient on a solid fill)
      render(base);
      render(base);
      EXPECT_EQ(render(v, &kept), want) << what;
      EXPECT_EQ(kept, 0) << what;
    }
  }
}

// Solid rectangles on whole device pixels are blended by the canvas itself (taller ones would
// go to the raster engine's worker threads): every alpha over a mixed backdrop, as the engine
// blends them, plain, scaled and under a hard clip.
TEST(Canvas, WholePixelRectsFillAsTheRasterEngineDoes) {
  QImage backdrop(200, 180, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < backdrop.height(); ++y)
    for (int x = 0; x < backdrop.width(); ++x)
      backdrop.setPixel(x, y, qPremultiply(qRgba((x * 11) % 256, (y * 17) % 256, 90, (x * y) % 2 ? 255 : (x + y) % 256)));
  struct Case {
    const char* name;
    double scale;
    QRectF rect;  // whole device pixels under the scale and a (3, 4) translation
    QRect clip;
  };
  const Case cases[] = {
      {"plain", 1.0, QRectF(7, 5, 150, 130), {}},
      {"scaled", 2.0, QRectF(2.5, 1.5, 70.5, 60), {}},
      {"clipped", 1.0, QRectF(7, 5, 150, 130), QRect(20, 15, 101, 111)},
      {"past the edges", 1.0, QRectF(-10, -10, 250, 230), {}},
  };
  // With either kernels; the widest are chosen again however the test ends.
  struct WidestAfter {
    ~WidestAfter() { setBlendKernels(BlendKernels::widest); }
  } restore;
  for (const BlendKernels kernel : {BlendKernels::widest, BlendKernels::sse2}) {
    setBlendKernels(kernel);
    for (const Case& k : cases)
      for (int a = 0; a < 256; ++a) {
        const QColor color((a * 7) % 256, (a * 13) % 256, (a * 29) % 256, a);
        QImage expected = backdrop;
        {
          QPainter p(&expected);
          p.setRenderHint(QPainter::Antialiasing, true);
          if (!k.clip.isNull()) p.setClipRect(k.clip);
          p.translate(3, 4);
          p.scale(k.scale, k.scale);
          p.setPen(Qt::NoPen);
          p.setBrush(color);
          p.drawRect(k.rect);
        }
        QImage actual = backdrop;
        {
          QPainter p(&actual);
          PainterCanvas c(&p);
          if (!k.clip.isNull()) c.clipRect(QRectF(k.clip));
          c.translate(3, 4);
          c.scale(k.scale, k.scale);
          c.drawRect(k.rect, Paint::ofColor(color));
        }
        ASSERT_EQ(actual, expected) << k.name << " alpha " << a << " kernels " << int(kernel);
      }
  }
}

// An opaque whole-pixel fill waits for the next drawing, and a later opaque fill paints over it
// without the covered part being filled first: each sequence, against the raster engine drawing
// every step in turn, over a mixed backdrop (nothing may be left out, nothing painted in the
// wrong order, also across layers, clips and the canvas's end).
TEST(Canvas, OpaqueFillsPaintedOverLeaveThePixelsOfEveryStepInTurn) {
  QImage backdrop(200, 180, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < backdrop.height(); ++y)
    for (int x = 0; x < backdrop.width(); ++x)
      backdrop.setPixel(x, y, qPremultiply(qRgba((x * 11) % 256, (y * 17) % 256, 90, (x * y) % 2 ? 255 : (x + y) % 256)));
  struct Step {
    std::function<void(Canvas&)> canvas;
    std::function<void(QPainter&)> painter;
  };
  auto engineRect = [](QPainter& p, const QRectF& r, QColor color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(r);
  };
  auto fill = [&](QRectF r, QColor color) {
    return Step{[=](Canvas& c) { c.drawRect(r, Paint::ofColor(color)); }, [=](QPainter& p) { engineRect(p, r, color); }};
  };
  auto clipped = [&](QRectF r, QRectF clip, QColor color) {
    return Step{[=](Canvas& c) {
                  c.save();
                  c.clipRect(clip);
                  c.drawRect(r, Paint::ofColor(color));
                  c.restore();
                },
                [=](QPainter& p) {
                  p.save();
                  p.setClipRect(clip);
                  engineRect(p, r, color);
                  p.restore();
                }};
  };
  // Half opacity over the fills inside it, drawn in the layer in turn.
  auto layer = [&](QRectF bounds, std::vector<std::pair<QRectF, QColor>> fills) {
    const QColor alpha(0, 0, 0, 128);
    return Step{[=](Canvas& c) {
                  c.saveLayer(bounds, Paint::ofColor(alpha));
                  for (const auto& [r, color] : fills) c.drawRect(r, Paint::ofColor(color));
                  c.restore();
                },
                [=](QPainter& p) {
                  QImage inside(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
                  inside.fill(Qt::transparent);
                  {
                    QPainter q(&inside);
                    q.setClipRect(bounds);
                    for (const auto& [r, color] : fills) engineRect(q, r, color);
                  }
                  p.save();
                  p.setOpacity(alpha.alphaF());
                  p.drawImage(0, 0, inside);
                  p.restore();
                }};
  };
  const QColor page(240, 240, 236), area(255, 255, 255), gutter(30, 90, 200), ink(200, 40, 40), glaze(20, 160, 60, 100);
  const QRectF all(0, 0, 200, 180);
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"covered whole", {fill(all, page), fill(all, area)}},
      {"nested, the page's bands around the area", {fill(all, page), fill({20, 10, 150, 140}, area), fill({20, 10, 30, 140}, gutter)}},
      {"apart and past the edges", {fill({-10, -10, 50, 50}, page), fill({100, 100, 200, 200}, area)}},
      {"a translucent fill over it", {fill(all, page), fill({30, 30, 80, 80}, glaze), fill({40, 40, 100, 100}, area)}},
      {"a drawing off whole pixels between", {fill(all, page), fill({10.5, 10.5, 60, 60}, ink), fill({0, 0, 100, 100}, area)}},
      {"a clipped fill covering part", {fill(all, page), clipped(all, {30, 30, 50, 50}, ink), fill({0, 0, 60, 60}, glaze)}},
      {"a layer between", {fill(all, page), layer({20, 20, 100, 80}, {{all, ink}}), fill({50, 50, 100, 100}, area)}},
      {"held at a layer's end", {layer({10, 10, 150, 120}, {{all, page}, {{30, 30, 50, 50}, area}})}},
      {"held at the canvas's end", {fill(all, page), fill({5, 5, 20, 20}, area)}},
  };
  for (const auto& k : cases) {
    QImage expected = backdrop;
    {
      QPainter p(&expected);
      for (const Step& s : k.steps) s.painter(p);
    }
    QImage actual = backdrop;
    {
      QPainter p(&actual);
      PainterCanvas c(&p);
      for (const Step& s : k.steps) s.canvas(c);
    }
    EXPECT_EQ(actual, expected) << k.name;
  }
}

// The painter is handed rectangle clips only when it draws itself: what it draws must still be
// bounded by every clip of the frames beneath, under the transform each was given in, and a
// restored frame's clips must bound nothing after it.
TEST(Canvas, RectClipsGivenToThePainterLateBoundItsDrawingsAsBefore) {
  auto blob = [](double k) {
    QPainterPath p;
    p.addEllipse(QRectF(-10 + k, -8, 70, 56));
    p.addRect(QRectF(20, 10 + k, 30, 44));
    p.setFillRule(Qt::WindingFill);
    return p;
  };
  using Case = CanvasAndPainter;
  const QColor ink(30, 90, 200), second(200, 60, 20);
  const Case cases[] = {
      {"a clip beneath a translated frame",
       [&](Canvas& c) {
         c.clipRect(QRectF(5, 5, 40, 34));
         c.save();
         c.translate(3.5, 2);
         c.clipRect(QRectF(0, 0, 20, 40));
         c.translate(4, 1);
         c.drawPath(blob(0), Paint::ofColor(ink));
         c.restore();
         c.drawPath(blob(1), Paint::ofColor(second));
       },
       [&](QPainter& p) {
         p.setClipRect(QRectF(5, 5, 40, 34));
         p.save();
         p.translate(3.5, 2);
         p.setClipRect(QRectF(0, 0, 20, 40), Qt::IntersectClip);
         p.translate(4, 1);
         p.setBrush(ink);
         p.drawPath(blob(0));
         p.restore();
         p.setBrush(second);
         p.drawPath(blob(1));
       }},
      {"clips on both sides of a layer",
       [&](Canvas& c) {
         c.clipRect(QRectF(2, 3, 44, 40));
         c.saveLayer(QRectF(0, 0, 60, 50), Paint{});
         c.translate(1, 2);
         c.clipRect(QRectF(6, 0, 30, 30));
         c.drawPath(blob(2), Paint::ofColor(ink));
         c.restore();
       },
       [&](QPainter& p) {
         p.setClipRect(QRectF(2, 3, 44, 40));
         p.translate(1, 2);
         p.setClipRect(QRectF(6, 0, 30, 30), Qt::IntersectClip);
         p.setBrush(ink);
         p.drawPath(blob(2));
       }},
      {"a scaled clip drawn in a nested frame",
       [&](Canvas& c) {
         c.scale(1.5, 1.5);
         c.clipRect(QRectF(3.3, 2.2, 20.5, 25));
         c.save();
         c.save();
         c.translate(-2, 0);
         c.drawPath(blob(3), Paint::ofColor(ink));
         c.restore();
         c.restore();
       },
       [&](QPainter& p) {
         p.scale(1.5, 1.5);
         p.setClipRect(QRectF(3.3, 2.2, 20.5, 25));
         p.translate(-2, 0);
         p.setBrush(ink);
         p.drawPath(blob(3));
       }},
  };
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    warnings << m;
  });
  for (const Case& k : cases) {
    const QImage actual = paint(64, 56, [&](Canvas& c) { k.canvas(c); }, QColor(250, 250, 240));
    const QImage expected = paintedByQt(k, 64, 56, QColor(250, 250, 240));
    EXPECT_EQ(differingPixels(actual, expected), 0) << k.name;
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("; ")).toStdString();
}

// The canvas gives the painter its transform only when the painter draws itself: every such
// drawing, whichever frame it is in and whatever came before it, must be placed as with a
// painter that had followed every change.
TEST(Canvas, DrawingsByThePainterUseTheCanvassCurrentTransform) {
  auto blob = [](double k) {
    QPainterPath p;
    p.addEllipse(QRectF(2 + k, 3, 24, 18));
    p.addRect(QRectF(10, 6 + k, 12, 20));
    p.setFillRule(Qt::WindingFill);
    return p;
  };
  using Case = CanvasAndPainter;
  const QColor ink(30, 90, 200), second(200, 60, 20), third(20, 160, 70);
  const Case cases[] = {
      {"a path after a translated frame is restored",
       [&](Canvas& c) {
         c.save();
         c.translate(7.25, 3.5);
         c.drawPath(blob(0), Paint::ofColor(ink));
         c.restore();
         c.drawPath(blob(1), Paint::ofColor(second));
       },
       [&](QPainter& p) {
         p.save();
         p.translate(7.25, 3.5);
         p.setBrush(ink);
         p.drawPath(blob(0));
         p.restore();
         p.setBrush(second);
         p.drawPath(blob(1));
       }},
      {"a hard path clip after a moved frame is restored",
       [&](Canvas& c) {
         c.save();
         c.translate(9, 5);
         c.drawPath(blob(0), Paint::ofColor(ink));
         c.restore();
         c.clipPath(blob(1), false);
         c.drawRect(QRectF(0, 0, 64, 56), Paint::ofColor(second));
       },
       [&](QPainter& p) {
         p.save();
         p.translate(9, 5);
         p.setBrush(ink);
         p.drawPath(blob(0));
         p.restore();
         p.setClipPath(blob(1), Qt::IntersectClip);
         p.setBrush(second);
         p.drawRect(QRectF(0, 0, 64, 56));
       }},
      {"a hard path clip in a moved frame, then drawings below it",
       [&](Canvas& c) {
         c.translate(2, 1);
         c.save();
         c.translate(5, 4);
         c.clipPath(blob(2), false);
         c.drawRect(QRectF(0, 0, 40, 30), Paint::ofColor(ink));
         c.restore();
         c.drawPath(blob(3), Paint::ofColor(second));
         c.translate(20, 12);
         c.drawPath(blob(0), Paint::ofColor(third));
       },
       [&](QPainter& p) {
         p.translate(2, 1);
         p.save();
         p.translate(5, 4);
         p.setClipPath(blob(2), Qt::IntersectClip);
         p.setBrush(ink);
         p.drawRect(QRectF(0, 0, 40, 30));
         p.restore();
         p.setBrush(second);
         p.drawPath(blob(3));
         p.translate(20, 12);
         p.setBrush(third);
         p.drawPath(blob(0));
       }},
      {"rotated drawings between whole-pixel fills",
       [&](Canvas& c) {
         c.save();
         c.translate(30, 10);
         c.rotate(0.4);
         c.drawRect(QRectF(0, 0, 18, 9), Paint::ofColor(ink));
         c.save();
         c.translate(3, 12);
         c.drawPath(blob(1), Paint::ofColor(third));
         c.restore();
         c.drawRect(QRectF(2, -8, 6, 6), Paint::ofColor(second));
         c.restore();
         c.drawRect(QRectF(4, 30, 10, 8), Paint::ofColor(ink));
         c.drawPath(blob(2), Paint::ofColor(second));
       },
       [&](QPainter& p) {
         p.save();
         p.translate(30, 10);
         QTransform turn;
         turn.rotateRadians(0.4);
         p.setWorldTransform(turn, true);
         p.setBrush(ink);
         p.drawRect(QRectF(0, 0, 18, 9));
         p.save();
         p.translate(3, 12);
         p.setBrush(third);
         p.drawPath(blob(1));
         p.restore();
         p.setBrush(second);
         p.drawRect(QRectF(2, -8, 6, 6));
         p.restore();
         p.setBrush(ink);
         p.drawRect(QRectF(4, 30, 10, 8));
         p.setBrush(second);
         p.drawPath(blob(2));
       }},
      {"a path drawn scaled after a layer in a moved frame",
       [&](Canvas& c) {
         c.save();
         c.translate(4, 2);
         c.saveLayer(QRectF(0, 0, 30, 30), Paint{});
         c.translate(1, 1);
         c.drawRect(QRectF(0, 0, 10, 8), Paint::ofColor(ink));
         c.restore();
         c.restore();
         c.scale(1.25, 1.25);
         c.drawPath(blob(3), Paint::ofColor(second));
       },
       [&](QPainter& p) {
         p.save();
         p.translate(5, 3);
         p.setBrush(ink);
         p.drawRect(QRectF(0, 0, 10, 8));
         p.restore();
         p.scale(1.25, 1.25);
         p.setBrush(second);
         p.drawPath(blob(3));
       }},
  };
  for (const Case& k : cases) {
    PainterCanvas::clearCaches();  // drawn by the raster engine, not from kept coverage
    QImage actual = blank(64, 56, QColor(250, 250, 240));
    QTransform left;
    {
      QPainter p(&actual);
      {
        PainterCanvas c(&p);
        k.canvas(c);
        left = c.transform();
      }
      // The painter is left with the canvas's transform.
      EXPECT_EQ(p.worldTransform(), left) << k.name;
    }
    const QImage expected = paintedByQt(k, 64, 56, QColor(250, 250, 240));
    EXPECT_EQ(differingPixels(actual, expected), 0) << k.name;
  }
}

// The inline rectangle tests and mappings give Qt's own results, bit for bit: sizes negative,
// zero and not a number, edges shared, rectangles apart or inside one another.
TEST(RectOps, MatchQtsRectangleOperations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double xs[] = {-3.5, 0, 1, 2.25, 4};
  const double ws[] = {-2.5, -0.0, 0, 1.5, 3, nan};
  std::vector<QRectF> rects;
  for (double x : xs)
    for (double w : ws)
      for (double h : {-1.0, 0.0, 2.0, 3.75}) rects.emplace_back(x, x / 2 - 1, w, h);
  rects.emplace_back(0, 0, 1e-300, 5);
  rects.emplace_back(1e16, 0, 1, 1);  // its width vanishes against its position
  auto same = [](const QRectF& a, const QRectF& b) {
    const double p[4] = {a.x(), a.y(), a.width(), a.height()}, q[4] = {b.x(), b.y(), b.width(), b.height()};
    return std::memcmp(p, q, sizeof p) == 0;
  };
  const QTransform transforms[] = {QTransform(), QTransform::fromTranslate(2.5, -1), QTransform::fromScale(1.5, -2),
                                   QTransform(-0.5, 0, 0, 3, 4, 1)};
  // Whole-pixel alignment also at edges a hair off whole pixels, on either side of zero, and
  // beyond int.
  std::vector<QRectF> toAlign = rects;
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {-7.0, -6.9999999, -0.5, -1e-9, 0.9999999, 3.0000001, 1e9, -3e9})
    for (double w : {0.25, 2.0, 1e-9, -1.5, 4e9, inf}) toAlign.emplace_back(x, -x, w, w / 3);
  for (const QRectF& a : toAlign) ASSERT_EQ(rect_ops::alignedRectOf(a), a.toAlignedRect()) << a.x() << " " << a.width();
  // Whole-pixel intersections: apart, touching, nested, empty and reversed.
  std::vector<QRect> whole;
  for (int x : {-3, 0, 2, 5})
    for (int w : {-2, 0, 1, 4, 9}) whole.emplace_back(x, 1 - x, w, w == 1 ? 6 : w);
  for (const QRect& a : whole)
    for (const QRect& b : whole) ASSERT_EQ(rect_ops::intersection(a, b), a.intersected(b)) << a.x() << " " << a.width() << " / " << b.x() << " " << b.width();
  int checked = 0;
  for (const QRectF& a : rects) {
    for (const QTransform& t : transforms)
      ASSERT_TRUE(same(rect_ops::mapRectOf(t, a), t.mapRect(a))) << a.x() << " " << a.width() << " " << t.m11();
    for (const QRectF& b : rects) {
      ASSERT_EQ(rect_ops::overlaps(a, b), a.intersects(b)) << a.x() << " " << a.width() << " / " << b.x() << " " << b.width();
      ASSERT_EQ(rect_ops::holds(a, b), a.contains(b)) << a.x() << " " << a.width() << " / " << b.x() << " " << b.width();
      ASSERT_TRUE(same(rect_ops::intersection(a, b), a.intersected(b))) << a.x() << " " << a.width() << " / " << b.x() << " " << b.width();
      ASSERT_TRUE(same(rect_ops::unionOf(a, b), a.united(b))) << a.x() << " " << a.width() << " / " << b.x() << " " << b.width();
      ++checked;
    }
  }
  EXPECT_GT(checked, 10000);
}

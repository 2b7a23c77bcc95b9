// Blurred shadows come from masks kept across frames: drawing one again, or moved, reuses its
// mask and gives the pixels a fresh blur gives.
#include "toolkit/painting/blurred_mask.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/color_matrix.h"
#include "toolkit/painting/geometry.h"
#include "tests/support/image_difference.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

using namespace tk;

namespace {

using ov::testing::worstDifference;

Paint shadowPaint(double sigma = 8, QColor color = QColor(0, 0, 0, 110)) {
  Paint p = Paint::ofColor(color);
  p.maskBlurSigma = sigma;
  return p;
}

QImage draw(QSize size, const std::function<void(Canvas&)>& f) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(240, 240, 250));
  QPainter p(&img);
  {
    PainterCanvas c(&p);
    f(c);
  }
  return img;
}

const RRect kCard(QRectF(0, 0, 90, 70), BorderRadius::circular(14));

// A shape blurred at a sigma, named for the failure message.
struct BlurCase {
  const char* what;
  Shape shape;
  double sigma;
};

// A whole blur on the spot: the shape drawn into a colour mask covering its reach, blurred and
// laid on the light background `draw` gives; `maskBytes` gets the mask's size.
QImage wholeBlur(QSize size, const Shape& shape, const Paint& paint, qint64* maskBytes) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(240, 240, 250));
  const double o = paint.outset();
  const QRect area = shape.bounds().adjusted(-o, -o, o, o).toAlignedRect();
  QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.translate(-area.left(), -area.top());
    m.setPen(Qt::NoPen);
    m.setBrush(paint.color);
    m.drawPath(shape.toPath());
  }
  gaussianBlur(mask, paint.maskBlurSigma);
  *maskBytes = mask.sizeInBytes();
  QPainter p(&out);
  p.drawImage(area.topLeft(), mask);
  return out;
}

class BlurredMaskTest : public ::testing::Test {
 protected:
  void SetUp() override { PainterCanvas::clearCaches(); }
  void TearDown() override { PainterCanvas::clearCaches(); }
};

}  // namespace

// Whole-pixel moves keep the mask: one blur for every position, and each frame's pixels are
// those of a blur made afresh at that spot.
TEST_F(BlurredMaskTest, AShadowMovedByWholePixelsIsBlurredOnce) {
  const QSize size(260, 200);
  const QPointF spots[] = {{30, 30}, {31, 30}, {80, 55}, {130, 101}};
  std::vector<QImage> cached;
  for (QPointF at : spots)
    cached.push_back(draw(size, [&](Canvas& c) { c.drawRRect(kCard.shifted(at), shadowPaint()); }));
  const BlurredMaskStats s = blurredMaskStats();
  EXPECT_EQ(s.made, 1);
  EXPECT_EQ(s.reused, 3);
  EXPECT_GT(s.bytes, 0);
  for (size_t i = 0; i < std::size(spots); ++i) {
    clearBlurredMasks();
    const QImage fresh = draw(size, [&](Canvas& c) { c.drawRRect(kCard.shifted(spots[i]), shadowPaint()); });
    EXPECT_EQ(fresh, cached[i]) << "spot " << i;
  }
}

// What the mask's pixels depend on makes a new mask; what they do not depend on does not.
TEST_F(BlurredMaskTest, MasksAreKeyedByWhatTheirPixelsDependOn) {
  struct Case {
    const char* what;
    std::function<void(Canvas&)> second;
    int made;
  };
  const Case cases[] = {
      {"same shape elsewhere", [](Canvas& c) { c.drawRRect(kCard.shifted({50, 40}), shadowPaint()); }, 1},
      {"other sub-pixel phase", [](Canvas& c) { c.drawRRect(kCard.shifted({10.5, 10}), shadowPaint()); }, 2},
      {"other size", [](Canvas& c) { c.drawRRect(RRect(QRectF(10, 10, 91, 70), BorderRadius::circular(14)), shadowPaint()); }, 2},
      {"other radius", [](Canvas& c) { c.drawRRect(RRect(QRectF(10, 10, 90, 70), BorderRadius::circular(15)), shadowPaint()); }, 2},
      {"other sigma", [](Canvas& c) { c.drawRRect(kCard.shifted({10, 10}), shadowPaint(9)); }, 2},
      {"other colour", [](Canvas& c) { c.drawRRect(kCard.shifted({10, 10}), shadowPaint(8, QColor(0, 0, 80, 110))); }, 2},
      {"oval of the same box", [](Canvas& c) { c.drawOval(kCard.rect.translated(10, 10), shadowPaint()); }, 2},
  };
  for (const Case& k : cases) {
    clearBlurredMasks();
    draw({300, 240}, [&](Canvas& c) {
      c.drawRRect(kCard.shifted({10, 10}), shadowPaint());
      k.second(c);
    });
    EXPECT_EQ(blurredMaskStats().made, k.made) << k.what;
  }
}

// A card tilting in perspective keeps one mask, made in its own plane, while the angle changes
// every frame; the shadow still lands where the card is.
TEST_F(BlurredMaskTest, ATiltingShadowKeepsOneMask) {
  QImage last;
  for (int frame = 0; frame < 12; ++frame) {
    const double angle = -0.5 + frame * 0.09;
    const QTransform tilt(std::cos(angle), 0, -std::sin(angle) / 700, 0, 1, 0, 0, 0, 1);
    last = draw({300, 240}, [&](Canvas& c) {
      c.translate(150, 120);
      c.concat(tilt);
      c.drawRRect(kCard.shifted({-45, -35}), shadowPaint());
    });
  }
  EXPECT_EQ(blurredMaskStats().made, 1);
  EXPECT_EQ(blurredMaskStats().reused, 11);
  const QColor centre = last.pixelColor(150, 120), corner = last.pixelColor(5, 5);
  EXPECT_LT(centre.lightness() + 25, corner.lightness()) << "the shadow darkens the card's middle";
}

// The cache stays within its byte budget, dropping the least recently used masks.
TEST_F(BlurredMaskTest, TheCacheIsBounded) {
  // 600 x 600 masks of 1.4 MB each (coloured ovals: never cut short, and keeping their colour):
  // far more than the budget holds.
  const Paint tinted = shadowPaint(12, QColor(0, 0, 80, 110));
  for (int i = 0; i < 40; ++i) draw({640, 640}, [&](Canvas& c) { c.drawOval(QRectF(40, 40, 500 + i, 500), tinted); });
  const BlurredMaskStats s = blurredMaskStats();
  EXPECT_EQ(s.made, 40);
  EXPECT_LE(s.bytes, kBlurredMaskCacheBytes);
  EXPECT_GT(s.bytes, kBlurredMaskCacheBytes / 2);
  // The newest is still there, the oldest is not.
  draw({640, 640}, [&](Canvas& c) { c.drawOval(QRectF(40, 40, 539, 500), tinted); });
  EXPECT_EQ(blurredMaskStats().made, 40);
  draw({640, 640}, [&](Canvas& c) { c.drawOval(QRectF(40, 40, 500, 500), tinted); });
  EXPECT_EQ(blurredMaskStats().made, 41);
}

// Large shadows are blurred cut short along their straight stretches and laid on in pieces: the
// pixels of the whole shape blurred, and a shadow that only grows keeps its one mask.
TEST_F(BlurredMaskTest, ALargeShadowCutShortGivesTheWholeBlursPixels) {
  const QSize size(700, 520);
  qint64 wholeBytes = 0;
  using Case = BlurCase;
  const RRect page(QRectF(60.3, 40.6, 560, 400), BorderRadius::circular(26));
  const Case cases[] = {
      {"superellipse page", Shape::ofPath(superellipsePath(page)), 30},
      {"superellipse, small blur", Shape::ofPath(superellipsePath(page)), 2},
      {"square path", Shape::ofPath(superellipsePath(RRect(page.rect, BorderRadius{}))), 40},
      {"wide strip", Shape::ofPath(superellipsePath(RRect(QRectF(80.5, 200.25, 540, 40), BorderRadius::circular(8)))), 12},
      {"rounded rectangle", Shape::ofRRect(RRect(page.rect, BorderRadius{Radius::circular(30), Radius::circular(4), Radius::circular(12), Radius::circular(50)})), 20},
      {"rectangle", Shape::ofRect(page.rect), 25},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    clearBlurredMasks();
    const Paint paint = shadowPaint(k.sigma, QColor(0, 0, 0, 102));
    const QImage cut = draw(size, [&](Canvas& c) { c.drawShape(k.shape, paint); });
    const QImage expected = wholeBlur(size, k.shape, paint, &wholeBytes);
    EXPECT_LE(worstDifference(cut, expected), 1);
    // Its mask is a fraction of the whole one.
    EXPECT_LT(blurredMaskStats().bytes, wholeBytes / 2);
  }
  // A page growing frame by frame at one blur: one mask.
  clearBlurredMasks();
  for (int grow = 0; grow < 6; ++grow)
    draw(size, [&](Canvas& c) {
      c.drawPath(superellipsePath(RRect(QRectF(60, 40, 500 + 10 * grow, 300 + 20 * grow), BorderRadius::circular(20))),
                 shadowPaint(16));
    });
  EXPECT_EQ(blurredMaskStats().made, 1);
  EXPECT_EQ(blurredMaskStats().reused, 5);
}

// A black shadow's mask is kept at a byte a pixel and lays on the pixels of a colour mask
// blurred on the spot; a coloured one keeps its colour mask.
TEST_F(BlurredMaskTest, ABlackShadowsMaskHoldsOnlyItsAlpha) {
  const QSize size(260, 200);
  struct Case {
    const char* what;
    Shape shape;
    QColor color;
    bool alphaOnly;
  };
  const Case cases[] = {
      {"card", Shape::ofRRect(kCard.shifted({40.5, 30.25})), QColor(0, 0, 0, 110), true},
      {"opaque oval", Shape::ofOval(QRectF(60, 50, 120, 80)), QColor(0, 0, 0), true},
      {"faint card", Shape::ofRRect(kCard.shifted({20, 20})), QColor(0, 0, 0, 13), true},
      {"tinted card", Shape::ofRRect(kCard.shifted({40.5, 30.25})), QColor(0, 0, 80, 110), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    clearBlurredMasks();
    const Paint paint = shadowPaint(10, k.color);
    qint64 colourBytes = 0;
    const QImage expected = wholeBlur(size, k.shape, paint, &colourBytes);
    const QImage first = draw(size, [&](Canvas& c) { c.drawShape(k.shape, paint); });
    EXPECT_LE(worstDifference(first, expected), 1);
    EXPECT_EQ(draw(size, [&](Canvas& c) { c.drawShape(k.shape, paint); }), first) << "from the cache";
    EXPECT_EQ(blurredMaskStats().reused, 1);
    if (k.alphaOnly)
      EXPECT_LT(blurredMaskStats().bytes, colourBytes / 3);
    else
      EXPECT_GT(blurredMaskStats().bytes, colourBytes * 3 / 4);
  }
}

namespace {

// A background whose every pixel differs, so that each blend's rounding shows.
QImage noisyBackground(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const int a = 120 + (x * 7 + y * 13) % 136;
      img.setPixel(x, y, qRgba((x * 5 + y) % (a + 1), (x + y * 3) % (a + 1), (x * y) % (a + 1), a));
    }
  return img;
}

}  // namespace

// An alpha mask blurs to the alpha a colour image of it blurs to, to the bit, on either side of
// the small-blur kernel's limit.
TEST_F(BlurredMaskTest, AnAlphaMaskBlursAsTheAlphaOfAColourImage) {
  const QImage colour = noisyBackground({97, 61});
  for (double sigma : {0.8, 2.0, 2.4, 9.5, 32.0}) {
    SCOPED_TRACE(sigma);
    QImage whole = colour, alpha = colour.convertToFormat(QImage::Format_Alpha8);
    gaussianBlur(whole, sigma);
    gaussianBlur(alpha, sigma);
    ASSERT_EQ(alpha.format(), QImage::Format_Alpha8);
    EXPECT_EQ(alpha, whole.convertToFormat(QImage::Format_Alpha8));
  }
}

// A black shadow laid straight onto an unclipped surface gives the pixels the raster engine
// gives laying its mask's pieces on (a clip over the whole surface sends it there), whole or
// cut short, wholly inside the surface or partly outside it.
TEST_F(BlurredMaskTest, AShadowLaidStraightOnGivesTheRasterEnginesPixels) {
  const QSize size(420, 300);
  const BlurCase cases[] = {
      {"small card", Shape::ofRRect(kCard.shifted({40.5, 30.25})), 6},
      {"large card, cut short", Shape::ofPath(superellipsePath(RRect(QRectF(50.3, 40.6, 320, 210), BorderRadius::circular(20)))), 16},
      {"past the edges", Shape::ofRRect(RRect(QRectF(-30, 200, 480, 160), BorderRadius::circular(24))), 12},
  };
  for (const BlurCase& k : cases) {
    SCOPED_TRACE(k.what);
    const Paint paint = shadowPaint(k.sigma, QColor(0, 0, 0, 140));
    auto drawOn = [&](bool clipped) {
      clearBlurredMasks();
      QImage img = noisyBackground(size);
      QPainter p(&img);
      if (clipped) p.setClipRect(img.rect());
      {
        PainterCanvas c(&p);
        c.drawShape(k.shape, paint);
      }
      return img;
    };
    EXPECT_EQ(worstDifference(drawOn(false), drawOn(true)), 0);
  }
}

// Shadows under one anti-aliased clip share its coverage, made over the clip's bounds by the
// widest and kept for the narrow ones: together they give the pixels each gives drawn alone,
// where the narrow one's coverage covers only its own reach.
TEST_F(BlurredMaskTest, ShadowsUnderOneSoftClipGiveThePixelsEachGivesAlone) {
  const QSize size(360, 280);
  const RRect card(QRectF(120.5, 100.25, 120, 80), BorderRadius::circular(14));
  QPainterPath outside;
  outside.addRect(QRectF(0, 0, 360, 280));
  QPainterPath inside;
  inside.addRoundedRect(card.rect.adjusted(12, 12, -12, -12), 6, 6);
  const QPainterPath clip = outside.subtracted(inside);
  const Paint shadows[] = {shadowPaint(16, QColor(0, 0, 0, 90)), shadowPaint(5, QColor(0, 0, 0, 40)), shadowPaint(1, QColor(0, 0, 0, 30))};
  auto drawOn = [&](QImage& img, std::span<const Paint> paints) {
    PainterCanvas::clearCaches();  // no pixels kept from an earlier drawing
    QPainter p(&img);
    PainterCanvas c(&p);
    c.save();
    c.clipPath(clip);
    for (const Paint& s : paints) c.drawRRect(card, s);
    c.restore();
  };
  QImage together = noisyBackground(size), apart = noisyBackground(size);
  drawOn(together, shadows);
  for (const Paint& s : shadows) drawOn(apart, std::span(&s, 1));
  EXPECT_EQ(worstDifference(together, apart), 0);
}

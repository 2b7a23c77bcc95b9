// A blur of a child's painting: it gives the pixels of the toolkit's Gaussian blur of the same
// picture, and a frame that repaints only the damage covers all that the blur spreads, wherever
// the change lies beneath the filter.
#include "toolkit/painting/color_matrix.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/full_repaint.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

const QRectF kBox(120, 70, 60, 40);

// Bars of solid colour (unless `bars` is off) behind a box of `color` with a blue square in its
// corner, at kBox, under a blur of `sigma` when above 0; the box has a repaint boundary of its
// own inside the filter with `boundaryInside`, around it with `boundaryOutside`.
struct Scene {
  double sigma = 0;
  QColor color = Qt::red;
  bool boundaryInside = false, boundaryOutside = false;
  bool bars = true;
};

WidgetRef build(const Scene& s) {
  auto square = make<Positioned>(ColoredBox(QColor(20, 40, 230)));
  square->left = 36;
  square->top = 16;
  square->width = 24;
  square->height = 24;
  auto shapes = make<Stack>(std::vector<WidgetRef>{ColoredBox(s.color), square});
  shapes->fit = StackFit::expand;
  WidgetRef content = shapes;
  if (s.boundaryInside) content = make<RepaintBoundary>(content);
  if (s.sigma > 0) content = make<Filtered>(s.sigma, std::nullopt, content);
  if (s.boundaryOutside) content = make<RepaintBoundary>(content);
  auto box = make<Positioned>(content);
  box->left = kBox.left();
  box->top = kBox.top();
  box->width = kBox.width();
  box->height = kBox.height();
  std::vector<WidgetRef> bars;
  for (int i = 0; i < 12; ++i) bars.push_back(make<Expanded>(ColoredBox(QColor::fromHsv(i * 29 % 360, 190, 130 + i * 9))));
  std::vector<WidgetRef> layers;
  if (s.bars) layers.push_back(make<Row>(bars));
  layers.push_back(box);
  auto stack = make<Stack>(layers);
  stack->fit = StackFit::expand;
  return stack;
}

int worstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied), y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int worst = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                        std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

TEST(ImageFilter, BlursAsTheToolkitsBlurOfTheSamePicture) {
  struct Case {
    double sigma, pixelRatio;
  };
  // The exact kernel below a sigma of 2 device pixels, the box passes above it.
  for (const Case& c : std::vector<Case>{{1.5, 1}, {5, 1}, {4, 2}}) {
    SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << " at " << c.pixelRatio << "x");
    ViewTester plain(QSizeF(300, 180), c.pixelRatio);
    plain.pumpWidget(build({.bars = false}));
    QImage expected = plain.render().copy();
    gaussianBlur(expected, c.sigma * c.pixelRatio);
    ViewTester blurred(QSizeF(300, 180), c.pixelRatio);
    blurred.pumpWidget(build({.sigma = c.sigma, .bars = false}));
    const QImage actual = blurred.render();
    EXPECT_LE(worstDifference(actual, expected), 2);
    // Blurred for real: the sharp corner of the box is gone.
    EXPECT_GT(worstDifference(actual, plain.render()), 60);
  }
}

TEST(ImageFilter, DamageCoversTheBlursSpread) {
  struct Case {
    const char* name;
    Scene before, after;
    double pixelRatio = 1;
  };
  const auto changed = [](Scene s, QColor color, double sigma) {
    s.color = color;
    s.sigma = sigma;
    return s;
  };
  const Scene inside{.sigma = 4, .boundaryInside = true}, outside{.sigma = 4, .boundaryOutside = true};
  for (const Case& c : std::vector<Case>{
           // A change beneath the filter, in a boundary of its own: the blur spreads it.
           {"content under the filter", inside, changed(inside, Qt::green, 4)},
           {"content under the filter at 2x", inside, changed(inside, Qt::green, 4), 2},
           {"content with the filter", outside, changed(outside, Qt::green, 4)},
           {"blur growing", outside, changed(outside, Qt::red, 8)},
           {"blur shrinking", changed(outside, Qt::red, 8), outside},
       }) {
    SCOPED_TRACE(c.name);
    ViewTester tester(QSizeF(400, 240), c.pixelRatio);
    tester.pumpWidget(build(c.before));
    tester.pumpWidget(build(c.after));
    const QRect damage = tester.view().lastDamage();
    const double reach = 3 * std::max(c.before.sigma, c.after.sigma);
    const QRectF spread = kBox.adjusted(-reach, -reach, reach, reach);
    const QRect spreadPx = QTransform::fromScale(c.pixelRatio, c.pixelRatio).mapRect(spread).toAlignedRect();
    EXPECT_TRUE(damage.contains(spreadPx)) << "damage " << damage.x() << "," << damage.y() << " " << damage.width() << "x"
                                           << damage.height();
    // And no more than the spread: the rest of the window stays as it was.
    EXPECT_LE(damage.width(), spreadPx.width() + 2);
    EXPECT_LE(damage.height(), spreadPx.height() + 2);
    const QImage partial = tester.render().copy();
    const QImage full = fullRepaint(tester);
    EXPECT_EQ(worstDifference(partial, full), 0);
    if (HasFailure()) {
      writeTestPng(partial, QStringLiteral(OV_TEST_BINARY_DIR), QStringLiteral("image_filter_partial"));
      writeTestPng(full, QStringLiteral(OV_TEST_BINARY_DIR), QStringLiteral("image_filter_full"));
    }
  }
}

}  // namespace

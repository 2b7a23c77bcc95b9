// The raw magnifier: what lies beneath it, replayed magnified about its focal point, over which
// its child draws; a change under the focal point outside its box still redraws it.
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/raw_magnifier.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace tk;

namespace {

const QRectF kLens(80, 30, 40, 40);  // centred on (100, 50)

// White, a green stripe 4 wide at x 104, a box that can change colour, and the magnifier.
WidgetRef scene(QPointF focalOffset, QColor boxColor, WidgetRef over = nullptr) {
  auto stripe = make<Positioned>(ColoredBox(QColor(0, 160, 0)));
  stripe->left = 104;
  stripe->top = 0;
  stripe->width = 4;
  stripe->bottom = 0;
  auto box = make<Positioned>(make<RepaintBoundary>(ColoredBox(boxColor)));
  box->left = 95;
  box->top = 105;
  box->width = 10;
  box->height = 10;
  auto magnifier = make<RawMagnifier>(std::move(over));
  magnifier->magnification = 2;
  magnifier->focalPointOffset = focalOffset;
  auto lens = make<Positioned>(make<RepaintBoundary>(magnifier));
  lens->left = kLens.left();
  lens->top = kLens.top();
  lens->width = kLens.width();
  lens->height = kLens.height();
  auto stack = make<Stack>(std::vector<WidgetRef>{ColoredBox(Qt::white), stripe, box, lens});
  stack->fit = StackFit::expand;
  return stack;
}

bool isGreen(QRgb p) { return qGreen(p) > 120 && qRed(p) < 60; }

TEST(RawMagnifier, ShowsWhatLiesBeneathMagnifiedAboutItsFocalPoint) {
  ViewTester tester(QSizeF(200, 160));
  tester.pumpWidget(scene({}, Qt::white));
  QImage frame = tester.render();
  // Outside the lens the stripe is where it is; inside, twice as far from the focal point and
  // twice as wide (104..108 becomes 108..116), and the plain stripe is covered.
  EXPECT_TRUE(isGreen(frame.pixel(106, 10)));
  EXPECT_FALSE(isGreen(frame.pixel(106, 50))) << "the lens covers what it magnifies";
  for (int x : {109, 112, 115}) EXPECT_TRUE(isGreen(frame.pixel(x, 50))) << x;
  for (int x : {107, 117}) EXPECT_FALSE(isGreen(frame.pixel(x, 50))) << x;

  // A child draws over the magnified copy.
  tester.pumpWidget(scene({}, Qt::white, ColoredBox(QColor(0, 0, 255, 128))));
  frame = tester.render();
  EXPECT_GT(qBlue(frame.pixel(90, 50)), 200);
  EXPECT_GT(qGreen(frame.pixel(112, 50)), 40) << "the stripe shows through the tint";
  if (HasFailure()) writeTestPng(frame, QStringLiteral(OV_TEST_BINARY_DIR), QStringLiteral("raw_magnifier"));
}

TEST(RawMagnifier, AChangeUnderTheFocalPointOutsideTheLensRedrawsTheLens) {
  ViewTester tester(QSizeF(200, 160));
  // The lens magnifies the box 60 below its centre.
  tester.pumpWidget(scene(QPointF(0, 60), Qt::white));
  for (QColor c : {QColor(200, 0, 0), QColor(0, 0, 200)}) {
    tester.pumpWidget(scene(QPointF(0, 60), c));
    ASSERT_FALSE(tester.view().lastDamage().isEmpty());
    const QImage partial = tester.render().copy();
    QImage full(partial.size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    QPainter p(&full);
    Compositor::composite(*tester.view().renderView().layer(), p, QRectF(full.rect()));
    p.end();
    EXPECT_EQ(QColor(partial.pixel(100, 50)), c) << "the lens shows the box's new colour";
    EXPECT_EQ(partial.convertToFormat(QImage::Format_ARGB32), full.convertToFormat(QImage::Format_ARGB32));
  }
}

}  // namespace

// A frosted pane over changing content: a frame that repaints only the damage gives the same
// pixels as compositing the whole window afresh, wherever the damage falls relative to the pane.
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/full_repaint.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace tk;

namespace {

constexpr double kSigma = 8;  // the pane's blur reaches 24 px beyond what it covers
const QRectF kPane(200, 120, 240, 120);

// Bars of solid colour (a gradient's fill rounds by where its span starts, which a partial
// frame moves), a small box whose colour changes at `box`, and the pane above both.
WidgetRef scene(QRectF box, QColor boxColor) {
  std::vector<WidgetRef> bars;
  for (int i = 0; i < 16; ++i) bars.push_back(make<Expanded>(ColoredBox(QColor::fromHsv(i * 23 % 360, 200, 120 + i * 8))));
  auto changing = make<Positioned>(make<RepaintBoundary>(ColoredBox(boxColor)));
  changing->left = box.left();
  changing->top = box.top();
  changing->width = box.width();
  changing->height = box.height();
  BoxDecoration tint;
  tint.color = QColor(255, 255, 255, 50);
  auto pane = make<Positioned>(make<RepaintBoundary>(
      ClipRRect(BorderRadius::circular(18), make<BackdropFilter>(kSigma, make<DecoratedBox>(tint)))));
  pane->left = kPane.left();
  pane->top = kPane.top();
  pane->width = kPane.width();
  pane->height = kPane.height();
  auto stack = make<Stack>(std::vector<WidgetRef>{make<Row>(bars), changing, pane});
  stack->fit = StackFit::expand;
  return stack;
}

struct Case {
  const char* name;
  QRectF box;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BackdropRepaint : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    if (HasFailure()) {
      writeTestPng(partial, QStringLiteral(OV_TEST_BINARY_DIR), QStringLiteral("backdrop_%1_partial").arg(GetParam().name));
      writeTestPng(full, QStringLiteral(OV_TEST_BINARY_DIR), QStringLiteral("backdrop_%1_full").arg(GetParam().name));
    }
  }
  QImage partial, full;
};

TEST_P(BackdropRepaint, PartialFrameEqualsFullRepaint) {
  ViewTester tester(QSizeF(640, 360));
  const QRectF box = GetParam().box;
  tester.pumpWidget(scene(box, QColor(255, 255, 255)));
  // Each change repaints the box alone; three of them let stale pixels pile up.
  for (QColor c : {QColor(0, 0, 0), QColor(255, 40, 40), QColor(30, 255, 30)}) {
    tester.pumpWidget(scene(box, c));
    ASSERT_FALSE(tester.view().lastDamage().isEmpty());
    EXPECT_LT(tester.view().lastDamage().width(), 600) << "only part of the window was damaged";
  }
  partial = tester.render().copy();
  full = fullRepaint(tester);
  int differing = 0, worst = 0;
  QRect where;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) {
      const QRgb a = full.pixel(x, y), b = partial.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      worst = std::max(worst, d);
      if (d) { differing++; where = where.united(QRect(x, y, 1, 1)); }
    }
  EXPECT_EQ(differing, 0) << "worst channel difference " << worst << " within " << where.x() << "," << where.y() << " "
                          << where.width() << "x" << where.height();
}

INSTANTIATE_TEST_SUITE_P(
    DamageAroundThePane, BackdropRepaint,
    ::testing::Values(Case{"inside", QRectF(280, 150, 40, 40)},           // wholly under the pane
                      Case{"across_the_edge", QRectF(170, 100, 60, 50)},  // partly under it
                      Case{"within_blur_reach", QRectF(150, 150, 36, 36)},  // beside it, inside the blur's reach
                      Case{"far_away", QRectF(20, 20, 40, 40)}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

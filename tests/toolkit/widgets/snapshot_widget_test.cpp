// The snapshot view: while allowed it draws its child once into an image and then that image,
// so changes of the child wait for a clear, a disallow or (automatic resize) a new size; the
// image lands pixel for pixel on a live paint; input still reaches the live child.
#include "toolkit/compositing/snapshot_layer.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/snapshot_widget.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tk;

namespace {

const QRectF kBox(40, 30, 200, 120);

// A rounded, shadowed card with a coloured band inside `size`, placed at kBox's corner under
// the snapshot view; `onTap` on the card.
WidgetRef scene(const SnapshotControllerRef& controller, QColor band, QSizeF size, const KeyRef& key,
                std::function<void()> onTap = {}, SnapshotMode mode = SnapshotMode::permissive, bool autoResize = false,
                WidgetRef overlay = nullptr) {
  BoxDecoration card;
  card.color = QColor(245, 240, 230);
  card.borderRadius = BorderRadius::circular(14);
  card.boxShadow.push_back(BoxShadow{QColor(0, 0, 0, 90), QPointF(0, 3), 6, 0});
  std::vector<WidgetRef> layers{make<DecoratedBox>(card), make<Padding>(EdgeInsets::all(20), ColoredBox(band))};
  if (overlay) layers.push_back(overlay);
  auto stack = make<Stack>(layers);
  stack->fit = StackFit::expand;
  auto tap = make<GestureDetector>(stack);
  tap->onTap = std::move(onTap);
  auto snap = make<SnapshotWidget>(controller, make<SizedBox>(size.width(), size.height(), tap), mode, autoResize, key);
  auto placed = make<Positioned>(snap);
  placed->left = kBox.left();
  placed->top = kBox.top();
  auto page = make<Stack>(std::vector<WidgetRef>{ColoredBox(QColor(30, 60, 90)), placed});
  page->fit = StackFit::expand;
  return page;
}

SnapshotLayer& layerOf(ViewTester& tester, const KeyRef& key) {
  return *std::dynamic_pointer_cast<SnapshotLayer>(tester.renderBoxOf(key)->layer());
}

QRgb bandPixel(ViewTester& tester) { return tester.render().pixel(int(kBox.center().x()), int(kBox.center().y())); }

TEST(SnapshotWidget, AllowedItCapturesOnceAndHoldsTheChildUntilClearedOrDisallowed) {
  ViewTester tester(QSizeF(320, 200));
  auto key = makeGlobalKey();
  auto controller = std::make_shared<SnapshotController>(true);
  tester.pumpWidget(scene(controller, Qt::red, kBox.size(), key));
  EXPECT_EQ(bandPixel(tester), QColor(Qt::red).rgb());
  tester.pump();
  EXPECT_EQ(bandPixel(tester), QColor(Qt::red).rgb());
  EXPECT_EQ(layerOf(tester, key).captures(), 1) << "later frames reuse the image";

  tester.pumpWidget(scene(controller, Qt::green, kBox.size(), key));
  EXPECT_EQ(bandPixel(tester), QColor(Qt::red).rgb()) << "a change of the child waits";

  controller->clear();
  tester.pump();
  EXPECT_EQ(bandPixel(tester), QColor(Qt::green).rgb()) << "a clear retakes";
  EXPECT_EQ(layerOf(tester, key).captures(), 2);

  controller->setAllowSnapshotting(false);
  tester.pumpWidget(scene(controller, Qt::blue, kBox.size(), key));
  EXPECT_EQ(bandPixel(tester), QColor(Qt::blue).rgb()) << "not allowed: live";
  EXPECT_FALSE(layerOf(tester, key).hasImage());
  controller->setAllowSnapshotting(true);
  tester.pump();
  EXPECT_EQ(bandPixel(tester), QColor(Qt::blue).rgb());
  EXPECT_EQ(layerOf(tester, key).captures(), 3) << "allowed again, a fresh image";
}

TEST(SnapshotWidget, AResizeRetakesOnlyWithAutomaticResize) {
  for (bool autoResize : {true, false}) {
    SCOPED_TRACE(autoResize ? "automatic resize" : "fixed");
    ViewTester tester(QSizeF(320, 200));
    auto key = makeGlobalKey();
    auto controller = std::make_shared<SnapshotController>(true);
    tester.pumpWidget(scene(controller, Qt::red, kBox.size(), key, {}, SnapshotMode::permissive, autoResize));
    tester.pumpWidget(scene(controller, Qt::green, QSizeF(240, 140), key, {}, SnapshotMode::permissive, autoResize));
    SnapshotLayer& layer = layerOf(tester, key);
    EXPECT_EQ(bandPixel(tester), QColor(autoResize ? Qt::green : Qt::red).rgb());
    EXPECT_EQ(layer.captures(), autoResize ? 2 : 1);
    // The fixed image keeps the size it was taken at: the grown corner shows the page behind.
    const QRgb corner = tester.render().pixel(int(kBox.left() + 230), int(kBox.top() + 70));
    EXPECT_EQ(corner == QColor(30, 60, 90).rgb(), !autoResize);
  }
}

TEST(SnapshotWidget, AtRestTheImageMatchesALivePaint) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    ViewTester tester(QSizeF(320, 200), ratio);
    auto key = makeGlobalKey();
    auto controller = std::make_shared<SnapshotController>(false);
    tester.pumpWidget(scene(controller, QColor(200, 120, 40), kBox.size(), key));
    const QImage live = tester.render();
    controller->setAllowSnapshotting(true);
    tester.pump();
    ASSERT_EQ(layerOf(tester, key).captures(), 1);
    // Edge pixels, blended once into the image and once onto the page, may round one level apart.
    const QImage snap = tester.render();
    ASSERT_EQ(snap.size(), live.size());
    int worst = 0;
    for (int y = 0; y < live.height(); ++y)
      for (int x = 0; x < live.width(); ++x) {
        const QRgb a = snap.pixel(x, y), b = live.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      }
    EXPECT_LE(worst, 1) << "the card's shadow beyond its box included";
  }
}

// Scaling and fading the view from above moves the one image; nothing is taken again.
TEST(SnapshotWidget, TransformsAndOpacityAboveApplyToTheImage) {
  ViewTester tester(QSizeF(320, 200));
  auto key = makeGlobalKey();
  auto controller = std::make_shared<SnapshotController>(true);
  auto at = [&](double scale, double opacity) {
    tester.pumpWidget(make<Opacity>(opacity, make<Transform>(QTransform::fromScale(scale, scale),
                                                              scene(controller, Qt::red, kBox.size(), key),
                                                              Alignment::topLeft())));
  };
  at(1, 1);
  for (double scale : {0.5, 0.75, 1.25}) {
    at(scale, 0.5);
    const QPointF band = kBox.center() * scale;
    // The frame lies on black: the band, where the scale puts it, at half strength.
    const QColor c = QColor::fromRgb(tester.render().pixel(band.toPoint()));
    EXPECT_NEAR(c.red(), 128, 2) << scale;
    EXPECT_LT(c.green() + c.blue(), 4) << scale;
  }
  EXPECT_EQ(layerOf(tester, key).captures(), 1);
}

TEST(SnapshotWidget, HitsReachTheLiveChild) {
  ViewTester tester(QSizeF(320, 200));
  PointerTester mouse(tester);
  auto key = makeGlobalKey();
  auto controller = std::make_shared<SnapshotController>(true);
  int taps = 0;
  tester.pumpWidget(scene(controller, Qt::red, kBox.size(), key, [&] { ++taps; }));
  mouse.tap(kBox.center());
  tester.pumpAndSettle();
  EXPECT_EQ(taps, 1);
  mouse.tap(kBox.topLeft() - QPointF(10, 10));
  tester.pumpAndSettle();
  EXPECT_EQ(taps, 1) << "outside the child";
}

// A frosted strip reads the scene behind it: permissive capture paints such a child live,
// forced capture takes it as it paints offscreen.
TEST(SnapshotWidget, ABackdropIsCapturedOnlyInForcedMode) {
  for (SnapshotMode mode : {SnapshotMode::permissive, SnapshotMode::forced}) {
    SCOPED_TRACE(int(mode));
    ViewTester tester(QSizeF(320, 200));
    auto key = makeGlobalKey();
    auto controller = std::make_shared<SnapshotController>(true);
    auto frost = make<Positioned>(ClipRect(make<BackdropFilter>(4.0, ColoredBox(QColor(255, 255, 255, 40)))));
    frost->left = 0;
    frost->top = 0;
    frost->width = 60;
    frost->height = 40;
    tester.pumpWidget(scene(controller, Qt::red, kBox.size(), key, {}, mode, false, frost));
    EXPECT_EQ(layerOf(tester, key).hasImage(), mode == SnapshotMode::forced);
    EXPECT_EQ(bandPixel(tester), QColor(Qt::red).rgb());
  }
}

}  // namespace

/*
 * Pumps surfaces into a test view and checks the geometry of RenderCardSurface, then which widget
 * receives a pointer, when hover repaints, and what hiding does to running bursts. The layout
 * table drives a bare CardSurface with its own tester. The remaining tests build on PressFixture,
 * whose counter and states controller are wired into the surface or card under test, so a test
 * sends pointer input, pumps a frame and reads them back.
 */
#include "press_fixture.h"

#include "app/tavik_ui/press/card.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/ticker_mode.h"

namespace tavik {
namespace {

using CardSurfaceTest = PressFixture;

// Layout of a bare render object: the surface is padding plus minimum, centred in a box at least
// as large as the tap target.
TEST(RenderCardSurfaceLayout, SizesTheSurfaceInsideTheTapTarget) {
  // In the first row the padding alone gives 8 by 4, so the minimum of 20 by 10 wins. Centred in
  // the 48 by 48 tap target, that surface starts at ((48 - 20) / 2, (48 - 10) / 2) = (14, 19).
  struct Case {
    tk::EdgeInsets padding;
    tk::BoxConstraints minimum;
    QSizeF tapTarget, child;
    QSizeF box;
    QRectF surface;
  } cases[] = {
      // No child: padding and minimum only, centred in the tap target.
      {{4, 2, 4, 2}, {20, tk::kInfinity, 10, tk::kInfinity}, {48, 48}, {}, {48, 48}, {14, 19, 20, 10}},
      // A child larger than the minimum grows the surface by the padding.
      {{8, 4, 8, 4}, {64, tk::kInfinity, 40, tk::kInfinity}, {0, 0}, {100, 50}, {116, 58}, {0, 0, 116, 58}},
      // A small child is centred inside the minimum.
      {{0, 0, 0, 0}, {64, tk::kInfinity, 40, tk::kInfinity}, {48, 48}, {10, 10}, {64, 48}, {0, 4, 64, 40}},
  };
  for (const Case& c : cases) {
    tk::ViewTester tester(QSizeF(400, 300));
    auto key = tk::valueKey("s");
    // A default QSizeF is (-1, -1), which counts as empty, so the row with {} gets no child at
    // all.
    auto s = tk::make<CardSurface>(c.child.isEmpty() ? nullptr : tk::WidgetRef(tk::make<tk::SizedBox>(c.child.width(), c.child.height())), key);
    s->shape = AppShape::all(8);
    s->padding = c.padding;
    s->minimum = c.minimum;
    s->tapTarget = c.tapTarget;
    s->childFills = false;
    // Center passes loose constraints, so the box picks its own size instead of being stretched to
    // the view.
    tester.pumpWidget(tk::make<tk::Center>(s));
    auto* r = dynamic_cast<RenderCardSurface*>(tester.renderBoxOf(key));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size(), c.box);
    EXPECT_EQ(r->surfaceRect(), c.surface);
    // Intrinsic widths never fall below the minimum or the tap target, even for a tiny child.
    EXPECT_GE(r->getMinIntrinsicWidth(tk::kInfinity), std::max(c.minimum.minWidth, c.tapTarget.width()));
    // These are the same loose limits that Center hands down in the 400 by 300 view, so the dry
    // layout has to agree with the real one.
    EXPECT_EQ(r->getDryLayout(tk::BoxConstraints(0, 400, 0, 300)), c.box);
  }
}

TEST_F(CardSurfaceTest, TheTapTargetMarginPressesTheSurfaceButNeverTheChild) {
  int childTaps = 0;
  auto child = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(20, 10));
  child->onTap = [&] { ++childTaps; };
  // An opaque detector claims hits over its whole bounds although its SizedBox paints nothing, so
  // a count of 0 cannot come from a child that ignores pointers.
  child->behavior = tk::HitTestBehavior::opaque;
  auto s = surface(PressLook::tint);
  s->child = child;
  s->childFills = false;
  s->tapTarget = QSizeF(200, 200);
  pump(s);
  tk::PointerTester mouse(tester);
  const QRectF surfaceRect(render()->localToGlobal(render()->surfaceRect().topLeft()), render()->surfaceRect().size());
  // The point lies outside the painted surface but inside the 200 by 200 tap target around it.
  mouse.tap(surfaceRect.topLeft() - QPointF(20, 20));
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(childTaps, 0);
}

TEST_F(CardSurfaceTest, APressableDescendantTakesThePointerDown) {
  const auto innerKey = tk::valueKey("inner");
  int inner = 0;
  auto button = tk::make<PressSurface>(tk::make<tk::SizedBox>(40, 20), innerKey);
  button->color = Qt::white;
  button->shape = AppShape::all(4);
  button->look = PressLook::tint;
  button->onPressed = [&] { ++inner; };
  auto card = tk::make<Card>(button);
  card->onPressed = [this] { ++presses; };
  // Only the card reports to the fixture's controller, so pressed() below speaks for the card and
  // not for the button inside it.
  card->statesController = &states;
  card->padding = tk::EdgeInsets{20, 20, 20, 20};
  pump(card);
  auto* innerBox = tester.renderBoxOf(innerKey);
  tk::PointerTester mouse(tester);
  mouse.down(innerBox->localToGlobal(QPointF(20, 10)));
  tester.pump();
  EXPECT_FALSE(pressed()) << "the card's own press does not start";
  mouse.up();
  tester.pumpAndSettle();
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(presses, 0);
}

TEST_F(CardSurfaceTest, HoverRepaintsOnlyWhileThePointerIsOver) {
  pump(surface(PressLook::ink));
  tk::PointerTester mouse(tester);
  // The deep copy keeps the resting picture independent of later renders.
  const QImage before = tester.render().copy();
  mouse.hover(centre());
  tester.pump();
  EXPECT_TRUE(render()->hovered());
  EXPECT_NE(tester.render(), before) << "the hover tint shows";
  mouse.hover(QPointF(2, 2));
  tester.pump();
  EXPECT_FALSE(render()->hovered());
  EXPECT_EQ(tester.render(), before);
  // needsPaint() is read without a pump in between, because drawing a frame would clear the flag
  // and hide an unwanted repaint.
  render()->setHover(Qt::red);
  EXPECT_FALSE(render()->needsPaint()) << "a new hover colour while not hovered repaints nothing";
}

TEST_F(CardSurfaceTest, HidingTheSubtreeDropsRunningSparkles) {
  theme = ThemeData::create({.platform = tk::TargetPlatform::android});
  // Both pages have the same structure and key and differ only in the flag, so the second pump
  // updates the existing state instead of mounting a new one.
  auto page = [this](bool shown) { return tk::make<tk::TickerMode>(shown, surface(PressLook::ink)); };
  pump(page(true));
  tk::PointerTester touch(tester, tk::PointerDeviceKind::touch);
  touch.tap(centre());
  tester.pump(16ms);
  ASSERT_EQ(state()->sparkles().size(), 1u) << "a touch tap on Android sparkles";
  int notified = 0;
  // Added after the burst has started, so the count covers only the drop.
  state()->sparkles().addListener([&] { ++notified; });
  pump(page(false));
  EXPECT_TRUE(state()->sparkles().isEmpty());
  EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace tavik

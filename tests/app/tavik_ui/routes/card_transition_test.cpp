// How a card route's page is drawn in motion: offsets, the covered slide and recede, clips,
// shadow and dimming, the strip beside an opaque cover, hits, and picture strips of a push
// (OV_UPDATE_REFERENCE=1 regenerates the pictures; see reference_image.h).
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/page_transition.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <stdexcept>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

using S = AnimationStatus;

// One _CardTransition around a page, its inputs set by hand.
struct Stage {
  explicit Stage(QSizeF size = {400, 300}, double dpr = 1) : tester(size, dpr) {}
  ViewTester tester;
  // Both proxies start at constant ends, fully entered and not covered, so a stage that never
  // calls set() shows a resting page. The transition keeps these same proxy objects, and set()
  // only swaps what stands behind them.
  std::shared_ptr<ProxyAnimation> animation = std::make_shared<ProxyAnimation>(kAlwaysComplete());
  std::shared_ptr<ProxyAnimation> secondary = std::make_shared<ProxyAnimation>(kAlwaysDismissed());
  ObservableDouble overdrag = std::make_shared<ValueNotifier<double>>(0);
  ObservableDouble coveringOverdrag = std::make_shared<ValueNotifier<double>>(0);
  ObservableBool recedes = std::make_shared<ValueNotifier<bool>>(false);
  ObservableBool coveredByOpaque = std::make_shared<ValueNotifier<bool>>(false);
  BorderRadius radius;
  QColor fill = Qt::transparent;
  bool glass = false;
  TextDirection direction = TextDirection::ltr;
  Brightness brightness = Brightness::light;
  WidgetRef page = ColoredBox(QColor(Qt::white));

  // Radius, fill, glass, direction, brightness and page are read here, so a test sets them before
  // calling show(); a later change needs another show(). The animations and notifiers are handed
  // over as shared objects and may change afterwards.
  void show() {
    // The page keeps its own layer, as in the card routes.
    auto t = make<_CardTransition>(animation, secondary, overdrag, coveringOverdrag, radius, fill, recedes,
                                   coveredByOpaque, glass, make<RepaintBoundary>(page));
    tester.pumpWidget(make<Theme>(ThemeData::create({.brightness = brightness}), make<Directionality>(direction, t)));
  }
  // Puts the page at a fixed point of its own motion (a, as) and of its cover's motion (s, ss),
  // then draws a frame. Status is given apart from value because the two are judged separately: a
  // value of 1 that is still forward counts as moving.
  void set(double a, S as, double s = 0, S ss = S::dismissed) {
    animation->setParent(constantAnimation(a, as));
    secondary->setParent(constantAnimation(s, ss));
    tester.pump();
  }
  _RenderCardTransition& box() const {
    // Matches the exact widget type, and the cast below relies on that type's render object. It
    // therefore needs a tree, so show() has to come first.
    Element* e = tester.find([](Element& x) { return typeid(x.widget()) == typeid(_CardTransition); });
    return *static_cast<_RenderCardTransition*>(e->renderObject());
  }
  // Built from the same brightness as the theme in show(), so expected colours match what the page
  // was drawn with.
  ColorScheme scheme() const { return ThemeData::create({.brightness = brightness})->colorScheme; }
};

// The largest difference over red, green and blue, with alpha ignored. White against (242, 242,
// 242) gives 13.
int channelGap(QRgb a, QColor b) {
  return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

}  // namespace

TEST(CardTransitionTest, OffsetsFollowTheMotionOnWholeDevicePixels) {
  struct Case {
    const char* what;
    double a, s;
    S as, ss;
    double overdrag, covering;
    bool recedes;
    TextDirection dir;
    double dpr;
    double dx;
  };
  const Case cases[] = {
      {"entering half way", 0.5, 0, S::forward, S::dismissed, 0, 0, false, TextDirection::ltr, 2, 200},
      {"entering, right to left", 0.5, 0, S::forward, S::dismissed, 0, 0, false, TextDirection::rtl, 2, -200},
      {"on whole device pixels", 0.3333, 0, S::forward, S::dismissed, 0, 0, false, TextDirection::ltr, 2, 266.5},
      {"pulled past rest", 1, 0, S::forward, S::dismissed, 0.1, 0, false, TextDirection::ltr, 1, -40},
      {"half covered slides 30 %", 1, 0.5, S::completed, S::forward, 0, 0, false, TextDirection::ltr, 1, -60},
      {"covered and the cover pulled", 1, 1, S::completed, S::completed, 0, 0.2, false, TextDirection::ltr, 1, -144},
      {"covered, right to left", 1, 0.5, S::completed, S::forward, 0, 0, false, TextDirection::rtl, 1, 60},
      {"receding does not slide", 1, 0.5, S::completed, S::forward, 0, 0, true, TextDirection::ltr, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage s(QSizeF(400, 300), c.dpr);
    s.direction = c.dir;
    s.overdrag->setValue(c.overdrag);
    s.coveringOverdrag->setValue(c.covering);
    s.recedes->setValue(c.recedes);
    // The direction must be set by now, since show() builds it into the tree.
    s.show();
    s.set(c.a, c.as, c.s, c.ss);
    EXPECT_DOUBLE_EQ(s.box().dx(), c.dx);
    // Holds for every row, including the page pulled at value 1 and the one whose cover has
    // settled: being covered also counts as moving.
    EXPECT_TRUE(s.box().moving());
  }
}

TEST(CardTransitionTest, AtRestThePageIsDrawnPlainlyOverItsFill) {
  Stage s;
  s.page = make<SizedBox>(400.0, 300.0);  // draws nothing: the fill shows through
  s.fill = QColor(10, 200, 30);
  s.radius = BorderRadius::circular(24);
  s.show();
  // Moving first proves that the clip layers exist, so the zero further down shows them being
  // dropped at rest rather than never made.
  s.set(0.5, S::forward);
  EXPECT_GT(s.box().retainedLayers(), 0) << "a moving card is clipped";
  s.set(1, S::completed);
  EXPECT_FALSE(s.box().moving());
  EXPECT_EQ(s.box().retainedLayers(), 0) << "a page at rest carries no extra layers";
  const QImage img = s.tester.render();
  // With radius 24 the centre of pixel (1, 1) lies about 32 px from the corner's centre at (24,
  // 24), so a rounded clip would have cut it away.
  EXPECT_EQ(channelGap(img.pixel(1, 1), s.fill), 0) << "the fill reaches the very corner: no clip";
  EXPECT_EQ(channelGap(img.pixel(200, 150), s.fill), 0);
}

TEST(CardTransitionTest, CoveredPagesAreDimmedAndRecedingPagesShrinkOverTheSurface) {
  // Half covered, sliding: 60 px toward the start, black at 5 % over the page.
  {
    Stage s;
    s.show();
    s.set(1, S::completed, 0.5, S::forward);
    const QImage img = s.tester.render();
    // Black at 5 % over white leaves 255 × 0.95 = 242.25; the tolerance of 1 takes up rounding.
    EXPECT_LE(channelGap(img.pixel(100, 150), QColor(242, 242, 242)), 1);
    // The card now spans −60 to 340, so x = 395 is off it. darker(105) divides by 1.05, a factor
    // of about 0.952 rather than 0.95, hence the wider tolerance.
    EXPECT_LE(channelGap(img.pixel(395, 150), s.scheme().surfaceContainerLowest.darker(105)), 3)
        << "beside the slid card lies the backdrop, dimmed";
  }
  // Fully covered, receding: shrunk about the centre, black at 15 %, the surface around it.
  {
    Stage s;
    s.recedes->setValue(true);
    s.page = ColoredBox(QColor(Qt::red));
    s.show();
    s.set(1, S::completed, 1, S::completed);
    // The shrink is a fixed length over the width, capped at 20 %. Here 34.667 / 400 is about
    // 0.087, below the cap, so k is about 0.913 and the card about 365 px wide. The cap would take
    // over below a width of about 173 px.
    const double k = 1 - std::min(34.667 / 400, 1 - 0.8);
    const QRectF card = s.box().cardRect();
    EXPECT_NEAR(card.width(), 400 * k, 1e-9);
    EXPECT_NEAR(card.center().x(), 200, 1e-9);
    EXPECT_NEAR(card.center().y(), 150, 1e-9);
    const QImage img = s.tester.render();
    QColor expected = SurfaceLevelExt::colorOf(SurfaceLevel::page, s.scheme());
    // The dimming covers the surroundings as well as the card, so the surface colour is scaled by
    // the same 0.85 as the red page below.
    expected.setRgbF(expected.redF() * 0.85, expected.greenF() * 0.85, expected.blueF() * 0.85);
    EXPECT_LE(channelGap(img.pixel(2, 2), expected), 1) << "the surface outside the receded card, dimmed";
    EXPECT_LE(channelGap(img.pixel(200, 150), QColor(int(255 * 0.85 + 0.5), 0, 0)), 1);
  }
}

// The clip depends on the radius alone and the shadow on the brightness alone; the three rows
// change one input at a time from the rounded, light case.
TEST(CardTransitionTest, ClipsAndShadowsDependOnRadiusAndBrightness) {
  struct Case {
    const char* what;
    double radius;
    Brightness brightness;
    bool clipped, shadow;
  };
  for (const Case& c : {Case{"rounded, light", 20, Brightness::light, true, true},
                        Case{"square corners are never clipped", 0, Brightness::light, false, true},
                        Case{"no shadow in dark mode", 20, Brightness::dark, true, false}}) {
    SCOPED_TRACE(c.what);
    Stage s;
    s.radius = BorderRadius::circular(c.radius);
    s.brightness = c.brightness;
    s.page = ColoredBox(QColor(Qt::blue));
    s.show();
    s.set(0.5, S::forward);
    const QImage img = s.tester.render();
    // The card's top-left corner sits at x = 200.
    const QRgb corner = img.pixel(201, 1), beside = img.pixel(196, 150), far = img.pixel(100, 150);
    // At radius 20 the centre of pixel (201, 1) is about 26 px from the corner's centre, so a
    // clipped card shows the backdrop there. A gap above 100 tells backdrop from blue page in
    // either brightness.
    EXPECT_EQ(channelGap(corner, Qt::blue) > 100, c.clipped) << "the corner is cut away";
    // Both samples lie left of the card, 4 px and 100 px from its edge; they can differ only if
    // something is drawn beside the card.
    EXPECT_EQ(beside != far, c.shadow) << "a soft shadow on the leading edge";
    EXPECT_EQ(s.box().retainedLayers() > 0, c.clipped);
  }
}

TEST(CardTransitionTest, OnlyTheStripBesideAnOpaqueCoverIsPainted) {
  struct Case {
    const char* what;
    double covered;
    double radius;
    bool glass;
    TextDirection dir;
    std::optional<QRectF> clip;
    std::vector<QRectF> corners;
  };
  const double h = 300;
  const Case cases[] = {
      {"square corners", 0.5, 0, false, TextDirection::ltr, QRectF(0, 0, 201, h), {}},
      {"rounded corners widen the strip", 0.5, 20, false, TextDirection::ltr, QRectF(0, 0, 238, h), {}},
      {"glass widens it further", 0.5, 20, true, TextDirection::ltr, QRectF(0, 0, 293, h), {}},
      {"right to left", 0.5, 20, false, TextDirection::rtl, QRectF(162, 0, 238, h), {}},
      {"the cover nearly gone: its end corners show",
       0.95,
       20,
       false,
       TextDirection::ltr,
       QRectF(0, 0, 58, h),
       {QRectF(QPointF(382, 0), QPointF(400, 38)), QRectF(QPointF(382, h - 38), QPointF(400, h))}},
      {"a strip reaching past the box paints everything", 0.05, 20, false, TextDirection::ltr, std::nullopt, {}},
      {"fully covered paints nothing special", 1, 20, false, TextDirection::ltr, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage s;
    s.radius = BorderRadius::circular(c.radius);
    s.glass = c.glass;
    s.direction = c.dir;
    s.coveredByOpaque->setValue(true);
    s.show();
    s.set(1, S::completed, c.covered, c.covered == 1 ? S::completed : S::forward);
    const auto regions = s.box().uncoveredRegions(s.box().cardRect(), s.box().covered());
    // Stops the test on a mismatch, so the dereferences below have values on both sides.
    ASSERT_EQ(regions.has_value(), c.clip.has_value());
    if (!regions) continue;
    EXPECT_EQ(regions->clip, *c.clip);
    EXPECT_EQ(regions->corners, c.corners);
  }
  // Not covered by an opaque card, or receding: the whole page is painted.
  Stage s;
  s.show();
  s.set(1, S::completed, 0.5, S::forward);
  EXPECT_FALSE(s.box().uncoveredRegions(s.box().cardRect(), 0.5));
  s.coveredByOpaque->setValue(true);
  // The cover is still marked opaque here: receding alone is enough to give up the strip.
  s.recedes->setValue(true);
  EXPECT_FALSE(s.box().uncoveredRegions(s.box().cardRect(), 0.5));
}

// At radius 20 the corners reach between 36 and 37 px along the edge, further than the radius
// itself. A strip from 37 to 137 is clear of them, while one from 37 to 364 runs into the end
// corners, which begin just past 363. A strip may touch the top and bottom edges but not leave the
// card.
TEST(CardTransitionTest, AStripInTheStraightPartOfTheCardSkipsTheClip) {
  Stage s;
  s.radius = BorderRadius::circular(20);
  s.show();
  s.set(1, S::completed);
  const QRectF card(0, 0, 400, 300);
  EXPECT_TRUE(s.box().insideCardInterior(QRectF(37, 0, 100, 300), card));
  EXPECT_FALSE(s.box().insideCardInterior(QRectF(36, 0, 100, 300), card)) << "reaches the start corners";
  EXPECT_FALSE(s.box().insideCardInterior(QRectF(37, 0, 327, 300), card)) << "reaches the end corners";
  EXPECT_FALSE(s.box().insideCardInterior(QRectF(37, -1, 100, 300), card));
}

TEST(CardTransitionTest, TapsAndPaintTransformsFollowTheDrawnCard) {
  Stage s;
  std::vector<QPointF> taps;
  auto detector = make<GestureDetector>(make<SizedBox>(400.0, 300.0));
  // The child draws nothing, so the detector has to claim the whole area itself for taps to land.
  detector->behavior = HitTestBehavior::opaque;
  detector->onTapDown = [&](const TapDetails& d) { taps.push_back(d.localPosition); };
  auto key = valueKey("page");
  s.page = make<KeyedSubtree>(detector, key);
  s.show();
  s.set(0.5, S::forward);
  PointerTester mouse(s.tester);
  mouse.tap(QPointF(300, 100));
  s.tester.pump(100ms);
  ASSERT_EQ(taps.size(), 1u);
  // The card is shifted by 200, so a tap at x = 300 arrives at 100 in the page's own coordinates.
  EXPECT_EQ(taps[0], QPointF(100, 100)) << "where the page is seen";
  RenderBox* page = s.tester.renderBoxOf(key);
  EXPECT_EQ(page->localToGlobal(QPointF()), QPointF(200, 0));
  // Measured at rest, the page reports no motion.
  EXPECT_EQ(measureAtRest([&] { return page->localToGlobal(QPointF()); }), QPointF(0, 0));
  mouse.tap(QPointF(100, 100));
  s.tester.pump(100ms);
  EXPECT_EQ(taps.size(), 1u) << "the uncovered left half holds no page";
}

// The inner call must put back the state it found, not simply switch measuring off: otherwise the
// outer function would see false after it and return 0 instead of 7. The throwing case checks that
// the state is also restored while the exception passes through.
TEST(CardTransitionTest, MeasureAtRestNestsAndRestoresOnFailure) {
  EXPECT_FALSE(isMeasuringAtRest());
  EXPECT_EQ(measureAtRest([] {
              const bool inner = measureAtRest([] { return isMeasuringAtRest(); });
              return inner && isMeasuringAtRest() ? 7 : 0;
            }),
            7);
  EXPECT_FALSE(isMeasuringAtRest());
  EXPECT_THROW(measureAtRest([]() -> int { throw std::runtime_error("measure"); }), std::runtime_error);
  EXPECT_FALSE(isMeasuringAtRest());
}

TEST(CardTransitionTest, InputChangesRepaintWithoutRelayout) {
  Stage s;
  s.show();
  s.set(0.5, S::forward);
  const QImage before = s.tester.render();
  s.overdrag->setValue(0.25);  // observed: no rebuild needed
  s.tester.pump();
  // (1 − 0.5 − 0.25) × 400 = 100: the pull adds to the animation's value.
  EXPECT_DOUBLE_EQ(s.box().dx(), 100);
  EXPECT_NE(s.tester.render(), before);
  EXPECT_FALSE(s.box().needsLayout());
}

// A card page pushed over a page with content, at fixed times of its spring, left to right:
// the first frame, 48, 112 and 208 ms, then settled. The second row is the pop at the same
// times.
TEST(CardTransitionPictureTest, PushAndPopStrip) {
  const QSizeF size(160, 120);
  auto content = [](QColor band) {
    // The block sits at the left, off centre, so a sideways shift of the page is plain in the
    // picture.
    auto column = make<Column>(std::vector<WidgetRef>{make<SizedBox>(160.0, 24.0, ColoredBox(band)),
                                                      make<Padding>(EdgeInsets{12, 12, 12, 12},
                                                                    make<SizedBox>(64.0, 40.0, ColoredBox(band.darker(140))))});
    column->crossAxisAlignment = CrossAxisAlignment::start;
    return ColoredBox(QColor(Qt::white), column);
  };
  ViewTester tester(size);
  MediaQueryData m = tester.mediaData();
  m.refreshRate = 0;
  tester.setMediaData(m);
  auto home = std::make_shared<PageRoute>([&](BuildContext&) { return content(QColor(70, 120, 200)); });
  tester.pumpWidget(make<Theme>(ThemeData::create({}), make<Navigator>(std::vector<PageRef>{}, nullptr,
                                                                        std::vector<RouteRef>{home})));
  NavigatorState* nav = tester.findState<NavigatorState>();
  const std::vector<Duration> times{0ms, 48ms, 64ms, 96ms};  // steps between the frames taken
  // Five columns by two rows of 160 × 120 frames, 800 × 240 in all; the fifth column is filled
  // after settling.
  QImage strip(int(size.width()) * 5, int(size.height()) * 2, QImage::Format_ARGB32);
  strip.fill(Qt::black);
  QPainter p(&strip);
  for (int row = 0; row < 2; ++row) {
    if (row == 0) {
      nav->push(std::make_shared<CardPageRoute>([&](BuildContext&) { return content(QColor(220, 120, 60)); }));
      tester.pump();  // the page's own first frame, before it moves
    } else
      nav->pop();
    for (size_t i = 0; i < times.size(); ++i) {
      tester.pump(times[i]);
      p.drawImage(QPointF(i * size.width(), row * size.height()), tester.render());
    }
    // Also finishes the push before the next row, so the pop starts from a page at rest.
    tester.pumpAndSettle();
    p.drawImage(QPointF(4 * size.width(), row * size.height()), tester.render());
  }
  // The painter must let go of the image before it is compared.
  p.end();
  expectMatchesReference(strip, "card_push_pop_strip");
}

// Card states drawn directly, with rounded corners: entering at 0.6 (light and dark), half
// covered, receding and the strip beside an opaque cover.
TEST(CardTransitionPictureTest, StatesStrip) {
  const QSizeF size(160, 120);
  struct Case {
    double a, s;
    S as, ss;
    bool recedes, opaque;
    Brightness b;
  };
  const Case cases[] = {{0.6, 0, S::forward, S::dismissed, false, false, Brightness::light},
                        {0.6, 0, S::forward, S::dismissed, false, false, Brightness::dark},
                        {1, 0.5, S::completed, S::forward, false, false, Brightness::light},
                        {1, 0.7, S::completed, S::forward, true, false, Brightness::light},
                        {1, 0.5, S::completed, S::forward, false, true, Brightness::light}};
  QImage strip(int(size.width()) * 5, int(size.height()), QImage::Format_ARGB32);
  strip.fill(Qt::black);
  QPainter p(&strip);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // A new stage for each state, so no notifier or animation value carries over to the next
    // picture. No cover is ever drawn: the covered states show only what the lower page paints. At
    // this width the first state is shifted by 0.4 × 160 = 64 px.
    Stage s(size);
    s.radius = BorderRadius::circular(16);
    s.brightness = c.b;
    s.recedes->setValue(c.recedes);
    s.coveredByOpaque->setValue(c.opaque);
    s.page = ColoredBox(QColor(Qt::white), make<Center>(make<SizedBox>(60.0, 40.0, ColoredBox(QColor(60, 160, 90)))));
    s.show();
    s.set(c.a, c.as, c.s, c.ss);
    p.drawImage(QPointF(i * size.width(), 0), s.tester.render());
  }
  p.end();
  expectMatchesReference(strip, "card_states_strip");
}

/*
 * Checks the loading indicators at chosen phases and over time. Static functions such as
 * ArcGeometry::of, hopHeight and segmentsAt map a phase between 0 and 1 to a shape and are tested
 * by their numbers, while the widgets run in a ViewTester whose time is moved on by pumps. Some
 * tests pump time before they mount a widget, since a phase taken from the shared clock only shows
 * when the widget starts late. The picture tests hold the phase still, with animations off or a
 * constant animation, so that the frame doesn't depend on time.
 */
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/progress/loading.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/animation/curves.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

TEST(ArcGeometryTest, StrokeAndRadiusFollowTheEdge) {
  struct Row {
    double edge, stroke;
    bool paints;
  };
  // The stroke is a ninth of the edge, held between 1.5 and 4: 24 gives 2.67, 10 would give 1.11
  // and is raised to 1.5, 60 would give 6.67 and is cut to 4. At edges of 1.8 and 1 no positive
  // radius is left, which the table counts as not painting.
  const std::vector<Row> rows = {{13.5, 1.5, true}, {10, 1.5, true}, {24, 24.0 / 9, true}, {36, 4, true}, {60, 4, true},
                                 {1.8, 1.5, false}, {1.0, 1.5, false}};
  for (const auto& r : rows) {
    const ArcGeometry g = ArcGeometry::of(r.edge, 0);
    EXPECT_NEAR(g.strokeWidth, r.stroke, 1e-9) << r.edge;
    EXPECT_EQ(g.radius > 0, r.paints) << r.edge;
  }
  // The arc's length breathes between a tenth and 0.62 of a turn twice per loop.
  EXPECT_NEAR(ArcGeometry::of(24, 0).sweepTurns, 0.1, 1e-9);
  EXPECT_NEAR(ArcGeometry::of(24, 0.25).sweepTurns, 0.62, 1e-9);
  EXPECT_NEAR(ArcGeometry::of(24, 0.25).startTurns, 0.75 + 0.14, 1e-9);
  EXPECT_NEAR(ArcGeometry::of(24, 0.5).sweepTurns, 0.1, 1e-9);
  EXPECT_NEAR(ArcGeometry::of(24, 0.25).pulseAlpha, 0.8, 1e-9);
}

TEST(RelayPainterTest, HopsUpAndDownThenRests) {
  // A hop takes the first half of the phase: up to 30 at 0.25, down to 0 at 0.5, then rest. The
  // fall at t is 30 minus the rise at t − 0.25, so as the rise slows towards the top, the fall
  // slows towards the pad, and at 0.4999 it is already within a thousandth of 0.
  EXPECT_EQ(_RelayPainter::hopHeight(0), 0);
  EXPECT_NEAR(_RelayPainter::hopHeight(0.25), 30, 1e-9);
  EXPECT_GT(_RelayPainter::hopHeight(0.125), 15);  // quick off the pad
  EXPECT_NEAR(_RelayPainter::hopHeight(0.3), 30 - _RelayPainter::hopHeight(0.05), 1e-9);  // the fall mirrors the rise
  EXPECT_NEAR(_RelayPainter::hopHeight(0.4999), 0, 1e-3);
  EXPECT_EQ(_RelayPainter::hopHeight(0.7), 0);
  EXPECT_NEAR(_RelayPainter::radiusOf(1, 0), 1.055, 1e-9);
  EXPECT_NEAR(_RelayPainter::radiusOf(2, 0), 0.92, 1e-9);
  // QPainterPath stores the closing line back to the start as an element of its own, which makes
  // 97 out of 96 points.
  for (const auto& s : _RelayPainter::shapes()) EXPECT_EQ(s.elementCount(), 97);  // 96 points, closed
}

TEST(ActivityIndicatorTest, IndicatorsMadeApartTurnInPhase) {
  tk::ViewTester tester(QSizeF(100, 100));
  auto first = tk::valueKey(1), second = tk::valueKey(2);
  // The key lets the later pump match this indicator to its existing element, so its state keeps
  // running while the new one is mounted beside it.
  tester.pumpWidget(tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<ActivityIndicator>(24.0, std::nullopt, false, first)}));
  // The first indicator runs for about a second before the second exists. If each counted from its
  // own start, they would stay about 0.32 of a 3200 ms loop apart.
  tester.pump(1000ms);
  tester.pump(16ms);
  tester.pumpWidget(tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<ActivityIndicator>(24.0, std::nullopt, false, first),
                                                                 tk::make<ActivityIndicator>(24.0, std::nullopt, false, second)}));
  auto states = tester.findAll([](tk::Element& e) { return dynamic_cast<_ActivityIndicatorState*>(e.stateBase()) != nullptr; });
  ASSERT_EQ(states.size(), 2u);
  auto* a = static_cast<_ActivityIndicatorState*>(states[0]->stateBase());
  auto* b = static_cast<_ActivityIndicatorState*>(states[1]->stateBase());
  for (int i = 0; i < 5; ++i) {
    tester.pump(16ms);
    // A 16 ms frame is 0.005 of the loop, so the tolerance lets the two differ by one frame but
    // not by two.
    EXPECT_NEAR(a->progress()->value(), b->progress()->value(), 0.006) << i;  // within a frame of 3200 ms
  }
}

TEST(ActivityIndicatorTest, LargeFormRisesOverItsFirst240Ms) {
  tk::ViewTester tester(QSizeF(300, 600));
  tester.pump(700ms);  // the shared loop is somewhere mid-way
  tester.pumpWidget(tk::make<ActivityIndicator>(std::nullopt, std::nullopt, true));
  auto* s = tester.findState<_ActivityIndicatorState>();
  ASSERT_TRUE(s->rise());
  // The rise counts from the mount and starts near 0, although 700 ms have already gone by on the
  // clock.
  EXPECT_NEAR(s->rise()->value(), 0, 0.02);
  tester.pump(16ms);
  tester.pump(120ms);
  // 120 of 240 ms is the middle of the rise; the tolerance leaves room for the 16 ms frame pumped
  // before.
  EXPECT_NEAR(s->rise()->value(), tk::Curves::easeOutCubic->transform(120.0 / 240), 0.06);
  tester.pump(130ms);
  // By now 16 + 120 + 130 = 266 ms have passed, more than the rise takes.
  EXPECT_EQ(s->rise()->value(), 1);
  tester.pump(600ms);
  EXPECT_EQ(s->rise()->value(), 1);  // done stays done as the loop comes round again
}

TEST(LoadingBarTest, SegmentsAndPresence) {
  // Each segment is a start and an end as fractions of the bar's width; where the two are equal,
  // it covers nothing.
  const auto [one, two] = LoadingBar::segmentsAt(0);
  EXPECT_EQ(one.first, 0);
  EXPECT_EQ(one.second, 0);  // nothing drawn at the start of the loop
  EXPECT_EQ(two.second, 0);
  const auto [late, lateTwo] = LoadingBar::segmentsAt(1);
  EXPECT_EQ(late.first, 1);  // the first segment has run off the end
  EXPECT_NEAR(lateTwo.first, 1, 1e-9);
  EXPECT_NEAR(lateTwo.second, 1, 1e-9);

  tk::ViewTester tester(QSizeF(200, 100));
  auto pump = [&](bool loading) {
    // The width is fixed, but Align leaves the height loose so that the bar can choose its own.
    // Under a fixed height it could not collapse to 0.
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(200.0, std::nullopt, tk::make<LoadingBar>(loading))));
  };
  pump(false);
  auto* s = tester.findState<_LoadingBarState>();
  // Reads the laid-out height in pixels, unlike the state's height(), which is expected between 0
  // and 1 further down. A bar that isn't found gives −1 and so fails the checks for 0 as well as
  // for 3.
  auto barHeight = [&] {
    tk::RenderBox* box = nullptr;
    tester.find([&](tk::Element& e) {
      if (dynamic_cast<const LoadingBar*>(&e.widget())) box = dynamic_cast<tk::RenderBox*>(e.renderObject());
      return box != nullptr;
    });
    return box ? box->size().height() : -1.0;
  };
  EXPECT_EQ(barHeight(), 0);
  pump(true);
  // From rest the bar takes its full 3 pixels as soon as it is switched on, with no time pumped
  // yet. The frames that follow are there for the presence to reach 1.
  EXPECT_EQ(barHeight(), 3);
  tester.pump(16ms);
  tester.pump(300ms);
  EXPECT_EQ(s->presence()->value(), 1);
  EXPECT_TRUE(s->loop()->isAnimating());
  pump(false);
  tester.pump(16ms);
  tester.pump(100ms);
  // Caught 116 ms into the collapse, so the next switch has a partial height to return from.
  const double h = s->height();
  EXPECT_GT(h, 0);
  EXPECT_LT(h, 1);
  pump(true);  // switched on before it collapsed: it grows back from where it is
  EXPECT_NEAR(s->height(), h, 0.05);
  pump(false);
  tester.pump(16ms);
  tester.pump(250ms);
  tester.pump(16ms);
  // After 16 + 250 + 16 = 282 ms the collapse is over. The loop has to stop with it, or a hidden
  // bar would keep asking for frames.
  EXPECT_FALSE(s->loop()->isAnimating());
  EXPECT_EQ(barHeight(), 0);
}

TEST(LinearProgressTest, SpansAndAccessibilityValues) {
  struct Row {
    double value;
    const char* text;
    bool fills;
  };
  const std::vector<Row> rows = {{1.3, "130%", true}, {-0.2, "-20%", false}, {0.456, "46%", true}, {0, "0%", false}};
  for (const auto& r : rows) {
    // The spoken value comes from the raw number, so 1.3 reads 130%, while the span gets the
    // clamped one. For −0.2 that is 0, and a value of 0 has no span at all rather than an empty
    // one.
    EXPECT_EQ(LinearProgressIndicator::semanticsValueOf(r.value), QString::fromLatin1(r.text));
    EXPECT_EQ(LinearProgressIndicator::spanOf(std::clamp(r.value, 0.0, 1.0), 100, tk::TextDirection::ltr).has_value(), r.fills);
  }
  EXPECT_EQ(*LinearProgressIndicator::spanOf(1.0, 100, tk::TextDirection::ltr), std::make_pair(0.0, 100.0));
  // Right to left, the fill grows from the right edge: a quarter of 100 covers 75 to 100.
  EXPECT_EQ(*LinearProgressIndicator::spanOf(0.25, 100, tk::TextDirection::rtl), std::make_pair(75.0, 100.0));
}

TEST(SkeletonPillTest, PulsesInPhaseAndRestsWithAnimationsOff) {
  EXPECT_EQ(skeletonPulse(0), 1);
  EXPECT_NEAR(skeletonPulse(0.5), 0.5, 1e-12);
  tk::ViewTester tester(QSizeF(100, 100));
  tester.pump(400ms);
  tester.pumpWidget(tk::make<SkeletonPill>(40.0, 10.0));
  auto* s = tester.findState<_SkeletonPillState>();
  // A phase of 0.25 after 400 ms fits a pulse of 1600 ms; a controller started from 0 with the
  // pill would still be near 0 here.
  EXPECT_NEAR(s->controller()->value(), 0.25, 0.02);  // phase from the clock, not from the pill's start
  EXPECT_TRUE(s->controller()->isAnimating());
  tk::MediaQueryData data = tester.mediaData();
  data.disableAnimations = true;
  tester.setMediaData(data);
  tester.pump(16ms);
  EXPECT_FALSE(s->controller()->isAnimating());
  // Stopping the controller alone would freeze the pill at whatever opacity its phase had; at rest
  // it must be fully opaque.
  EXPECT_EQ(s->opacity(), 1);
}

// A text placeholder is one line of its style high and the given width, holding a pill of the
// scaled font size (14 without one), and is left out of semantics.
TEST(SkeletonTextTest, SizesItsPillToTheTextLine) {
  // The font size is the placeholder's own if it has one, otherwise the ambient one, otherwise 14,
  // times the scale. In the last case 18 wins over 12 and doubles to 36.
  struct Case {
    std::optional<double> ambientSize, ownSize;
    double scale;
    double pillHeight;
  } cases[] = {{std::nullopt, std::nullopt, 1, 14}, {std::nullopt, 20.0, 1, 20}, {12.0, std::nullopt, 1, 12},
               {12.0, 18.0, 2, 36}};
  for (const Case& c : cases) {
    tk::ViewTester tester(QSizeF(300, 200));
    tk::MediaQueryData data = tester.mediaData();
    data.textScaler = tk::TextScaler::linear(c.scale);
    tester.setMediaData(data);
    // Stays empty without an own size, so that the ambient style decides.
    std::optional<tk::TextStyle> own;
    if (c.ownSize) {
      own = tk::TextStyle{};
      own->fontSize = c.ownSize;
    }
    tk::TextStyle ambient;
    ambient.fontSize = c.ambientSize;
    // Center loosens the constraints; under tight ones the placeholder could not keep its own
    // width of 120.
    tester.pumpWidget(tk::make<tk::DefaultTextStyle>(ambient, tk::make<tk::Center>(tk::make<SkeletonText>(120.0, own, tk::valueKey("s")))));
    auto* box = tester.renderBoxOf(tk::valueKey("s"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size().width(), 120);
    auto* pill = tester.findWidget<SkeletonPill>();
    ASSERT_TRUE(pill);
    const auto& w = static_cast<const SkeletonPill&>(pill->widget());
    EXPECT_EQ(w.width, 120);
    EXPECT_DOUBLE_EQ(w.height, c.pillHeight);
    EXPECT_GE(box->size().height(), c.pillHeight) << "at least a line of the style";
    // The tree is built for the whole view, so an empty root shows that neither the text nor the
    // pill adds a node.
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    EXPECT_TRUE(tree.label.isEmpty() && tree.children.empty()) << "not even the line's space";
  }
}

TEST(LoadingPictureTest, MatchesReference) {
  tk::ViewTester tester(QSizeF(160, 150));
  // Animations off: every indicator shows a fixed frame of its still form.
  tk::MediaQueryData data = tester.mediaData();
  // Set before the first widget is pumped, so the indicators are mounted with animations already
  // off.
  data.disableAnimations = true;
  tester.setMediaData(data);
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      tk::make<LoadingBar>(true),
      tk::make<tk::SizedBox>(std::nullopt, 8.0),
      tk::make<tk::SizedBox>(140.0, std::nullopt, tk::make<LinearProgressIndicator>(0.4, QColor(0xE0, 0xE0, 0xE6))),
      tk::make<tk::SizedBox>(std::nullopt, 8.0),
      tk::make<SkeletonPill>(100.0, 12.0),
  });
  tester.pumpWidget(tk::ColoredBox(Qt::white, column));
  expectMatchesReference(tester.render(), "loading_still");
}

// The indicators' painters at fixed phases: the arc a little past its start (it runs clockwise
// from +x), the relay with its first shape at the top of its hop.
TEST(IndicatorPictureTest, MatchesReference) {
  QImage image(200, 110, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
  const QColor color(0x65, 0x55, 0x8F);
  // The arcs take two 36-pixel boxes with 4 pixels between them, and the relay takes the 70 pixels
  // below y = 40, down to the image's height of 110. Each shift is undone by a restore, so the
  // offsets count from the corner.
  _ArcPainter(tk::constantAnimation(0.05), color, true).paint(canvas, QSizeF(36, 36));
  canvas.save();
  canvas.translate(40, 0);
  _ArcPainter(tk::constantAnimation(0.25), color, false).paint(canvas, QSizeF(36, 36));
  canvas.restore();
  canvas.save();
  canvas.translate(0, 40);
  _RelayPainter(tk::constantAnimation(0.25), tk::kAlwaysComplete(), nullptr, color, true).paint(canvas, QSizeF(200, 70));
  canvas.restore();
  // The painter has to let go of the image before it is converted and compared.
  painter.end();
  expectMatchesReference(image.convertToFormat(QImage::Format_ARGB32), "indicators");
}

TEST(RelayPainterTest, ShrinksToNothingAsItsPresenceGoes) {
  auto paintWith = [](double presence) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
    // The phase is 0.7 in each call, so a difference in ink comes from the presence alone.
    _RelayPainter(tk::constantAnimation(0.7), tk::kAlwaysComplete(), tk::constantAnimation(presence), Qt::black, true)
        .paint(canvas, QSizeF(100, 100));
    painter.end();
    // A null rectangle united with a pixel becomes that pixel, so this grows into the bounding box
    // of what isn't white and stays empty if nothing was drawn.
    QRect inked;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) inked |= QRect(x, y, 1, 1);
    return inked;
  };
  EXPECT_TRUE(paintWith(0).isEmpty());
  const QRect full = paintWith(1), half = paintWith(0.5);
  EXPECT_FALSE(full.isEmpty());
  // Half the presence should give about half the width; 0.6 leaves room for edges rounded to whole
  // pixels.
  EXPECT_LT(half.width(), full.width() * 0.6);  // grows out of its centre
  EXPECT_NEAR(half.center().x(), 50, 2);
}

}  // namespace
}  // namespace tavik

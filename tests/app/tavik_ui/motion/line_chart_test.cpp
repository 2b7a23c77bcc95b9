/*
 * Checks the line chart from its sample window up to its pixels. A _Series holds a fixed number of
 * samples, newest last, together with a blurred copy, and LineChartGeometry turns it into a line
 * and a fill path that the painter draws. On each update the state of LineChart keeps, slides or
 * rebuilds that series. The window is longer than the visible part: a capacity of 10 gives 10 + 4
 * + 1 = 15 samples, and the geometry tests build on that. The last tests cover the shares and gaps
 * of ProportionBar and a picture of both charts.
 */
#include "app/tavik_ui/charts/line_chart.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// Counts from one step up rather than from zero, so a real sample can't be mistaken for the zeros
// that pad a short window.
std::vector<double> ramp(int n, double step = 1) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(i * step);
  return v;
}

TEST(SeriesTest, WindowPadsWithZerosOnTheLeftAndKeepsTheNewest) {
  struct Case {
    std::vector<double> values;
    int length;
    std::vector<double> raw;
  };
  const std::vector<Case> cases = {
      {{}, 4, {0, 0, 0, 0}},
      {{5, 6}, 4, {0, 0, 5, 6}},
      {{1, 2, 3, 4, 5, 6}, 4, {3, 4, 5, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(_Series::of(c.values, c.length)->raw(), c.raw);
  const auto empty = _Series::of({}, 9);
  for (double b : empty->blurred()) EXPECT_EQ(b, 0);
}

TEST(SeriesTest, AppendSlidesByExactlyTheNewSamples) {
  const auto s = _Series::of(ramp(10), 10);
  const auto t = s->append({100, 200, 300});
  // Ten samples stay ten: the three appended values push out 1, 2 and 3, and 4 becomes the oldest.
  const std::vector<double> expected = {4, 5, 6, 7, 8, 9, 10, 100, 200, 300};
  EXPECT_EQ(t->raw(), expected);
  EXPECT_EQ(s->raw(), ramp(10));  // the old series is untouched
  // More new samples than the window: only the newest stay.
  EXPECT_EQ(s->append(ramp(12, 10))->raw(), std::vector<double>({30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));
}

TEST(SeriesTest, BlurRenormalisesAtTheEnds) {
  const auto& k = _Series::kernel();
  // Both values fit exp(−i² / 4.5), a Gaussian with a sigma of 1.5: i = 1 gives 0.8007 and i = 4
  // gives 0.0286.
  EXPECT_NEAR(k[1], 0.8007, 1e-4);
  EXPECT_NEAR(k[4], 0.0286, 1e-4);
  std::vector<double> raw(12, 0.0);
  raw[0] = 1;
  const auto b = _Series::blur(raw);
  // The first sample sees only itself and four to its right.
  const double firstWeights = k[0] + k[1] + k[2] + k[3] + k[4];
  EXPECT_NEAR(b[0], 1 / firstWeights, 1e-12);
  // Sample 4 sees all nine samples from 0 to 8, so it divides by the full sum of weights, and the
  // 1 sits four steps away and counts with k[4]. Sample 5 is five steps away, past the radius, and
  // gets exactly zero.
  EXPECT_NEAR(b[4], k[4] / (firstWeights + k[1] + k[2] + k[3] + k[4]), 1e-12);
  EXPECT_EQ(b[5], 0);
  // A constant window stays constant (renormalised, not padded with zeros).
  for (double v : _Series::blur(std::vector<double>(12, 7.0))) EXPECT_NEAR(v, 7, 1e-12);
}

TEST(SeriesTest, SlopesAreFlatAtTheEndsAndHeldWithinThreeTimesTheValue) {
  // An inner slope is half the difference between the two neighbours, limited to three times the
  // sample's own value in either direction. For a cubic whose control points lie a third of a step
  // from the sample, that limit keeps them at or above zero.
  const auto m = _Series::slopesOf({0, 1, 10, 0.5, 0});
  EXPECT_EQ(m.front(), 0);
  EXPECT_EQ(m.back(), 0);
  EXPECT_EQ(m[1], 3);      // (10 − 0) / 2 = 5, held to 3·1
  EXPECT_EQ(m[2], -0.25);  // (0.5 − 1) / 2
  EXPECT_EQ(m[3], -1.5);   // (0 − 10) / 2 = −5, held to −3·0.5
  // The plain slope would be (5 − 0) / 2 = 2.5, but a limit of 3·(−2) puts the upper bound below
  // the lower one, which std::clamp doesn't allow.
  EXPECT_EQ(_Series::slopesOf({0, -2, 5})[1], 0);  // a stray negative sample is flat, not undefined
}

TEST(LineChartGeometryTest, PointsSpanTheBoxAndScaleAgainstThePeakOrTheFloor) {
  const QSizeF size(100, 50);
  // Quiet traffic is scaled against the floor and stays low.
  const auto quiet = _Series::of(std::vector<double>(20, 1000), 10 + _Series::radius + 1);
  const auto g = LineChartGeometry::of(*quiet, 10, size, 8192);
  EXPECT_EQ(g.peak, 8192);
  EXPECT_NEAR(g.line.currentPosition().x(), 100, 1e-9);  // the newest point sits on the right edge
  // The box is 50 high with 2 pixels kept free at the top, so full scale is 48 pixels. 1000 / 8192
  // of that is about 5.9, which puts the line at y ≈ 44.1.
  EXPECT_NEAR(g.line.currentPosition().y(), 50 - 1000 * 48 / 8192.0, 1e-9);
  // The first point lies capacity − 1 + radius + 1 steps left of the right edge (outside the box).
  EXPECT_NEAR(g.line.elementAt(0).x, 100 - 14 * (100 / 9.0), 1e-9);
  // A burst rescales the curve: its top is 2 pixels below the box's top.
  std::vector<double> burst(20, 0.0);
  // The series keeps the last 15 of the 20 values, so the burst lands at index 12 of the window,
  // two samples before the newest.
  burst[17] = 1e6;
  const auto loud = _Series::of(burst, 15);
  const auto h = LineChartGeometry::of(*loud, 10, size, 8192);
  EXPECT_GT(h.peak, 8192);
  double top = 1e9;
  for (int i = 0; i < h.line.elementCount(); ++i) top = std::min(top, h.line.elementAt(i).y);
  EXPECT_NEAR(top, 2, 1e-9);  // the highest point or control point maps to y = 2
}

// The painter leaves out the samples scrolled out past the left edge; the pixels inside the box
// are those of the whole curve drawn, to the bit, wherever the box sits within its pixel.
TEST(LineChartPainterTest, SamplesScrolledOutLeaveThePixelsAsTheyWere) {
  // The sine part swings between −18000 and 42000 and is cut off at zero, so the curve has hills
  // above the 8192 floor as well as flat stretches on the baseline.
  auto wave = [](int n, double phase) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(std::max(0.0, 30000 * std::sin(0.37 * i + phase) + 12000));
    return v;
  };
  std::vector<double> spikes(40, 0.0);
  // At a capacity of 12 the samples 28 to 39 are visible. The spike at 27 lies one step outside
  // the left edge, so the curve it shapes crosses into the box.
  for (int i = 0; i < 40; i += 3) spikes[size_t(i)] = 50000;
  struct Case {
    const char* name;
    std::vector<double> values;
    int capacity;
    QSizeF size;
    QPointF at;
    double scale;
    QColor background;
  };
  const Case cases[] = {
      {"wave", wave(40, 0.0), 30, {64, 72}, {10, 6}, 1.0, QColor(250, 250, 252)},
      {"wave off the pixel grid", wave(40, 1.7), 30, {63.4, 71.2}, {10.3, 6.6}, 1.0, QColor(250, 250, 252)},
      {"spikes at the left edge", spikes, 12, {80, 40}, {4.5, 20.25}, 1.0, QColor(30, 30, 40)},
      {"scaled, over a translucent backdrop", wave(40, 3.1), 20, {50, 30}, {7.7, 3.2}, 1.5, QColor(200, 220, 90, 180)},
      {"scaled down", wave(40, 0.4), 30, {120, 60}, {9.25, 4.5}, 0.5, QColor(250, 250, 252)},
      {"scaled by three quarters", wave(40, 0.9), 25, {90, 50}, {13.6, 2.3}, 0.75, QColor(250, 250, 252)},
      {"scaled up", wave(40, 2.2), 30, {64, 40}, {3.35, 1.1}, 2.0, QColor(30, 30, 40)},
  };
  const QColor ink(0x2E, 0x7D, 0x6B);
  for (const Case& k : cases) {
    const auto series = _Series::of(k.values, k.capacity + _Series::radius + 1);
    auto render = [&](auto&& draw) {
      QImage img(200, 120, QImage::Format_ARGB32_Premultiplied);
      img.fill(k.background);
      tk::PainterCanvas::clearCaches();  // every path drawn by the raster engine itself
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      tk::PainterCanvas canvas(&p, QRectF(img.rect()));
      // Scaling comes before the offset, so the offset is scaled as well: 3.35 at scale 2 puts the
      // left edge of the box at device x = 6.7, between two pixels.
      canvas.scale(k.scale, k.scale);
      canvas.translate(k.at.x(), k.at.y());
      draw(canvas);
      return img;
    };
    const QImage got = render([&](tk::Canvas& c) { _LineChartPainter(series, k.capacity, 8192, ink).paint(c, k.size); });
    // This path keeps every sample of the window. The comparison further down passes a left limit
    // of −1 − 2 / scale, where 1 is half the stroke width and 2 / scale is two device pixels; at
    // scale 0.5 the limit lies at x = −5.
    const LineChartGeometry whole = LineChartGeometry::of(*series, k.capacity, k.size, 8192);
    const QImage expected = render([&](tk::Canvas& c) {
      c.save();
      // The whole curve runs out past the left edge, so without the clip it would colour pixels
      // there. The fill has to come before the line, which is drawn over it.
      c.clipRect(QRectF(QPointF(), k.size));
      c.drawPath(whole.fill, tk::Paint::ofColor(scaledAlpha(ink, 0.14)));
      tk::Paint stroke = tk::Paint::ofColor(ink);
      stroke.style = tk::PaintingStyle::stroke;
      stroke.strokeWidth = 2;
      stroke.strokeCap = Qt::RoundCap;
      stroke.strokeJoin = Qt::RoundJoin;
      c.drawPath(whole.line, stroke);
      c.restore();
    });
    // Something was left out, and nothing changed for it.
    EXPECT_LT(LineChartGeometry::of(*series, k.capacity, k.size, 8192, -1 - 2 / k.scale).line.elementCount(),
              whole.line.elementCount())
        << k.name;
    int differing = 0;
    // Compares the whole image rather than just the box, so a pixel painted outside the clip
    // counts too.
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) differing += got.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0) << k.name;
  }
}

TEST(LineChartGeometryTest, ASpikeBetweenZerosNeverDipsBelowTheBaseline) {
  std::vector<double> spike(15, 0.0);
  spike[8] = 50000;
  const auto s = _Series::of(spike, 15);
  const auto g = LineChartGeometry::of(*s, 10, QSizeF(100, 50), 8192);
  // y grows downwards, so at most 50 means on or above the baseline. The elements include control
  // points, and a cubic stays within the hull of its own, so the curve between the samples is
  // covered as well.
  for (int i = 0; i < g.line.elementCount(); ++i) EXPECT_LE(g.line.elementAt(i).y, 50 + 1e-9) << i;
  // Empty history: a flat line on the bottom edge.
  const auto flat = LineChartGeometry::of(*_Series::of({}, 15), 10, QSizeF(100, 50), 8192);
  for (int i = 0; i < flat.line.elementCount(); ++i) EXPECT_EQ(flat.line.elementAt(i).y, 50);
}

TEST(LineChartTest, UpdatesSlideOrRebuildTheSeries) {
  tk::ViewTester tester(QSizeF(200, 60));
  auto pump = [&](std::vector<double> values, long long total, int capacity) {
    tester.pumpWidget(tk::make<LineChart>(std::move(values), total, capacity, 8192, QColor(0, 0, 255)));
  };
  pump({1, 2, 3}, 3, 10);
  // Fetched once and used to the end: pumping the same widget type in the same place updates this
  // state instead of making a new one.
  auto* state = tester.findState<_LineChartState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->series()->raw().size(), 15u);
  const SeriesRef first = state->series();

  pump({1, 2, 3}, 3, 10);  // same total: the same series object
  EXPECT_EQ(state->series(), first);

  pump({1, 2, 3, 4}, 4, 10);  // one new sample slides the window by one
  EXPECT_NE(state->series(), first);
  EXPECT_EQ(state->series()->raw().back(), 4);
  EXPECT_EQ(state->series()->raw()[13], 3);

  struct Rebuild {
    const char* why;
    std::vector<double> values;
    long long total;
    int capacity;
    size_t length;
  };
  // The cases run in order on one state, each starting from the total the last one left. From 4 to
  // 10 there are six new samples but only two values, so sliding would leave a hole. In the third
  // case 2 to 3 is a step of one that could slide; the capacity of 20, with its window of 25,
  // forces the rebuild.
  const std::vector<Rebuild> rebuilds = {
      {"more new samples than values", {7, 8}, 10, 10, 15},
      {"total went back", {9}, 2, 10, 15},
      {"capacity changed", {5, 6}, 3, 20, 25},
  };
  for (const auto& r : rebuilds) {
    pump(r.values, r.total, r.capacity);
    EXPECT_EQ(state->series()->raw().size(), r.length) << r.why;
    std::vector<double> tail(state->series()->raw().end() - std::ptrdiff_t(r.values.size()), state->series()->raw().end());
    EXPECT_EQ(tail, r.values) << r.why;
    EXPECT_EQ(state->series()->raw().front(), 0) << r.why;
  }
}

TEST(ProportionBarTest, SharesAndGaps) {
  struct Case {
    std::vector<long long> values;
    std::vector<int> shares;
    std::vector<double> gaps;
  };
  // Shares are whole percentages, and a gap is the space before a segment, 2 only where an earlier
  // segment has a share too. So 1 of 1001 rounds to 0 percent and causes no gap, and in 0, 5, 5
  // the gap comes before the last segment. With nothing positive to divide, the shares are all 0.
  const std::vector<Case> cases = {
      {{300, 700}, {30, 70}, {0, 2}},
      {{1, 1000}, {0, 100}, {0, 0}},
      {{0, -4}, {0, 0}, {0, 0}},
      {{0, 5, 5}, {0, 50, 50}, {0, 0, 2}},
  };
  for (const auto& c : cases) {
    std::vector<ProportionSegment> segments;
    for (long long v : c.values) segments.push_back({Qt::red, v});
    const auto shares = ProportionBar::sharesOf(segments);
    EXPECT_EQ(shares, c.shares);
    EXPECT_EQ(ProportionBar::gapsOf(shares), c.gaps);
  }
}

TEST(SmallChartsPictureTest, MatchesReference) {
  tk::ViewTester tester(QSizeF(120, 60));
  std::vector<double> values;
  // The spikes at 3, 10 and 17 rise above the 8192 floor, while the other values reach 6000 at
  // most. With a capacity of 12 the samples from 8 on are visible, so two spikes show and the one
  // at 3 lies in the hidden part of the window.
  for (int i = 0; i < 20; ++i) values.push_back(i % 7 == 3 ? 30000 : 2000.0 * (i % 4));
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      tk::make<tk::SizedBox>(std::nullopt, 40.0, tk::make<LineChart>(values, 20, 12, 8192, QColor(0x2E, 0x7D, 0x6B))),
      tk::make<tk::SizedBox>(std::nullopt, 12.0),
      tk::make<ProportionBar>(std::vector<ProportionSegment>{{QColor(0x65, 0x55, 0x8F), 300}, {QColor(0xB3, 0x5C, 0x2E), 700}}),
  });
  tester.pumpWidget(tk::ColoredBox(Qt::white, column));
  expectMatchesReference(tester.render(), "small_charts");
}

}  // namespace
}  // namespace tavik

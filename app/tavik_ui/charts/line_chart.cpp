/*
 * Draws a scrolling line chart and an animated proportion bar. For the chart, samples are fitted
 * to a fixed-length window, blurred and joined by cubic curves, which the painter fills faintly
 * and then strokes. A data change replaces the series object instead of editing it, so the painter
 * can detect new data by comparing references. The bar turns segment values into whole
 * percentages, places gaps between the visible ones and animates both as flexible children of a
 * row.
 */
#include "app/tavik_ui/charts/line_chart.h"

#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/implicit_animations.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {
constexpr double kStrokeWidth = 2;  // of the chart's line
}  // namespace

// Weights by distance from the centre sample, built once: 1 at distance 0, about 0.80 at 1 and
// 0.41 at 2. They are not normalised; blur divides by the sum it actually used.
const std::array<double, _Series::radius + 1>& _Series::kernel() {
  static const std::array<double, radius + 1> k = [] {
    std::array<double, radius + 1> w{};
    for (int d = 0; d <= radius; ++d) w[size_t(d)] = std::exp(-double(d * d) / 4.5);
    return w;
  }();
  return k;
}

// blur reads the member, as the parameter has been moved from by then. Members are initialised in
// declaration order, so _raw must be declared before _blurred.
_Series::_Series(std::vector<double> raw) : _raw(std::move(raw)), _blurred(blur(_raw)) {}

// Aligns the values to the right, because the newest come last. With length 4, {5, 6} becomes {0,
// 0, 5, 6}; with length 2, {1, 2, 3} becomes {2, 3}. A negative length counts as 0.
SeriesRef _Series::of(const std::vector<double>& values, int length) {
  std::vector<double> raw(size_t(std::max(length, 0)), 0.0);
  const size_t n = std::min(values.size(), raw.size());
  std::copy(values.end() - std::ptrdiff_t(n), values.end(), raw.end() - std::ptrdiff_t(n));
  return SeriesRef(new _Series(std::move(raw)));
}

// Shifts the window without changing its length: {1, 2, 3, 4} with {5, 6} added becomes {3, 4, 5,
// 6}. If more samples arrive than fit, just the last ones are taken. This object stays untouched,
// since a painter may still hold it.
SeriesRef _Series::append(const std::vector<double>& samples) const {
  const size_t length = _raw.size();
  std::vector<double> raw;
  raw.reserve(length);
  if (samples.size() < length) raw.insert(raw.end(), _raw.end() - std::ptrdiff_t(length - samples.size()), _raw.end());
  raw.insert(raw.end(), samples.end() - std::ptrdiff_t(std::min(samples.size(), length)), samples.end());
  return SeriesRef(new _Series(std::move(raw)));
}

std::vector<double> _Series::blur(const std::vector<double>& raw) {
  const auto& k = kernel();
  const int n = int(raw.size());
  std::vector<double> out(raw.size());
  for (int i = 0; i < n; ++i) {
    double sum = 0, weights = 0;
    for (int j = std::max(0, i - radius); j <= std::min(i + radius, n - 1); ++j) {
      const double w = k[size_t(std::abs(j - i))];
      sum += w * raw[size_t(j)];
      weights += w;
    }
    // Near the ends fewer neighbours contribute, and dividing by their own weight keeps a constant
    // series constant up to its edges. The centre weight of 1 rules out a division by zero.
    out[size_t(i)] = sum / weights;
  }
  return out;
}

// Slopes are per sample step, with flat ends. The limit keeps y - m / 3, a control point's height,
// from falling below zero: for {0, 1, 8} the middle slope of 4 is cut to 3, which puts that point
// at 1 - 1 = 0.
std::vector<double> _Series::slopesOf(const std::vector<double>& y) {
  std::vector<double> m(y.size(), 0.0);
  for (size_t j = 1; j + 1 < y.size(); ++j) {
    // A negative sample (not a rate) gets a flat tangent rather than an inverted clamp range.
    const double limit = 3 * std::max(y[j], 0.0);
    m[j] = std::clamp((y[j + 1] - y[j - 1]) / 2, -limit, limit);
  }
  return m;
}

LineChartGeometry LineChartGeometry::of(const _Series& series, int capacity, QSizeF size, double minPeak, double fromX) {
  LineChartGeometry g;
  const std::vector<double>& y = series.blurred();
  const int n = int(y.size());
  const double w = size.width(), h = size.height();
  if (n == 0) return g;
  // The step comes from the capacity and not from the sample count, and the newest sample sits on
  // the right edge. A width of 300 and a capacity of 61 give a step of 5, so three samples lie at
  // 290, 295 and 300. A capacity below 2 counts as 2, which avoids dividing by zero.
  const double s = w / double(std::max(capacity, 2) - 1);
  const std::vector<double> m = _Series::slopesOf(y);
  auto xOf = [&](int j) { return w - double(n - 1 - j) * s; };
  // Control points count towards the peak because a cubic curve stays within the hull of its
  // points. For {0, 8, 9} the middle slope is 4.5, so a control point reaches 9.5 and the peak
  // becomes 9.5 instead of 9.
  double peak = y[0];
  for (int j = 1; j < n; ++j)
    peak = std::max({peak, y[size_t(j)], y[size_t(j - 1)] + m[size_t(j - 1)] / 3, y[size_t(j)] - m[size_t(j)] / 3});
  g.peak = std::max(peak, minPeak);
  // Keeps 2 units free at the top for the stroke: with a height of 42 and a peak of 10, the peak
  // is drawn at y = 2. A peak of 0 gives a flat line on the bottom edge.
  const double scale = g.peak > 0 ? (h - 2) / g.peak : 0;
  auto yOf = [&](double v) { return h - v * scale; };
  // Stops at the last sample at or left of fromX, so the segment crossing that bound is still
  // drawn. With samples at -10, -5 and 0 and a bound of -3, drawing starts at -5.
  int from = 0;
  while (from + 1 < n && xOf(from + 1) <= fromX) ++from;
  g.line.moveTo(xOf(from), yOf(y[size_t(from)]));
  for (int j = from + 1; j < n; ++j) {
    const double x0 = xOf(j - 1), x1 = xOf(j);
    g.line.cubicTo(QPointF(x0 + s / 3, yOf(y[size_t(j - 1)] + m[size_t(j - 1)] / 3)),
                   QPointF(x1 - s / 3, yOf(y[size_t(j)] - m[size_t(j)] / 3)), QPointF(x1, yOf(y[size_t(j)])));
  }
  // Copied before the lower edge is added, so the stroked line does not run along the bottom and
  // sides.
  g.fill = g.line;
  g.fill.lineTo(xOf(n - 1), h);
  g.fill.lineTo(xOf(from), h);
  g.fill.closeSubpath();
  return g;
}

std::unique_ptr<tk::StateBase> LineChart::createState() const { return std::make_unique<_LineChartState>(); }

void _LineChartState::initState() { _series = _Series::of(widget().values, seriesLength()); }

void _LineChartState::didUpdateWidget(const tk::Widget& oldWidget) {
  const auto& old = static_cast<const LineChart&>(oldWidget);
  const LineChart& now = widget();
  // The growth of total tells how many samples at the end of values are new: from 100 to 103, the
  // last three are appended. With no growth the same series object stays and causes no repaint. A
  // total that went back, a jump larger than values, or a new capacity rebuilds the window.
  const long long d = now.total - old.total;
  if (now.capacity == old.capacity && d >= 0 && d <= (long long)now.values.size()) {
    if (d > 0) _series = _series->append(std::vector<double>(now.values.end() - std::ptrdiff_t(d), now.values.end()));
    return;
  }
  _series = _Series::of(now.values, seriesLength());
}

tk::WidgetRef _LineChartState::build(tk::BuildContext&) {
  const LineChart& w = widget();
  return tk::make<tk::RepaintBoundary>(
      tk::make<tk::CustomPaint>(std::make_shared<_LineChartPainter>(_series, w.capacity, w.minPeak, w.color), nullptr,
                                QSizeF(tk::kInfinity, tk::kInfinity)));
}

void _LineChartPainter::paint(tk::Canvas& canvas, QSizeF size) {
  // The samples scrolled out on the left are not drawn: two device pixels past the stroke's half
  // width they cannot reach a pixel of the box, and their outline's share of each scan row
  // cancels out, so the pixels inside are the same. Under a rotation all are drawn.
  const QTransform t = canvas.transform();
  // At a scale of 2 the bound is -(1 + 1) = -2, at a scale of 1 it is -3. A mirrored x axis also
  // falls back to drawing everything.
  const double fromX = t.type() <= QTransform::TxScale && t.m11() > 0 ? -(kStrokeWidth / 2 + 2 / t.m11())
                                                                       : -std::numeric_limits<double>::infinity();
  const LineChartGeometry g = LineChartGeometry::of(*_series, _capacity, size, _minPeak, fromX);
  canvas.save();
  canvas.clipRect(QRectF(QPointF(), size));
  canvas.drawPath(g.fill, tk::Paint::ofColor(scaledAlpha(_color, 0.14)));
  tk::Paint stroke = tk::Paint::ofColor(_color);
  stroke.style = tk::PaintingStyle::stroke;
  stroke.strokeWidth = kStrokeWidth;
  stroke.strokeCap = Qt::RoundCap;
  stroke.strokeJoin = Qt::RoundJoin;
  canvas.drawPath(g.line, stroke);
  canvas.restore();
}

// Series are compared by reference and not by content, which works because new samples arrive in a
// new object.
bool _LineChartPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _LineChartPainter*>(&old);
  return !o || o->_series != _series || o->_capacity != _capacity || o->_color != _color || o->_minPeak != _minPeak;
}

// ---- proportion bar

std::vector<int> ProportionBar::sharesOf(const std::vector<ProportionSegment>& segments) {
  // Negative values count as 0, and a zero total gives zero shares. Shares are rounded one by one,
  // so they need not add up to 100: three equal values give 33 each, and 1 and 199 give 1 and 100.
  long double total = 0;
  for (const auto& s : segments)
    if (s.value > 0) total += s.value;
  std::vector<int> shares;
  shares.reserve(segments.size());
  for (const auto& s : segments)
    shares.push_back(total != 0 ? int(std::lround(double(100 * std::max<long double>(s.value, 0) / total))) : 0);
  return shares;
}

// A gap belongs in front of a visible segment that has another visible one somewhere before it:
// {0, 60, 0, 40} gives {0, 0, 0, 2}.
std::vector<double> ProportionBar::gapsOf(const std::vector<int>& shares) {
  std::vector<double> gaps(shares.size(), 0.0);
  bool earlier = false;
  for (size_t i = 0; i < shares.size(); ++i) {
    if (i >= 1 && shares[i] > 0 && earlier) gaps[i] = 2;
    earlier = earlier || shares[i] > 0;
  }
  return gaps;
}

namespace {

// Builds the bar from shares and gaps. Zero shares keep their place in the row, so a segment's
// children hold the same positions while the number of segments stays the same.
class _ProportionBarState final : public tk::State<ProportionBar> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const auto& segments = widget().segments;
    const std::vector<int> shares = ProportionBar::sharesOf(segments);
    const std::vector<double> gaps = ProportionBar::gapsOf(shares);
    const tk::Duration duration = BuildContextExtension::motionDuration(context, std::chrono::milliseconds(300));
    tk::WidgetRef content;
    // Also true for an empty list, and for so many small segments that each share rounds to 0; the
    // bar then shows the inset colour alone.
    if (std::all_of(shares.begin(), shares.end(), [](int s) { return s == 0; })) {
      content = tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::inset, BuildContextExtension::colorScheme(context)));
    } else {
      std::vector<tk::WidgetRef> children;
      for (size_t i = 0; i < segments.size(); ++i) {
        if (i >= 1) {
          children.push_back(tk::make<tk::TweenAnimationBuilder>(
              gaps[i], gaps[i], duration,
              [](tk::BuildContext&, double w, const tk::WidgetRef&) -> tk::WidgetRef { return tk::make<tk::SizedBox>(w, std::nullopt); },
              tk::Easing::standard, nullptr));
        }
        const QColor color = segments[i].color;
        children.push_back(tk::make<tk::TweenAnimationBuilder>(
            double(shares[i]), double(shares[i]), duration,
            [color](tk::BuildContext&, double a, const tk::WidgetRef&) -> tk::WidgetRef {
              // The factor of 100 keeps two decimals of the animated share, so 33.4 becomes a flex
              // of 3340 and widths change smoothly. Below 0.005 the flex rounds to 0 and an empty
              // box takes the place of the expanded one.
              const int flex = int(std::lround(a * 100));
              if (flex <= 0) return tk::SizedBox::shrink();
              return tk::make<tk::Expanded>(tk::ColoredBox(color), flex);
            },
            tk::Easing::standard, nullptr));
      }
      auto row = tk::make<tk::Row>(std::move(children));
      row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      content = row;
    }
    return tk::make<tk::SizedBox>(tk::kInfinity, 8.0, tk::ClipRSuperellipse(tk::BorderRadius::circular(1000), content));
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> ProportionBar::createState() const { return std::make_unique<_ProportionBarState>(); }

}  // namespace tavik

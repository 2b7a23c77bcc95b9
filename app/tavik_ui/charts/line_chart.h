#pragma once
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

#include <QColor>
#include <QPainterPath>
#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace tavik {

// A fixed-length window of raw samples (oldest first) and its Gaussian-smoothed copy (σ = 1.5,
// radius 4). Immutable: every change makes a new series.
class _Series {
 public:
  static constexpr int radius = 4;  // ceil(3.75)
  // exp(−k² / 4.5) for k = 0..radius.
  static const std::array<double, radius + 1>& kernel();

  // `length` samples: zeros, then the last min(values, length) values.
  static std::shared_ptr<const _Series> of(const std::vector<double>& values, int length);
  // The window slid by `samples`: the oldest drop out, the new ones are appended.
  std::shared_ptr<const _Series> append(const std::vector<double>& samples) const;

  const std::vector<double>& raw() const { return _raw; }
  const std::vector<double>& blurred() const { return _blurred; }

  // Weighted mean over the window max(0, i − 4)..min(i + 4, n − 1), renormalised at the ends.
  static std::vector<double> blur(const std::vector<double>& raw);
  // Tangents of the curve: 0 at both ends, else the central difference held within ±3·y so the
  // Bézier control points never go below zero.
  static std::vector<double> slopesOf(const std::vector<double>& values);

 private:
  explicit _Series(std::vector<double> raw);
  std::vector<double> _raw, _blurred;
};

using SeriesRef = std::shared_ptr<const _Series>;

// The drawn chart in a box: the smoothed curve mapped to the box (zero on the bottom edge, the
// peak 2 pixels below the top) and the fill beneath it.
struct LineChartGeometry {
  QPainterPath line;  // screen coordinates
  QPainterPath fill;  // the line closed down to the bottom edge
  double peak = 0;    // the vertical range: the curve's highest point or the floor, whichever is larger
  // The paths start at the last sample at or left of `fromX` (all of them by default): the
  // samples before it lie wholly outside a box clipped at `fromX`. The range is of all samples.
  static LineChartGeometry of(const _Series& series, int capacity, QSizeF size, double minPeak,
                              double fromX = -std::numeric_limits<double>::infinity());
};

// A live area chart of a rolling series: `values` are the newest samples (oldest first, never
// negative), `total` counts every sample the source has appended, `capacity` (at least 2)
// samples span the width, and `minPeak` is the smallest vertical range.
class LineChart final : public tk::StatefulWidget {
 public:
  LineChart(std::vector<double> values, long long total, int capacity, double minPeak, QColor color, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), values(std::move(values)), total(total), capacity(std::max(capacity, 2)),
        minPeak(minPeak), color(color) {}
  std::vector<double> values;
  long long total;
  int capacity;
  double minPeak;
  QColor color;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _LineChartState final : public tk::State<LineChart> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const SeriesRef& series() const { return _series; }
  int seriesLength() const { return widget().capacity + _Series::radius + 1; }

 private:
  SeriesRef _series;
};

class _LineChartPainter final : public tk::CustomPainter {
 public:
  _LineChartPainter(SeriesRef series, int capacity, double minPeak, QColor color)
      : _series(std::move(series)), _capacity(capacity), _minPeak(minPeak), _color(color) {}
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;

 private:
  SeriesRef _series;
  int _capacity;
  double _minPeak;
  QColor _color;
};

// An 8-pixel rounded bar split into coloured shares of the positive values; the segments and
// the 2-pixel gaps between shown segments glide to new widths over 300 ms.
struct ProportionSegment {
  QColor color;
  long long value = 0;
  bool operator==(const ProportionSegment&) const = default;
};

class ProportionBar final : public tk::StatefulWidget {
 public:
  explicit ProportionBar(std::vector<ProportionSegment> segments, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), segments(std::move(segments)) {}
  std::vector<ProportionSegment> segments;
  std::unique_ptr<tk::StateBase> createState() const override;
  // Whole percentages of the positive total; all 0 when nothing is positive.
  static std::vector<int> sharesOf(const std::vector<ProportionSegment>& segments);
  // The gap before segment i (2 or 0) for the given shares.
  static std::vector<double> gapsOf(const std::vector<int>& shares);
};

}  // namespace tavik

/*
 * Turns measured label widths and the bar's inner width into slot geometry and answers position
 * queries on it. _dockLayout picks equal slots (even) or cells sized by label (titled, which calls
 * _squeeze when labels exceed the room). The constructor derives the centres once, and the lookups
 * read them and the lens widths.
 */
#include "app/tavik_ui/dock/dock_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace tavik {

namespace {

std::vector<double> centersOf(double inset, const std::vector<double>& cells) {
  std::vector<double> out;
  out.reserve(cells.size());
  double start = inset;
  for (double w : cells) {
    out.push_back(start + w / 2);
    start += w;
  }
  return out;
}

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

struct Spread {
  double loose, most, reach, rest, slack;
};

}  // namespace

// The centres come from the member _cells, since the parameter is already moved from, so _centers
// must stay declared after it. Both vectors need equal length: lensAt indexes lens widths by the
// cell count.
_DockLayout::_DockLayout(double inset, std::vector<double> cells, std::vector<double> lensWidths)
    : _inset(inset), _cells(std::move(cells)), _lensWidths(std::move(lensWidths)), _centers(centersOf(_inset, _cells)) {}

_DockLayout _DockLayout::even(int n, double width, double pitch) {
  if (n <= 0) return _DockLayout(4, {}, {});
  if (n == 1) return _DockLayout(4, {std::max(width - 8, 0.0)}, {width});
  // Half an overlap is left at each end, so the first lens starts at 0 and the last ends at
  // `width`. Four slots of pitch 96 in 360 give overlap 8, inset 4, cells of 88.
  const double overlap = (n * pitch - width) / (n - 1);
  return _DockLayout(overlap / 2, std::vector<double>(size_t(n), std::max(pitch - overlap, 0.0)), std::vector<double>(size_t(n), pitch));
}

_DockLayout _DockLayout::titled(const std::vector<double>& w, double width, double gap) {
  const double room = std::max(width - gap, 0.0);
  const double total = sum(w);
  std::vector<double> cells;
  if (total > room) {
    cells = _squeeze(w, room);
  } else {
    const double k = total > 0 ? room / total : 0;
    for (double x : w) cells.push_back(x * k);
  }
  std::vector<double> lenses;
  for (double c : cells) lenses.push_back(c + gap);
  return _DockLayout(gap / 2, std::move(cells), std::move(lenses));
}

std::vector<double> _squeeze(const std::vector<double>& w, double room) {
  const int n = int(w.size());
  if (n == 0) return {};
  const double floor = std::min(room / n, 32.0);
  std::vector<double> s = w;
  std::sort(s.begin(), s.end(), std::greater<>());
  double cut = 0, total = 0;
  // Cuts the i widest with the rest at the floor, until the next one would reach the floor too.
  // {100, 60, 40} in 150: floor 32, cut 14 for one, 21 for two, result 79, 39, 32.
  for (int i = 1; i <= n; ++i) {
    total += s[size_t(i - 1)];
    cut = (total - (room - (n - i) * floor)) / i;
    if (i == n || s[size_t(i)] - cut <= floor) break;
  }
  std::vector<double> out;
  out.reserve(w.size());
  for (double x : w) out.push_back(std::max(x - cut, floor));
  return out;
}

_DockLayout _dockLayout(const std::vector<double>& labels, double W) {
  const int n = int(labels.size());
  if (n < 4) return _DockLayout::even(n, W, (W + 8.0 * (n - 1)) / std::max(n, 1));
  const double c = *std::max_element(labels.begin(), labels.end());
  std::vector<double> w;
  for (double l : labels) w.push_back(std::max(l + 12, 54.0));
  const bool compact = c + 12 <= 54;
  const Spread spread = n == 4 ? Spread{28, 22, 40, compact ? 40.0 / 3 : 28.0 / 3, 82} : Spread{22, 20, 34, 8.25, 78};
  if (W < sum(w) + spread.slack) return _DockLayout::titled(w, W, 8.25);
  double h = std::max((W + spread.rest * (n - 1)) / n, c + spread.reach);
  if ((n * h - W) / (n - 1) > spread.most) return _DockLayout::titled(w, W, spread.loose);
  // Applied after the overlap test, so the overlap may exceed `most`: four labels up to 42 wide in
  // 300 get pitch 85, raised to 94, overlapping by 25.3.
  if (n == 4 && compact) h = std::max(h, 94.0);
  return _DockLayout::even(n, W, h);
}

double _DockLayout::cellStart(int i) const { return _centers[size_t(i)] - _cells[size_t(i)] / 2; }

double _DockLayout::centerAt(double p) const {
  const int n = count();
  if (n == 0) return 0;
  if (n == 1) return _centers[0] + p * _cells[0];
  // Only the segment is clamped, not the fraction, so positions past either end continue along the
  // end segment.
  const int k = std::clamp(int(std::floor(p)), 0, n - 2);
  return _centers[size_t(k)] + (p - k) * (_centers[size_t(k + 1)] - _centers[size_t(k)]);
}

double _DockLayout::pitchAt(double p) const {
  const int n = count();
  if (n == 0) return 1;
  if (n == 1) return _cells[0];
  const int k = std::clamp(int(std::floor(p)), 0, n - 2);
  return _centers[size_t(k + 1)] - _centers[size_t(k)];
}

double _DockLayout::lensAt(double p) const {
  const int n = count();
  if (n == 0) return 0;
  const double q = std::clamp(p, 0.0, double(n - 1));
  const int j = int(std::floor(q));
  if (j < n - 1) return _lensWidths[size_t(j)] + (q - j) * (_lensWidths[size_t(j + 1)] - _lensWidths[size_t(j)]);
  return _lensWidths[size_t(n - 1)];
}

double _DockLayout::positionOf(double x) const {
  const int n = count();
  if (n == 0) return 0;
  int i = 0;
  while (i < n - 2 && x > _centers[size_t(i + 1)]) ++i;
  return i + (x - _centers[size_t(i)]) / pitchAt(i);
}

int _DockLayout::indexAt(double x) const {
  const int n = count();
  if (n == 0) return 0;
  double a = _inset;
  for (int i = 0; i < n - 1; ++i) {
    a += _cells[size_t(i)];
    // A shared edge belongs to the later cell; points before the inset give the first slot.
    if (x < a) return i;
  }
  return n - 1;
}

QRectF _DockLayout::lensRect(double height, double lift, double p, double jelly) const {
  // A lens 96 wide in a bar 56 high, at lift 1 and jelly 0.1, becomes 123.2 by 61.92.
  const double w = (lensAt(p) + 16 * lift) * (1 + jelly);
  const double h = (height + 16 * lift) * (1 - 1.4 * jelly);
  return QRectF(centerAt(p) - w / 2, height / 2 - h / 2, w, h);
}

std::size_t _DockLayout::hash() const {
  // Mixes the same fields operator== compares, so equal layouts hash alike.
  std::size_t h = std::hash<double>()(_inset);
  const auto mix = [&h](double v) { h ^= std::hash<double>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (double v : _cells) mix(v);
  for (double v : _lensWidths) mix(v);
  return h;
}

}  // namespace tavik

/*
 * Keeps a ring of recent pointer samples and derives a velocity from them. getVelocityEstimate
 * walks back from the newest sample, collects those that belong to one continuous movement, and
 * fits each axis over time with leastSquaresFit. The slope at the newest sample is the velocity;
 * with too few samples it falls back to a straight line or to zero.
 */
#include "toolkit/gestures/velocity_tracker.h"

#include <cmath>
#include <vector>

namespace tk {

Velocity Velocity::clampMagnitude(double min, double max) const {
  const double m = std::hypot(pixelsPerSecond.x(), pixelsPerSecond.y());
  // A zero vector has no direction to scale, so it stays zero even when min is positive. Otherwise
  // (300, 400) with a max of 250 has magnitude 500 and becomes (150, 200).
  if (m == 0) return *this;
  if (m > max) return {pixelsPerSecond * (max / m)};
  if (m < min) return {pixelsPerSecond * (min / m)};
  return *this;
}

std::optional<std::pair<std::vector<double>, double>> leastSquaresFit(const std::vector<double>& x,
                                                                      const std::vector<double>& y,
                                                                      const std::vector<double>& w, int degree) {
  const int m = int(x.size());
  const int n = degree + 1;
  // Fewer points than coefficients leave the polynomial undetermined.
  if (m < n) return std::nullopt;
  // a[j][h]: column j of the weighted Vandermonde matrix.
  std::vector<std::vector<double>> a(n, std::vector<double>(m)), q(n, std::vector<double>(m)),
      r(n, std::vector<double>(n, 0));
  for (int h = 0; h < m; ++h) {
    a[0][h] = w[h];
    for (int i = 1; i < n; ++i) a[i][h] = a[i - 1][h] * x[h];
  }
  for (int j = 0; j < n; ++j) {
    q[j] = a[j];
    // Removes the parts along the earlier columns, so what is left of column j is orthogonal to
    // them.
    for (int i = 0; i < j; ++i) {
      double dot = 0;
      for (int h = 0; h < m; ++h) dot += q[j][h] * q[i][h];
      for (int h = 0; h < m; ++h) q[j][h] -= dot * q[i][h];
    }
    double norm = 0;
    for (int h = 0; h < m; ++h) norm += q[j][h] * q[j][h];
    norm = std::sqrt(norm);
    // A column with almost nothing left depends on the earlier ones, as when all x are equal;
    // dividing by its norm would blow up.
    if (norm < 1e-10) return std::nullopt;
    for (int h = 0; h < m; ++h) q[j][h] /= norm;
    for (int i = 0; i < n; ++i) {
      double dot = 0;
      for (int h = 0; h < m; ++h) dot += q[j][h] * a[i][h];
      r[j][i] = i < j ? 0 : dot;
    }
  }
  std::vector<double> wy(m), coef(n);
  for (int h = 0; h < m; ++h) wy[h] = y[h] * w[h];
  // Back substitution runs from the highest power down, because row i needs the coefficients above
  // it.
  for (int i = n - 1; i >= 0; --i) {
    double dot = 0;
    for (int h = 0; h < m; ++h) dot += q[i][h] * wy[h];
    for (int j = n - 1; j > i; --j) dot -= r[i][j] * coef[j];
    coef[i] = dot / r[i][i];
  }
  double mean = 0, sumW = 0;
  for (int h = 0; h < m; ++h) mean += y[h], sumW += 1;
  mean /= sumW;
  double err = 0, var = 0;
  for (int h = 0; h < m; ++h) {
    double fit = 0, term = 1;
    for (int i = 0; i < n; ++i) fit += term * coef[i], term *= x[h];
    err += w[h] * w[h] * (y[h] - fit) * (y[h] - fit);
    var += w[h] * w[h] * (y[h] - mean) * (y[h] - mean);
  }
  // When all y are equal there is no variance to divide by, and the fit counts as fully confident.
  return std::make_pair(coef, var <= 1e-10 ? 1.0 : 1.0 - err / var);
}

void VelocityTracker::addPosition(Duration time, QPointF position) {
  // Advances before writing, so _index is the newest sample and a full ring overwrites its oldest.
  _index = (_index + 1) % kHistory;
  _samples[_index] = {time, position, true};
}

std::optional<VelocityEstimate> VelocityTracker::getVelocityEstimate() const {
  constexpr Duration kHorizon = 100ms, kAssumeStopped = 40ms;
  std::vector<double> xs, ys, ts, ws;
  const Sample& newest = _samples[_index];
  if (!newest.valid) return std::nullopt;
  Sample previous = newest, oldest = newest;
  int i = _index;
  for (int count = 0; count < kHistory; ++count) {
    const Sample& s = _samples[i];
    if (!s.valid) break;
    const Duration age = newest.time - s.time;
    const Duration gap = previous.time - s.time;
    // With samples at 0, 50, 60 and 70 ms the walk keeps 70, 60 and 50, then stops at the 50 ms
    // gap before 0.
    if (age > kHorizon || gap > kAssumeStopped) break;
    oldest = s;
    previous = s;
    xs.push_back(s.position.x());
    ys.push_back(s.position.y());
    // Times count back from the newest sample at 0, where the slope of c0 + c1 t + c2 t² is simply
    // c1; that is why first[1] is the velocity.
    ts.push_back(-inSeconds(age));
    ws.push_back(1.0);
    i = (i + kHistory - 1) % kHistory;
  }
  if (xs.size() >= 3) {
    auto fx = leastSquaresFit(ts, xs, ws, 2);
    auto fy = leastSquaresFit(ts, ys, ws, 2);
    if (fx && fy)
      return VelocityEstimate{QPointF(fx->first[1], fy->first[1]), fx->second * fy->second, newest.time - oldest.time,
                              newest.position - oldest.position};
  }
  if (xs.size() == 2) {
    const double dt = inSeconds(newest.time - oldest.time);
    // Two samples with the same time would divide by zero; they end in the zero velocity below, as
    // do a single sample and a failed fit.
    if (dt > 0)
      return VelocityEstimate{(newest.position - oldest.position) / dt, 1.0, newest.time - oldest.time,
                              newest.position - oldest.position};
  }
  return VelocityEstimate{QPointF(), 1.0, newest.time - oldest.time, newest.position - oldest.position};
}

Velocity VelocityTracker::getVelocity() const {
  auto e = getVelocityEstimate();
  if (!e || e->pixelsPerSecond.isNull()) return {};
  return {e->pixelsPerSecond};
}

}  // namespace tk

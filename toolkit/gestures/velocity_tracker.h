#pragma once
#include "toolkit/foundation/time.h"

#include <QPointF>
#include <array>
#include <optional>
#include <vector>

namespace tk {

struct Velocity {
  QPointF pixelsPerSecond;
  // Keeps the direction and clamps the magnitude into [min, max].
  Velocity clampMagnitude(double min, double max) const;
  bool operator==(const Velocity&) const = default;
};

struct VelocityEstimate {
  QPointF pixelsPerSecond;
  double confidence = 0;  // 0..1, the fit's coefficient of determination
  Duration duration{0};
  QPointF offset;
};

// Estimates a pointer's velocity from its recent positions: a least-squares quadratic fit per
// axis over the samples of the last 100 ms; a pause of 40 ms means the pointer stopped.
class VelocityTracker final {
 public:
  void addPosition(Duration time, QPointF position);
  std::optional<VelocityEstimate> getVelocityEstimate() const;
  Velocity getVelocity() const;

 private:
  static constexpr int kHistory = 20;
  struct Sample {
    Duration time{0};
    QPointF position;
    bool valid = false;
  };
  std::array<Sample, kHistory> _samples{};
  int _index = 0;
};

// Fits y = c0 + c1 x + ... + c_degree x^degree by least squares (Gram-Schmidt QR).
// Returns the coefficients and the fit's confidence, or nothing when the system is degenerate.
std::optional<std::pair<std::vector<double>, double>> leastSquaresFit(const std::vector<double>& x,
                                                                      const std::vector<double>& y,
                                                                      const std::vector<double>& w, int degree);

}  // namespace tk

#pragma once
#include "app/tavik_ui/shapes/rounded_polygon.h"

#include <QPainterPath>
#include <optional>
#include <utility>
#include <vector>

namespace tavik {

// x modulo 1 into [0, 1).
double positiveModulo(double x);
// Circular distance of two outline positions.
double progressDistance(double a, double b);
bool progressInRange(double progress, double from, double to);

// Length of a cubic as the three chords through t = 0, 1/3, 2/3, 1.
namespace LengthMeasurer {
double measureCubic(const Cubic& c);
// The t at which the chord walk has covered `m`; 1 when m is longer than the cubic.
double findCubicCutPoint(const Cubic& c, double m);
}  // namespace LengthMeasurer

struct ProgressableFeature {
  double progress;  // position along the outline, [0, 1)
  Feature feature;
};

struct MeasuredCubic {
  Cubic cubic;
  double startOutlineProgress;
  double endOutlineProgress;
  double measuredSize;

  MeasuredCubic(Cubic c, double start, double end);
  // Clamped into the span; throws std::invalid_argument for a cut point outside [0, 1].
  std::pair<MeasuredCubic, MeasuredCubic> cutAtProgress(double progress) const;
};

// A polygon's feature cubics measured along its length, spans contiguous from 0 to exactly 1.
class MeasuredPolygon {
 public:
  static MeasuredPolygon measurePolygon(const RoundedPolygon& polygon);
  // Makes `cut` the new start; below the tolerance the polygon is returned unchanged.
  MeasuredPolygon cutAndShift(double cut) const;

  const std::vector<ProgressableFeature>& features() const { return _features; }
  const std::vector<MeasuredCubic>& cubics() const { return _cubics; }
  size_t size() const { return _cubics.size(); }
  const MeasuredCubic* getOrNull(size_t i) const { return i < _cubics.size() ? &_cubics[i] : nullptr; }

 private:
  MeasuredPolygon(std::vector<ProgressableFeature> features, const std::vector<Cubic>& cubics,
                  const std::vector<double>& outlineProgress);
  std::vector<ProgressableFeature> _features;
  std::vector<MeasuredCubic> _cubics;
};

// Matching positions on two outlines, both lists strictly ordered around the circle.
class DoubleMapper {
 public:
  // Throws std::invalid_argument when either list is empty, out of range, repeats or wraps twice.
  explicit DoubleMapper(const std::vector<std::pair<double, double>>& mapping);
  double map(double x) const;
  double mapBack(double x) const;

 private:
  std::vector<double> _sourceValues;
  std::vector<double> _targetValues;
};

double linearMap(const std::vector<double>& xValues, const std::vector<double>& yValues, double x);
// Corner pairs matched by proximity and convexity, as (start progress, end progress) sorted by start.
std::vector<std::pair<double, double>> doMapping(const std::vector<ProgressableFeature>& start,
                                                 const std::vector<ProgressableFeature>& end);
DoubleMapper featureMapper(const std::vector<ProgressableFeature>& start, const std::vector<ProgressableFeature>& end);

// One outline turning into another: the cubics of both are paired once, at construction.
class Morph {
 public:
  Morph(const RoundedPolygon& start, const RoundedPolygon& end);
  // The in-between outline; progress is not clamped.
  std::vector<Cubic> asCubics(double progress) const;
  QPainterPath toPath(double progress) const { return pathOfCubics(asCubics(progress)); }
  const std::vector<std::pair<Cubic, Cubic>>& pairs() const { return _morphMatch; }

 private:
  static std::vector<std::pair<Cubic, Cubic>> _match(const RoundedPolygon& p1, const RoundedPolygon& p2);
  std::vector<std::pair<Cubic, Cubic>> _morphMatch;
};

}  // namespace tavik

/*
 * Pairs the cubics of two polygons so that one outline can be blended into the other. Both
 * outlines are measured by length as positions from 0 to 1, their corners are matched by distance
 * and convexity, and the matches give a piecewise linear map between the two sets of positions.
 * The second outline is then cut and shifted to start where the first one does, and both are
 * walked together, splitting cubics until the two lists correspond one to one. This all happens in
 * the Morph constructor; asCubics afterwards only interpolates coordinates.
 */
#include "app/tavik_ui/shapes/morph.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace tavik {

namespace {
// A cubic is cut during matching only when the other side ends this much further on.
constexpr double kAngleEpsilon = 1e-6;

std::string joined(const std::vector<double>& values) {
  std::ostringstream out;
  for (size_t i = 0; i < values.size(); ++i) out << (i ? ", " : "") << values[i];
  return out.str();
}

// Accepts a list that ascends round the circle from any starting point, such as 0.5, 0.9, 0.2.
void validateProgress(const std::vector<double>& p) {
  if (p.empty()) throw std::invalid_argument("List is empty.");
  // Starting from the last value checks the closing step from last to first as well. It also means
  // a list of one value is rejected, being compared with itself.
  double prev = p.back();
  int wraps = 0;
  for (double cur : p) {
    if (cur < 0 || cur >= 1)
      throw std::invalid_argument("FloatMapping - Progress outside of range: " + joined(p));
    if (progressDistance(cur, prev) <= kDistanceEpsilon)
      throw std::invalid_argument("FloatMapping - Progress repeats a value: " + joined(p));
    // Any rotation of an ascending list drops exactly once, counting the closing step; a second
    // drop means the order is broken.
    if (cur < prev && ++wraps > 1)
      throw std::invalid_argument("FloatMapping - Progress wraps more than once: " + joined(p));
    prev = cur;
  }
}

// The midpoint between where the feature starts and where it ends. The feature must have at least
// one cubic.
Point representativePoint(const Feature& f) {
  return (f.cubics.front().anchor0() + f.cubics.back().anchor1()) / 2;
}

// Walks the three chords and returns the curve parameter reached with the length covered. If the
// threshold is never reached, the result is 1 and the full length, which is how the same walk also
// serves to measure.
std::pair<double, double> closestProgressTo(const Cubic& c, double threshold) {
  double total = 0, remainder = threshold;
  Point prev = c.anchor0();
  for (int i = 1; i <= 3; ++i) {
    const double progress = i / 3.0;
    const Point point = c.pointOnCurve(progress);
    const double segment = (point - prev).distance();
    // The threshold falls inside this chord, so step back from its end by the unused part. With
    // three chords of length 2 and a threshold of 3, the second chord has 1 left to cover and the
    // result is 2/3 - 0.5/3 = 0.5.
    if (segment >= remainder) return {progress - (1.0 - remainder / segment) / 3.0, threshold};
    remainder -= segment;
    total += segment;
    prev = point;
  }
  return {1.0, total};
}

}  // namespace

// fmod keeps the sign of x, so -0.25 needs the added 1 to become 0.75.
double positiveModulo(double x) {
  const double m = std::fmod(x, 1.0);
  const double r = m < 0 ? m + 1.0 : m;
  // Adding 1 to a tiny negative value can round to exactly 1, which must become 0 to keep the
  // range half open.
  return r >= 1.0 ? 0.0 : r;
}

// The shorter way round for two positions in [0, 1): 0.95 and 0.05 are 0.1 apart, not 0.9.
double progressDistance(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, 1 - d);
}

bool progressInRange(double progress, double from, double to) {
  if (to >= from) return from <= progress && progress <= to;
  return progress >= from || progress <= to;
}

namespace LengthMeasurer {
double measureCubic(const Cubic& c) { return closestProgressTo(c, std::numeric_limits<double>::infinity()).second; }
double findCubicCutPoint(const Cubic& c, double m) { return closestProgressTo(c, m).first; }
}  // namespace LengthMeasurer

// The span is a share of the whole outline, while measuredSize is a length in the polygon's own
// units. cutAtProgress converts between them by proportion.
MeasuredCubic::MeasuredCubic(Cubic c, double start, double end)
    : cubic(c), startOutlineProgress(start), endOutlineProgress(end), measuredSize(LengthMeasurer::measureCubic(c)) {
  if (end < start)
    throw std::logic_error("endOutlineProgress is expected to be equal or greater than startOutlineProgress");
}

std::pair<MeasuredCubic, MeasuredCubic> MeasuredCubic::cutAtProgress(double progress) const {
  const double bounded = std::clamp(progress, startOutlineProgress, endOutlineProgress);
  // For a span of 0.2 to 0.6, a cut at 0.3 is a quarter of the way, so a cubic of measured size 8
  // is split 2 units along.
  const double relative = (bounded - startOutlineProgress) / (endOutlineProgress - startOutlineProgress);
  const double t = LengthMeasurer::findCubicCutPoint(cubic, relative * measuredSize);
  // Written as a negated range test so that NaN is rejected too.
  if (!(t >= 0 && t <= 1)) throw std::invalid_argument("Cubic cut point is expected to be between 0 and 1.");
  const auto [c1, c2] = cubic.split(t);
  // Both pieces share the clamped position as their common border, so the spans stay contiguous
  // after a cut.
  return {MeasuredCubic(c1, startOutlineProgress, bounded), MeasuredCubic(c2, bounded, endOutlineProgress)};
}

// Expects one more progress value than cubics: entries i and i + 1 are the ends of cubic i.
MeasuredPolygon::MeasuredPolygon(std::vector<ProgressableFeature> features, const std::vector<Cubic>& cubics,
                                 const std::vector<double>& outlineProgress)
    : _features(std::move(features)) {
  double start = 0;
  for (size_t i = 0; i < cubics.size(); ++i) {
    // Cubics too short to matter are dropped. start does not advance for them, so the next kept
    // cubic takes over their span and leaves no gap.
    if (outlineProgress[i + 1] - outlineProgress[i] > kDistanceEpsilon) {
      _cubics.emplace_back(cubics[i], start, outlineProgress[i + 1]);
      start = outlineProgress[i + 1];
    }
  }
  // If the trailing cubics were dropped, the last kept one ends short of 1, so it is rebuilt to
  // end exactly there.
  if (!_cubics.empty()) _cubics.back() = MeasuredCubic(_cubics.back().cubic, _cubics.back().startOutlineProgress, 1.0);
}

MeasuredPolygon MeasuredPolygon::measurePolygon(const RoundedPolygon& polygon) {
  std::vector<Cubic> cubics;
  std::vector<std::pair<const Feature*, size_t>> featureToCubic;
  for (const Feature& f : polygon.features()) {
    for (size_t i = 0; i < f.cubics.size(); ++i) {
      // Only corners are recorded, each by the index of its middle cubic, such as the second of
      // three. The index is read before the push below, when the list's size is still that cubic's
      // position.
      if (f.isCorner() && i == f.cubics.size() / 2) featureToCubic.emplace_back(&f, cubics.size());
      cubics.push_back(f.cubics[i]);
    }
  }
  // Running totals with a leading 0: lengths 2, 3 and 5 give 0, 2, 5, 10 and, after the division,
  // 0, 0.2, 0.5, 1.
  std::vector<double> measures{0};
  measures.reserve(cubics.size() + 1);
  for (const Cubic& c : cubics) {
    const double size = LengthMeasurer::measureCubic(c);
    if (size < 0) throw std::logic_error("Measured cubic is expected to be greater or equal to zero");
    measures.push_back(measures.back() + size);
  }
  const double total = measures.back();
  for (double& m : measures) m /= total;
  std::vector<ProgressableFeature> features;
  features.reserve(featureToCubic.size());
  for (const auto& [f, ix] : featureToCubic)
    features.push_back({positiveModulo((measures[ix] + measures[ix + 1]) / 2), *f});
  return MeasuredPolygon(std::move(features), cubics, measures);
}

// Splits the cubic that contains the cut; its second half becomes the first cubic of the result
// and its first half the last, giving n + 1 cubics in all.
MeasuredPolygon MeasuredPolygon::cutAndShift(double cut) const {
  if (!(cut >= 0 && cut <= 1)) throw std::invalid_argument("Cutting point is expected to be between 0 and 1");
  if (cut < kDistanceEpsilon) return *this;
  const size_t n = _cubics.size();
  size_t target = 0;
  while (target < n && !(_cubics[target].startOutlineProgress <= cut && cut <= _cubics[target].endOutlineProgress))
    ++target;
  // Falls back to the last cubic if no span contains the cut; cutAtProgress clamps the position
  // into that span.
  if (target == n) target = n - 1;
  const auto [b1, b2] = _cubics[target].cutAtProgress(cut);
  std::vector<Cubic> cubics{b2.cubic};
  for (size_t i = 1; i < n; ++i) cubics.push_back(_cubics[(i + target) % n].cubic);
  cubics.push_back(b1.cubic);
  std::vector<double> progress(n + 2);
  progress[0] = 0;
  progress[n + 1] = 1;
  // Each end moves back by the cut and wraps. With ends at 0.25, 0.5 and 1 and a cut at 0.3, the
  // list is 0, 0.2, 0.7, 0.95, 1. The outer two are set directly, because wrapping would turn the
  // closing 1 into 0.
  for (size_t i = 1; i <= n; ++i) progress[i] = positiveModulo(_cubics[(target + i - 1) % n].endOutlineProgress - cut);
  std::vector<ProgressableFeature> features;
  features.reserve(_features.size());
  // Corners shift by the same amount as the cubics, or they would no longer point at the same
  // places on the outline.
  for (const auto& f : _features) features.push_back({positiveModulo(f.progress - cut), f.feature});
  return MeasuredPolygon(std::move(features), cubics, progress);
}

DoubleMapper::DoubleMapper(const std::vector<std::pair<double, double>>& mapping) {
  for (const auto& [s, t] : mapping) {
    _sourceValues.push_back(s);
    _targetValues.push_back(t);
  }
  // Each list is checked on its own, since map searches the source list and mapBack the target
  // list.
  validateProgress(_sourceValues);
  validateProgress(_targetValues);
}

double DoubleMapper::map(double x) const { return linearMap(_sourceValues, _targetValues, x); }
double DoubleMapper::mapBack(double x) const { return linearMap(_targetValues, _sourceValues, x); }

// Interpolates within the segment that contains x, where the last segment runs from the last entry
// round to the first. With xs 0.2, 0.7 and ys 0.3, 0.9, x = 0.95 lies halfway along the wrapping
// segment, whose target length is 0.4, so the result is 0.9 + 0.2, wrapped to 0.1.
double linearMap(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  const size_t n = xs.size();
  size_t start = n;
  for (size_t i = 0; i < n; ++i)
    if (progressInRange(x, xs[i], xs[(i + 1) % n])) {
      start = i;
      break;
    }
  if (start == n) throw std::logic_error("segmentStartIndex not found.");
  const size_t end = (start + 1) % n;
  const double sx = positiveModulo(xs[end] - xs[start]);
  const double sy = positiveModulo(ys[end] - ys[start]);
  // A very short source segment would make the division unstable, so its midpoint is used.
  const double position = sx < 0.001 ? 0.5 : positiveModulo(x - xs[start]) / sx;
  return positiveModulo(ys[start] + sy * position);
}

// Greedy matching: all pairs of equal convexity are tried from nearest to farthest, and a pair is
// kept only if it fits the order of those already kept.
std::vector<std::pair<double, double>> doMapping(const std::vector<ProgressableFeature>& f1,
                                                 const std::vector<ProgressableFeature>& f2) {
  struct DistanceVertex {
    double distance;
    size_t i1, i2;
  };
  std::vector<DistanceVertex> candidates;
  for (size_t i = 0; i < f1.size(); ++i)
    for (size_t j = 0; j < f2.size(); ++j)
      if (f1[i].feature.convex == f2[j].feature.convex)
        candidates.push_back(
            {(representativePoint(f1[i].feature) - representativePoint(f2[j].feature)).distanceSquared(), i, j});
  // A stable sort keeps equally distant pairs in index order, so symmetric shapes give the same
  // matching on each run.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const DistanceVertex& a, const DistanceVertex& b) { return a.distance < b.distance; });

  // With nothing to match, positions map to themselves. Two entries are needed because the mapper
  // rejects a single one.
  if (candidates.empty()) return {{0, 0}, {0.5, 0.5}};
  if (candidates.size() == 1) {
    const double p1 = f1[candidates[0].i1].progress, p2 = f2[candidates[0].i2].progress;
    // One match fixes only the offset, so a second entry half a turn away on both outlines
    // completes the map: (0.7, 0.1) adds (0.2, 0.6).
    return {{p1, p2}, {positiveModulo(p1 + 0.5), positiveModulo(p2 + 0.5)}};
  }

  std::vector<std::pair<double, double>> mapping;
  std::vector<bool> used1(f1.size()), used2(f2.size());
  for (const auto& c : candidates) {
    if (used1[c.i1] || used2[c.i2]) continue;
    const double p1 = f1[c.i1].progress, p2 = f2[c.i2].progress;
    // The mapping stays sorted by its first value, so this finds both the insertion place and the
    // neighbours to check.
    const auto it = std::lower_bound(mapping.begin(), mapping.end(), p1,
                                     [](const std::pair<double, double>& e, double v) { return e.first < v; });
    if (it != mapping.end() && it->first == p1) throw std::logic_error("There can't be two features with the same progress.");
    const size_t insertion = size_t(it - mapping.begin());
    const size_t n = mapping.size();
    if (n >= 1) {
      // The neighbours wrap round, so an entry placed at either end is checked against the
      // opposite end too. These are references into mapping and must not be used after the insert
      // below.
      const auto& [before1, before2] = mapping[(insertion + n - 1) % n];
      const auto& [after1, after2] = mapping[insertion % n];
      // Values this close would make the DoubleMapper constructor throw, so the pair is skipped;
      // its corners stay free for a later candidate.
      if (progressDistance(p1, before1) < kDistanceEpsilon || progressDistance(p1, after1) < kDistanceEpsilon ||
          progressDistance(p2, before2) < kDistanceEpsilon || progressDistance(p2, after2) < kDistanceEpsilon)
        continue;
      // The target must lie between the neighbours' targets, or the matches would cross. Between
      // (0.1, 0.2) and (0.6, 0.7), a corner at 0.3 may go to 0.5 but not to 0.9. With a single
      // entry any position keeps the circular order.
      if (n > 1 && !progressInRange(p2, before2, after2)) continue;
    }
    mapping.insert(mapping.begin() + std::ptrdiff_t(insertion), {p1, p2});
    used1[c.i1] = true;
    used2[c.i2] = true;
  }
  return mapping;
}

DoubleMapper featureMapper(const std::vector<ProgressableFeature>& start, const std::vector<ProgressableFeature>& end) {
  auto corners = [](const std::vector<ProgressableFeature>& in) {
    std::vector<ProgressableFeature> out;
    for (const auto& f : in)
      if (f.feature.isCorner()) out.push_back(f);
    return out;
  };
  return DoubleMapper(doMapping(corners(start), corners(end)));
}

Morph::Morph(const RoundedPolygon& start, const RoundedPolygon& end) : _morphMatch(_match(start, end)) {}

std::vector<std::pair<Cubic, Cubic>> Morph::_match(const RoundedPolygon& p1, const RoundedPolygon& p2) {
  const MeasuredPolygon mp1 = MeasuredPolygon::measurePolygon(p1);
  const MeasuredPolygon mp2 = MeasuredPolygon::measurePolygon(p2);
  const DoubleMapper mapper = featureMapper(mp1.features(), mp2.features());
  // The position on the second outline that corresponds to the start of the first. Shifting by it
  // makes both walks begin at matching points.
  const double cut = mapper.map(0);
  const MeasuredPolygon& bs1 = mp1;
  const MeasuredPolygon bs2 = mp2.cutAndShift(cut);

  std::vector<std::pair<Cubic, Cubic>> ret;
  size_t i1 = 0, i2 = 0;
  std::optional<MeasuredCubic> b1, b2;
  // Copies are held rather than pointers, since a cubic may be replaced by its own remainder
  // during the walk.
  if (auto c = bs1.getOrNull(i1++)) b1 = *c;
  if (auto c = bs2.getOrNull(i2++)) b2 = *c;
  while (b1 && b2) {
    const double a1 = i1 == bs1.size() ? 1.0 : b1->endOutlineProgress;
    // Ends are compared in the first outline's positions, so the shift is undone before mapping
    // back. The last cubic is set to 1 directly, because its end would wrap and map to about 0.
    const double a2 = i2 == bs2.size() ? 1.0 : mapper.mapBack(positiveModulo(b2->endOutlineProgress + cut));
    const double m = std::min(a1, a2);

    std::optional<MeasuredCubic> seg1, seg2;
    // The side that reaches further is cut at m and keeps its remainder for the next pass; the
    // other is used whole and moves on. With ends at 0.25 and 0.4, the first advances and the
    // second is cut. At least one side advances in each pass, so the loop ends.
    if (a1 > m + kAngleEpsilon) {
      auto [piece, rest] = b1->cutAtProgress(m);
      seg1 = piece;
      b1 = rest;
    } else {
      seg1 = b1;
      b1.reset();
      if (auto c = bs1.getOrNull(i1++)) b1 = *c;
    }
    if (a2 > m + kAngleEpsilon) {
      // The reverse of the conversion for a2: from the first outline's position to the second's,
      // then into its shifted positions.
      auto [piece, rest] = b2->cutAtProgress(positiveModulo(mapper.map(m) - cut));
      seg2 = piece;
      b2 = rest;
    } else {
      seg2 = b2;
      b2.reset();
      if (auto c = bs2.getOrNull(i2++)) b2 = *c;
    }
    ret.emplace_back(seg1->cubic, seg2->cubic);
  }
  return ret;
}

std::vector<Cubic> Morph::asCubics(double progress) const {
  std::vector<Cubic> out;
  out.reserve(_morphMatch.size());
  for (const auto& [a, b] : _morphMatch) {
    std::array<double, 8> p{};
    // Blends the eight coordinates one by one: 2 and 10 at progress 0.25 give 4. Values outside 0
    // to 1 extrapolate.
    for (int i = 0; i < 8; ++i) p[i] = a.points()[i] * (1 - progress) + b.points()[i] * progress;
    out.emplace_back(p);
  }
  // Rounding could leave a small gap at the seam, so the last end point is set to the first start
  // point.
  if (!out.empty()) out.back() = out.back().withAnchor1(out.front().anchor0());
  return out;
}

}  // namespace tavik

/*
 * Finds the ARGB colour for a wanted hue, chroma and L*. solveToInt returns a grey at once for
 * near-zero chroma or extreme L*, and otherwise tries findResultByJ, which inverts the CAM16 model
 * by iteration. If that leaves the gamut, bisectToLimit keeps hue and luminance and gives up
 * chroma: it searches the outline where the plane of that luminance cuts the RGB cube. First
 * bisectToSegment finds the piece of outline that holds the hue, then the piece is narrowed
 * channel by channel.
 */
#include "app/tavik_ui/hct/hct_solver.h"

#include "app/tavik_ui/hct/color_utils.h"
#include "app/tavik_ui/hct/viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace tavik::HctSolver {

namespace {

constexpr double kPi = std::numbers::pi;

// Linear RGB (0..100) to cone responses pre-scaled by the discount factors of ViewingConditions::sRgb.
constexpr Mat3 kScaledDiscountFromLinrgb = {{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};

// The inverse of kScaledDiscountFromLinrgb; the two have to change together.
constexpr Mat3 kLinrgbFromScaledDiscount = {{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};

// The linear value (0..100) halfway between adjacent 8-bit codes i and i + 1.
const std::array<double, 255>& criticalPlanes() {
  // Filled on first use. Entry i is the boundary at code i + 0.5, so 256 codes have 255
  // boundaries.
  static const std::array<double, 255> planes = [] {
    std::array<double, 255> p{};
    for (int i = 0; i < 255; ++i) {
      const double normalized = (i + 0.5) / 255.0;
      p[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                       : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
    }
    return p;
  }();
  return planes;
}

// The added four turns keep the argument positive for any difference of two hue angles, because
// fmod would keep a negative sign.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8.0, kPi * 2.0); }

// Linear channel (0..100) to a fractional 8-bit code, unrounded.
double trueDelinearized(double rgbComponent) {
  const double normalized = rgbComponent / 100.0;
  const double d = normalized <= 0.0031308 ? normalized * 12.92
                                           : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return d * 255.0;
}

double chromaticAdaptation(double component) {
  // Unlike the adapt step of _hueAndChroma, this has no fl / 100 factor, since the matrix already
  // contains it.
  const double af = std::pow(std::fabs(component), 0.42);
  return MathUtils::signum(component) * 400.0 * af / (af + 27.13);
}

// CAM16 hue angle (radians) of a linear RGB colour.
double hueOf(const Vec3& linrgb) {
  const Vec3 sd = MathUtils::matrixMultiply(linrgb, kScaledDiscountFromLinrgb);
  const double rA = chromaticAdaptation(sd[0]);
  const double gA = chromaticAdaptation(sd[1]);
  const double bA = chromaticAdaptation(sd[2]);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c) {
  // Measures both angles forward from a, so the jump from pi to -pi does no harm. For a = 3, b =
  // -3 and c = -2 the distances are about 0.28 and 1.28, and b lies between. Equal b and c give
  // false.
  return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// Source and target must differ, or this divides by zero; bisectToLimit skips a channel whose two
// ends are equal.
double intercept(double source, double mid, double target) { return (mid - source) / (target - source); }

Vec3 lerpPoint(const Vec3& s, double t, const Vec3& e) {
  return {s[0] + (e[0] - s[0]) * t, s[1] + (e[1] - s[1]) * t, s[2] + (e[2] - s[2]) * t};
}

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

constexpr Vec3 kNone = {-1.0, -1.0, -1.0};

// The n-th (0..11) edge of the linear RGB cube cut by the plane of luminance y, or kNone.
Vec3 nthVertex(double y, int n) {
  const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
  // n / 4 selects the channel to solve for, and the rest of n sets the other two to 0 or 100. For
  // y = 50, n = 0 needs r = 235 and gives kNone, while n = 4 gives g = 69.9 with r and b at 0.
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    const double g = coordA, b = coordB, r = (y - g * kG - b * kB) / kR;
    return isBounded(r) ? Vec3{r, g, b} : kNone;
  }
  if (n < 8) {
    const double b = coordA, r = coordB, g = (y - r * kR - b * kB) / kG;
    return isBounded(g) ? Vec3{r, g, b} : kNone;
  }
  const double r = coordA, g = coordB, b = (y - r * kR - g * kG) / kB;
  return isBounded(b) ? Vec3{r, g, b} : kNone;
}

struct Segment {
  Vec3 left;
  Vec3 right;
};

Segment bisectToSegment(double y, double targetHue) {
  Vec3 left = kNone, right = kNone;
  double leftHue = 0, rightHue = 0;
  bool initialized = false, uncut = true;
  for (int n = 0; n < 12; ++n) {
    const Vec3 mid = nthVertex(y, n);
    // A real vertex has no negative channel, so the first one is enough to recognise kNone.
    if (mid[0] < 0) continue;
    const double midHue = hueOf(mid);
    if (!initialized) {
      // The first vertex serves as both ends, so the arc from left to right starts as the whole
      // outline.
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    // While both ends are the same point the order test cannot succeed, so uncut lets the second
    // vertex through. Later vertices matter only if they fall inside the arc that still holds the
    // target hue.
    if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

// Plane i sits at code i + 0.5. For code 100.3 the plane below is 99, at 99.5, and the plane above
// is 100, at 100.5.
int criticalPlaneBelow(double x) { return int(std::floor(x - 0.5)); }
int criticalPlaneAbove(double x) { return int(std::ceil(x - 0.5)); }

Vec3 bisectToLimit(double y, double targetHue) {
  Segment seg = bisectToSegment(y, targetHue);
  Vec3 left = seg.left, right = seg.right;
  double leftHue = hueOf(left);
  const auto& planes = criticalPlanes();
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    int lPlane, rPlane;
    // Each end is rounded outward, so the planes enclose the whole segment whichever way the
    // channel runs.
    if (left[axis] < right[axis]) {
      lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
      rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
    } else {
      lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
      rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
    }
    // The ends can be -1 and 255, a span of 256 that eight halvings bring down to 1. Those two are
    // not valid indices, but mPlane lies strictly between the ends while they are at least 2
    // apart, so it stays within 0..254.
    for (int i = 0; i < 8; ++i) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
      const Vec3 mid = setCoordinate(left, planes[mPlane], right, axis);
      const double midHue = hueOf(mid);
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        // The half that holds the target hue is kept. All three channels move along with mid, so
        // both ends stay on the plane of luminance y.
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

double inverseChromaticAdaptation(double adapted) {
  const double adaptedAbs = std::fabs(adapted);
  // The forward curve stays below 400 in magnitude. A larger input makes the quotient negative,
  // and max turns it into 0 so that pow does not return NaN.
  const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
  return MathUtils::signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The exact colour by Newton's method on J, or 0 when none is in gamut.
uint32_t findResultByJ(double hueRadians, double chroma, double y) {
  // A starting guess that follows the square root of Y: 55 for y = 25 and 110 for y = 100. The
  // loop corrects it.
  double j = std::sqrt(y) * 11.0;
  const ViewingConditions& vc = ViewingConditions::sRgb();
  // Fixed by the viewing conditions.
  static const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  static const double jExponent = 1.0 / vc.c / vc.z;
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int iter = 0; iter < 5; ++iter) {
    const double jNormalized = j / 100.0;
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    // Undoes the chroma formula of _hueAndChroma, where alpha is a coefficient times t to the
    // power 0.9.
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, jExponent);
    const double p2 = ac / vc.nbb;
    // Solves the definition of t for the length of the vector (a, b), whose direction is already
    // fixed by the hue.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    // These three lines invert the equations for p2, a and b. With a and b at 0, all responses
    // equal 460 * p2 / 1403; the forward sum gives p2 = 3.05 times the response, and 460 * 3.05 is
    // 1403.
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                         inverseChromaticAdaptation(bA)};
    const Vec3 linrgb = MathUtils::matrixMultiply(scaled, kLinrgbFromScaledDiscount);
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    // fnj is the divisor of the step below, so it has to be positive.
    if (fnj <= 0) return 0;
    // The fifth pass is accepted even outside the tolerance. The upper gamut limit is tested only
    // here, because an earlier guess may overshoot and still come back; the 0.01 of slack is
    // clamped away by delinearized.
    if (iter == 4 || std::fabs(fnj - y) < 0.002) {
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      return ColorUtils::argbFromLinrgb(linrgb);
    }
    // Y grows roughly with J squared, so this is a Newton step on that model.
    j = j - (fnj - y) * j / (2.0 * fnj);
  }
  return 0;
}

}  // namespace

uint32_t solveToInt(double hueDegrees, double chroma, double lstar) {
  // Near black and white there is no room for chroma, and a grey needs no hue. An lstar outside
  // 0..100 also ends here and is clamped to black or white.
  if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) return ColorUtils::argbFromLstar(lstar);
  const double hueRadians = MathUtils::sanitizeDegreesDouble(hueDegrees) / 180.0 * kPi;
  const double y = ColorUtils::yFromLstar(lstar);
  const uint32_t exact = findResultByJ(hueRadians, chroma, y);
  // 0 can stand for failure because argbFromLinrgb sets the alpha byte to 0xFF, so even black is
  // not 0.
  if (exact != 0) return exact;
  return ColorUtils::argbFromLinrgb(bisectToLimit(y, hueRadians));
}

}  // namespace tavik::HctSolver

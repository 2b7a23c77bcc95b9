/*
 * Runs short ripple-and-sparkle bursts and draws them with a fragment shader shared by all
 * instances. Each start adds a burst with its own controller, whose ticks notify listeners so that
 * the owner repaints. Painting turns each burst's progress into shader inputs, and completion
 * removes the burst. A finished burst is parked until a later start or clear, since its controller
 * is still running the callback that reported the end.
 */
#include "app/tavik_ui/press/press_sparkle.h"

#include "toolkit/animation/curves.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

// Kept for the whole process; `started` tells a load already requested from one not yet asked for,
// while `program` stays null until it succeeds.
struct ProgramSlot {
  bool started = false;
  std::shared_ptr<tk::FragmentProgram> program;
};
ProgramSlot& programSlot() {
  static ProgramSlot slot;
  return slot;
}

void loadProgramOnce() {
  ProgramSlot& slot = programSlot();
  if (slot.started) return;
  // Set before the request, so bursts started while it is pending do not ask again.
  slot.started = true;
  tk::FragmentProgramLoader::instance().load(
      QString::fromLatin1(PressSparkles::kProgramAsset),
      [](std::shared_ptr<tk::FragmentProgram> program) { programSlot().program = std::move(program); },
      // Not retried: bursts then animate and expire undrawn.
      [](const QString& error) { qWarning().noquote() << "press sparkles:" << error; });
}

// Segments of lengths proportional to their weights, each from `from` to `to`.
struct Segment {
  double weight, from, to;
};
// Weights are divided by their sum, so they need not add up to 100. For 13, 27 and 60 the segments
// end at 0.13, 0.40 and 1; t = 0.7 is halfway through the last, so a fall from 1 to 0 yields 0.5.
double segmented(double t, std::initializer_list<Segment> segments, const tk::Curve* curve = nullptr) {
  double total = 0;
  for (const Segment& s : segments) total += s.weight;
  double start = 0;
  t = std::clamp(t, 0.0, 1.0);
  for (const Segment& s : segments) {
    const double end = start + s.weight / total;
    // The last segment takes whatever is left, even if rounding puts its computed end slightly
    // below 1.
    if (t <= end || &s == segments.end() - 1) {
      double k = end > start ? std::clamp((t - start) / (end - start), 0.0, 1.0) : 1.0;
      // The curve bends progress within a segment, not the whole timeline; flat segments have
      // nothing to bend.
      if (curve && s.from != s.to) k = curve->transform(k);
      return s.from + (s.to - s.from) * k;
    }
    start = end;
  }
  return segments.end()[-1].to;
}

}  // namespace

// Held by pointer, so its address stays the same when the list grows and the completion callback
// can identify it. Without an origin the ripple is centred.
struct PressSparkles::Burst {
  std::optional<QPointF> origin;
  double seed = 0;
  std::unique_ptr<tk::AnimationController> controller;
  std::unique_ptr<tk::FragmentShader> shader;
};

PressSparkles::PressSparkles() : _random(std::random_device{}()) {}

PressSparkles::~PressSparkles() = default;

void PressSparkles::start(std::optional<QPointF> origin, const std::function<tk::Duration(tk::Duration)>& motion,
                          tk::TickerProvider& vsync) {
  // By now earlier completions have returned, so the parked controllers can be freed.
  _retired.clear();
  loadProgramOnce();
  auto burst = std::make_unique<Burst>();
  burst->origin = origin;
  // A seed from 0 up to 1000 gives each burst its own pattern.
  burst->seed = std::uniform_real_distribution<double>(0.0, 1.0)(_random) * 1000.0;
  burst->controller = std::make_unique<tk::AnimationController>(vsync, motion ? motion(kDuration) : kDuration);
  burst->controller->addListener([this] { notifyListeners(); });
  Burst* raw = burst.get();
  _bursts.push_back(std::move(burst));
  raw->controller->forward().then([this, raw] { remove(raw); });
}

void PressSparkles::remove(Burst* burst) {
  // The pointer is only compared, never followed, so a burst that has already been cleared is
  // simply not found.
  auto it = std::find_if(_bursts.begin(), _bursts.end(), [burst](const auto& b) { return b.get() == burst; });
  if (it == _bursts.end()) return;
  // Its controller is still inside its own completion: it is freed on the next start or clear.
  _retired.push_back(std::move(*it));
  _bursts.erase(it);
  notifyListeners();
}

void PressSparkles::clear() {
  _retired.clear();
  if (_bursts.empty()) return;
  _bursts.clear();
  notifyListeners();
}

double PressSparkles::rippleAlpha(double t) { return segmented(t, {{13, 0, 1}, {27, 1, 1}, {60, 1, 0}}); }
// These weights add up to 90, so the rise ends near t = 0.144 and the fade begins near 0.444,
// slightly later than the ripple's 0.40.
double PressSparkles::sparkleAlpha(double t) { return segmented(t, {{13, 0, 1}, {27, 1, 1}, {50, 1, 0}}); }
double PressSparkles::radiusScale(double t) {
  static const tk::Cubic curve(0.4, 0.0, 0.2, 1.0);
  // Growth is done at t = 0.75; the radius then holds while both alphas finish fading.
  return segmented(t, {{75, 0, 1}, {25, 1, 1}}, &curve);
}

// The index order is the contract with the shader: moving a value here means changing the shader's
// declarations too. Width and height must be above zero, because both are divided by.
std::array<float, 28> PressSparkles::uniforms(QSizeF size, QPointF center, double t, double seed, const QColor& c) {
  const double w = size.width(), h = size.height();
  const double r = radiusScale(t);
  // The radius scale adds at most 1 to the seed, so the pattern drifts slightly as the ripple
  // grows and stands still once it is full size.
  const double p = seed + r;
  const double pi = M_PI;
  std::array<float, 28> u{};
  u[0] = float(c.redF()), u[1] = float(c.greenF()), u[2] = float(c.blueF()), u[3] = float(c.alphaF());
  u[4] = float(rippleAlpha(t));
  u[5] = float(sparkleAlpha(t));
  u[6] = 1.0f;
  u[7] = float(r);
  u[8] = float(center.x()), u[9] = float(center.y());
  // Half the diagonal times 2.3: for 30x40 the diagonal is 50, giving 57.5.
  u[10] = float(std::sqrt(w * w + h * h) / 2 * 2.3);
  u[11] = float(1 / w), u[12] = float(1 / h);
  u[13] = float(2.1 / w), u[14] = float(2.1 / h);
  u[15] = float(p / 1000);
  u[16] = float(0.75 + 0.01 * p * std::cos(0.825)), u[17] = float(0.75 + 0.01 * p * std::sin(0.825));
  u[18] = float(0.3 - 0.0066 * p * std::cos(0.675)), u[19] = float(0.3 - 0.0066 * p * std::sin(0.675));
  u[20] = float(1.5 - 0.0066 * p * std::cos(0.525)), u[21] = float(1.5 - 0.0066 * p * std::sin(0.525));
  // The angles turn by pi/128 per unit of p, about 1.4 degrees over one burst, the second against
  // the other two.
  const double a1 = 1.7 * pi + p * pi / 128, a2 = 2 * pi - p * pi / 128, a3 = 2.75 * pi + p * pi / 128;
  u[22] = float(std::cos(a1)), u[23] = float(std::sin(a1));
  u[24] = float(std::cos(a2)), u[25] = float(std::sin(a2));
  u[26] = float(std::cos(a3)), u[27] = float(std::sin(a3));
  return u;
}

void PressSparkles::paint(tk::Canvas& canvas, const QRectF& rect, QPointF offset, const QColor& color) {
  const auto& program = programSlot().program;
  if (!program) return;
  const double w = rect.width(), h = rect.height();
  canvas.save();
  canvas.translate(rect.left(), rect.top());
  // Origins are measured from the caller's offset, drawing from the rectangle's corner. With
  // offset (100, 200) and a corner at (100, 204), an origin of (10, 14) becomes (10, 10).
  const QPointF shift = offset - rect.topLeft();
  for (const auto& burst : _bursts) {
    if (w <= 0 || h <= 0) continue;
    const double t = burst->controller->value();
    const double r = radiusScale(t);
    QPointF center(w / 2, h / 2);
    // A press position drifts to the centre, arriving when the ripple is half grown.
    if (burst->origin) {
      const QPointF from = *burst->origin + shift;
      // At a radius scale of 0.25 the centre has covered half the way; from 0.5 on it stays in the
      // middle.
      center = from + (center - from) * std::min(2 * r, 1.0);
    }
    // Made at first paint, since the program may still have been loading when the burst started.
    if (!burst->shader) burst->shader = program->makeShader();
    if (!burst->shader) continue;
    const auto u = uniforms(QSizeF(w, h), center, t, burst->seed, color);
    for (int i = 0; i < int(u.size()); ++i) burst->shader->setFloat(i, u[size_t(i)]);
    burst->shader->fillRect(canvas, QRectF(0, 0, w, h));
  }
  canvas.restore();
}

bool PressSparkles::programLoaded() { return programSlot().program != nullptr; }
// Also clears `started`, so the next burst requests the program again.
void PressSparkles::resetProgramForTesting() { programSlot() = ProgramSlot{}; }

}  // namespace tavik

/*
 * Turns drags, wheel steps and layout sizes into a sheet's height, measured above the keyboard.
 * One activity at a time holds the state: resting at a stop, settling on a spring, or held at a
 * position. Stops are recomputed from view size, keyboard and content height whenever they are
 * needed, so a settle stores only its offset from a stop index. Drags go through _hold, and what
 * passes below the first stop moves the route's presentation instead. Layout calls beginLayout
 * first and endLayout last, because the values published to listeners depend on the sizes settled
 * in between.
 */
#include "app/tavik_ui/sheets/snap_sheet_model.h"

#include "toolkit/scheduler/scheduler.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

constexpr double kEps = 1e-10;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Seconds of travel a release velocity projects: 0.99 / (1 − 0.99) / 1000.
constexpr double kProjection = 0.99 / (1 - 0.99) / 1000;

// A smooth max(x, 0) whose bend spans −k..k.
double ramp(double x, double k) {
  if (k <= 0) return std::max(x, 0.0);
  if (x >= k) return x;
  if (x <= -k) return 0;
  return (x + k) * (x + k) / (4 * k);
}

double sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The rubber band: how a raw stretch shows within the extent E (never reaching it).
double shownStretch(double stretch, double E) {
  // With E = 100, a raw stretch of 100 shows as about 35 px.
  if (stretch <= 0 || E <= 0) return 0;
  return E * (1 - 1 / (0.55 * stretch / E + 1));
}

tk::Duration frameTime() {
  // Outside a frame (a release or a wheel step between frames) the last frame may be long
  // past; the settle then starts from the moment it began.
  tk::Scheduler& s = tk::Scheduler::instance();
  return s.phase() == tk::SchedulerPhase::idle ? s.now() : s.currentFrameTimeStamp();
}

}  // namespace

tk::BorderRadius floatingSheetRadius(const tk::BorderRadius& display, double t) {
  // Top corners ignore the float: a display radius of 47 gives 38, one of 20 stays 20, and a
  // square display gives 28.
  auto corner = [](double d) { return d > 0 ? std::min(d, 38.0) : 28.0; };
  auto bottom = [t](double d) {
    // A docked bottom corner follows the display and grows with t: radius 20 at t = 0.5 gives 29,
    // a square display gives 14.
    const double from = std::min(d, 38.0), to = d > 0 ? 38.0 : 28.0;
    return from + (to - from) * t;
  };
  return tk::BorderRadius{tk::Radius::circular(corner(display.topLeft.x)), tk::Radius::circular(corner(display.topRight.x)),
                          tk::Radius::circular(bottom(display.bottomLeft.x)),
                          tk::Radius::circular(bottom(display.bottomRight.x))};
}

// ---- _SheetSpring

_SheetSpring::_SheetSpring(double target, double dampingRatio, double initialOffset, double initialVelocity,
                           tk::Tolerance tolerance)
    : tk::Simulation(tolerance), target(target), dampingRatio(dampingRatio), initialOffset(initialOffset),
      initialVelocity(initialVelocity) {}

double _SheetSpring::_damped() const { return _omega * std::sqrt(1 - dampingRatio * dampingRatio); }

double _SheetSpring::offsetAt(double t) const {
  const double X = initialOffset, V = initialVelocity, z = dampingRatio, w = _omega;
  // Ratios of 1 and above use the critically damped form; the other form would divide by a damped
  // frequency of zero at exactly 1.
  if (z >= 1) return (X + (V + w * X) * t) * std::exp(-w * t);
  const double wd = _damped(), B = (V + z * w * X) / wd;
  return std::exp(-z * w * t) * (X * std::cos(wd * t) + B * std::sin(wd * t));
}

double _SheetSpring::dx(double t) const {
  const double X = initialOffset, V = initialVelocity, z = dampingRatio, w = _omega;
  if (z >= 1) return (V - (w * X + V) * w * t) * std::exp(-w * t);
  const double wd = _damped(), B = (V + z * w * X) / wd;
  return std::exp(-z * w * t) * ((B * wd - z * w * X) * std::cos(wd * t) - (X * wd + z * w * B) * std::sin(wd * t));
}

bool _SheetSpring::isDone(double t) const {
  const tk::Tolerance& tol = tolerance();
  const double o = offsetAt(t), v = dx(t);
  // Both limits must hold, as a spring crossing its target at speed has a tiny offset but is not
  // finished.
  return -tol.distance < o && o < tol.distance && -tol.velocity < v && v < tol.velocity;
}

// Snaps to the exact target once done, so no remainder within the tolerance is left over.
double _SheetSpring::x(double t) const { return isDone(t) ? target : target + offsetAt(t); }

std::pair<double, double> _launch(bool bounce, double distance, double v) {
  if (distance == 0 || v == 0 || sign(v) != sign(distance)) return {1, 0};
  // f is the release speed as a share of the fastest launch that does not overshoot under critical
  // damping. Over 100 px that speed is about 1826 px/s, so a bounce at 1000 px/s has f ≈ 0.55: it
  // keeps its speed and gets ratio 0.8. At 2000 px/s it is cut to about 1369.
  const double w = _SheetSpring::_omega, f = std::abs(v) / (w * std::abs(distance));
  if (bounce) return {1 - (1 - 0.8) * std::min(f / 0.3, 1.0), sign(v) * std::min(f, 0.75) * w * std::abs(distance)};
  return {1, sign(v) * std::min(f, 1.0) * w * std::abs(distance)};
}

// ---- _SheetModel

_SheetModel::_SheetModel(SheetPresentation& route, std::vector<double> detents, bool fitsContent, tk::TickerProvider& vsync)
    : route(route), detents(std::move(detents)), fitsContent(fitsContent) {
  _ticker = vsync.createTicker([this](tk::Duration) { _tick(); });
  _presentation = route.presentation();
  if (_presentation) _presentationListener = _presentation->addListener([this] { _syncLift(); });
}

_SheetModel::~_SheetModel() {
  _disposed = true;
  _guard.close();
  if (_presentation) _presentation->removeListener(_presentationListener);
  if (_ticker) _ticker->stop(true);
}

// Without a presentation animation the sheet counts as fully presented.
double _SheetModel::_p() const { return _presentation ? _presentation->value() : 1.0; }

bool _SheetModel::_closing() const { return _presentation && _presentation->status() == tk::AnimationStatus::reverse; }

double _SheetModel::_top() const {
  // The cap on sheet plus keyboard. For a view of 800 and a last detent of 0.9, it is 720 without
  // a keyboard and eases up to 790, 10 px below the top edge, as the keyboard rises.
  const double a = std::max(_H - 10, 0.0), gap = a - detents.back() * _H;
  const double k = std::isnan(gap) ? 120 : std::clamp(gap, 0.0, 120.0);
  return a - ramp(gap - _K, k);
}

std::vector<double> _SheetModel::_stops() const {
  const double C = _contentHeight, first = detents.front() * _H, top = _top();
  std::vector<double> out;
  out.reserve(detents.size());
  for (double d : detents) {
    // Content shorter than the first detent puts every stop at that detent; otherwise the content
    // height caps the taller ones.
    const double natural = first > C ? first : std::min(d * _H, C);
    const double slack = natural - std::min(C, natural);
    // The keyboard first covers the empty space under short content, then pushes the sheet up.
    // View 800, first detent 450, content 300, keyboard 300: slack is 150, the total 600 and the
    // stop 300, just the content's height. Unbounded content has no slack and rises by the full
    // keyboard height, up to the cap.
    double total = natural + ramp(_K - slack, slack / 2);
    total = std::max(std::min(total, top), _K);
    out.push_back(total - _K);
  }
  return out;
}

double _SheetModel::_stretchExtent(double lastStop) const {
  return std::clamp(std::max(_H - 10, 0.0) - _K - lastStop, 0.0, 100.0);
}

double _SheetModel::_heightIn(const std::vector<double>& stops) const {
  if (auto* r = std::get_if<_Resting>(&_activity)) return stops[r->index];
  if (auto* s = std::get_if<_Settling>(&_activity)) return stops[s->index] + s->offset;
  const auto& h = std::get<_Holding>(_activity);
  // The position is clamped on reading because the stops can move under a held sheet when the
  // keyboard or content changes.
  return std::clamp(h.position, stops.front(), std::max(stops.front(), stops.back())) +
         shownStretch(h.stretch, _stretchExtent(stops.back()));
}

double _SheetModel::height() const { return _heightIn(_stops()); }
double _SheetModel::minHeight() const { return _stops().front(); }

double _SheetModel::reach() const {
  // Measured against the plain detents, not the stops, so short content that lowers the last stop
  // also lowers the reach it can attain.
  const double lo = detents.front() * _H, hi = detents.back() * _H, h = height();
  if (hi - lo < kEps) return h >= hi - kEps ? 1 : 0;
  const double r = (h - lo) / (hi - lo);
  return std::isnan(r) ? 1 : std::clamp(r, 0.0, 1.0);
}

double _SheetModel::floatFactor() const { return (1 - reach()) * (1 - std::clamp(_K / 120, 0.0, 1.0)); }

// In a view 400 wide a fully floating sheet has scale 0.96, which leaves 8 px on each side.
double _SheetModel::scale() const { return _W > 0 ? 1 - 16 * floatFactor() / _W : 1; }

double _SheetModel::slackFor(double room) const {
  const double r = reach(), b = _W > 0 ? 1 - 16 * (1 - r) / _W : 1;
  return std::max((room * (1 - b) - 8 * (1 - r)) / b, 0.0);
}

bool _SheetModel::isOpen() const {
  const std::vector<double> s = _stops();
  double at;
  if (auto* r = std::get_if<_Resting>(&_activity)) at = s[r->index];
  else if (auto* st = std::get_if<_Settling>(&_activity)) at = s[st->index];
  else at = std::get<_Holding>(_activity).position;
  return at >= s.back() - kEps;
}

double _SheetModel::_tallestRoom() const { return std::min(detents.back() * _H, _top() - _K); }

double _SheetModel::toContent(double value) const {
  return value * _fingerDownScale.value_or(scale()) / scale();
}

double _SheetModel::fingerDown() {
  _fingerDownScale = scale();
  return *_fingerDownScale;
}

void _SheetModel::_hold(bool byUser) {
  // A repeated hold of the same kind returns early, which keeps the raw stretch a running drag has
  // built up.
  if (auto* h = std::get_if<_Holding>(&_activity); h && h->byUser == byUser) return;
  const double h = height();
  _stopTicker();
  const std::vector<double> s = _stops();
  const double last = s.back(), E = _stretchExtent(last), over = h - last;
  double stretch = 0;
  if (over > 0 && E > 0) {
    // Inverts shownStretch so the sheet does not jump when caught: 10 px shown of an extent of 70
    // becomes a raw stretch of about 21. The 0.99 limit keeps the divisor above zero.
    const double o = std::min(over, 0.99 * E);
    stretch = E / 0.55 * o / (E - o);
  }
  _activity = _Holding{std::min(h, last), stretch, byUser};
  if (byUser) _measureBeforeMoving();
}

double _SheetModel::dragBy(double delta, bool stretches) {
  const double s0 = _fingerDownScale.value_or(scale());
  const double consumed = _dragBy(s0 * delta, stretches);
  // The return value is the part of delta used, in the caller's units. The unused pixels are
  // divided by the scale after the move, since moving the sheet can change it.
  return delta - (s0 * delta - consumed) / scale();
}

double _SheetModel::_dragBy(double delta, bool stretches) {
  // A closing sheet claims the whole delta without moving, so nothing is left over for the caller.
  if (_closing()) return delta;
  _hold(true);
  const std::vector<double> s = _stops();
  auto& h = std::get<_Holding>(_activity);
  h.position = std::clamp(h.position, s.front(), std::max(s.front(), s.back()));
  // base is the visible height at the first stop, keyboard included, and the distance over which
  // the presentation runs from 0 to 1. With base 450 and p = 0.9, an upward drag of 100 spends 45
  // on the presentation and 55 on the height.
  const double p = _p(), base = s.front() + _K;
  double rest = 0;
  if (delta > 0) {
    rest = delta;
    if (p < 1 && base > 0) {
      // A sheet pulled below its first stop is first pushed back to fully presented.
      const double e = std::min(delta / base, 1 - p);
      route._drag(p + e);
      rest = delta - e * base;
    }
    const double step = std::min(rest, std::max(s.back() - h.position, 0.0));
    h.position += step;
    rest -= step;
    if (stretches && _stretchExtent(s.back()) > 0) {
      h.stretch += rest;
      rest = 0;
    }
  } else if (delta < 0) {
    const double give = std::max(delta, -h.stretch);  // the stretch unwinds first
    h.stretch += give;
    rest = delta - give;
    // From 470 with a first stop of 450, a drag of −65 takes 20 px from the height; the other 45
    // lower the presentation by 0.1 when base is 450.
    const double down = std::max(rest, std::min(s.front() - h.position, 0.0));
    h.position += down;
    rest -= down;
    if (rest < 0 && base > 0) {
      // Below the first stop the whole sheet slides down: base px run the presentation 1 → 0.
      _liftFollowsPresentation = true;
      route._drag(std::max(p + rest / base, 0.0));
      rest = 0;
    }
  }
  _changed();
  return delta - rest;
}

void _SheetModel::dragEnd(double velocity) { _dragEnd(_fingerDownScale.value_or(scale()) * velocity); }

void _SheetModel::_dragEnd(double v) {
  auto* held = std::get_if<_Holding>(&_activity);
  // Ends only a hold begun by a drag; one left by stop() is not released here.
  if (!held || !held->byUser) return;
  if (_closing()) {
    _hold(false);
    return;
  }
  const std::vector<double> s = _stops();
  const double p = _p(), base = s.front() + _K;
  // Projects the visible height, keyboard included, so that closing sits at 0. With stops 450 and
  // 720, a release at 600 with −500 px/s lands near 550 and picks 450; from 450 at −4000 px/s it
  // lands at 54, nearer to closing.
  const double projected = (p >= 1 ? height() + _K : base * p) + v * kProjection;
  double best = std::abs(projected);  // the distance to closing, which wins ties
  std::optional<int> choice;
  for (int i = 0; i < int(s.size()); ++i) {
    const double e = std::abs(s[i] + _K - projected);
    if (e < best) best = e, choice = i;
  }
  if (!choice) return _closeAt(v, base);
  if (p >= 1) return _settleTo(*choice, v);
  // A partly dismissed sheet goes to its first stop whichever stop was nearest; the route's spring
  // does the visible motion.
  _rest(0);
  route._restore(base > 0 ? v / base : 0);
}

void _SheetModel::_closeAt(double v, double base) {
  // The fling speed goes to the route alone; a sheet above its first stop sinks back to it from a
  // standing start meanwhile.
  if (_p() >= 1 && height() > minHeight() + kEps) _settleTo(0, 0);
  else _rest(0);
  route._close(base > 0 ? v / base : 0);
}

void _SheetModel::_settleTo(int i, double v) {
  const double offset = height() - _stops()[i];
  if (std::abs(offset) < 0.5 && std::abs(v) < 10) return _rest(i);
  const auto [ratio, start] = _launch(true, -offset, v);
  _activity = _Settling{i, offset, start, ratio};
  _measureBeforeMoving();
  settling->setValue(true);
  // A ticker already running keeps its last tick, so changing the target midway loses no time.
  if (!_ticker->isActive()) {
    _lastTick = frameTime();
    _ticker->start();
  }
  _changed();
}

void _SheetModel::_tick() {
  auto* st = std::get_if<_Settling>(&_activity);
  if (!st) return _stopTicker();
  const tk::Duration now = tk::Scheduler::instance().currentFrameTimeStamp();
  const double dt = std::max(0.0, std::chrono::duration<double>(now - _lastTick.value_or(now)).count());
  _lastTick = now;
  // The spring restarts at each tick from the current offset and velocity, so a stop, offset or
  // speed changed between ticks takes effect on the next one.
  const _SheetSpring spring(0, st->dampingRatio, st->offset, st->velocity, _SheetSpring::kSettleTolerance);
  if (spring.isDone(dt)) return _rest(st->index);
  st->offset = spring.x(dt);
  st->velocity = spring.dx(dt);
  _changed();
}

// Heads for the nearest stop strictly beyond the current height in delta's direction, or the
// outermost one if there is none. From 600 between stops 450 and 720, a positive delta picks 720.
void _SheetModel::settleTowards(double delta) {
  const double h = height();
  const std::vector<double> s = _stops();
  int target = 0;
  if (delta > 0) {
    target = int(s.size()) - 1;
    for (int i = 0; i < int(s.size()); ++i)
      if (s[i] > h + kEps) {
        target = i;
        break;
      }
  } else if (delta < 0) {
    target = 0;
    for (int i = int(s.size()) - 1; i >= 0; --i)
      if (s[i] < h - kEps) {
        target = i;
        break;
      }
  }
  std::optional<int> at;
  if (auto* r = std::get_if<_Resting>(&_activity)) at = r->index;
  if (auto* st = std::get_if<_Settling>(&_activity)) at = st->index;
  // Compares heights rather than indices, because short content or the cap can make several stops
  // equal.
  if (at && s[*at] == s[target]) return;  // a hold always settles
  _settleTo(target, 0);
}

void _SheetModel::stop() {
  // Freezes a running settle where it is, as a hold that settleTowards or a new drag can take
  // over.
  if (!std::holds_alternative<_Settling>(_activity)) return;
  _hold(false);
  _changed();
}

void _SheetModel::_rest(int i) {
  _stopTicker();
  _activity = _Resting{i};
  _changed();
}

void _SheetModel::_stopTicker() {
  if (_ticker->isActive()) _ticker->stop();
  // Cleared so that the next settle does not count the idle time as its first step.
  _lastTick.reset();
  settling->setValue(false);
}

void _SheetModel::_changed() {
  notifyListeners();
  _syncOpen();
}

void _SheetModel::_syncOpen() {
  tk::Scheduler& s = tk::Scheduler::instance();
  // During build and layout the change waits until after the frame, since listeners may ask for a
  // rebuild; isOpen is then read afresh.
  if (s.phase() != tk::SchedulerPhase::persistentCallbacks) return open->setValue(isOpen());
  if (_openSyncPending || open->value() == isOpen()) return;
  _openSyncPending = true;
  const ViewGuard::Token alive = _guard.token();
  s.addPostFrameCallback([this, alive](tk::Duration) {
    // The token is tested first because reading _disposed needs a living model.
    if (!alive || _disposed) return;
    _openSyncPending = false;
    open->setValue(isOpen());
  });
}

void _SheetModel::_syncLift() {
  if (_closing()) return;  // the last value stays while the sheet leaves
  // With a presentation of 0.9, a first stop of 450 and no keyboard, the lift is 45 px.
  lift->setValue(_liftFollowsPresentation ? (1 - _p()) * (minHeight() + _K) : 0.0);
}

void _SheetModel::_syncCorners(const tk::BorderRadius& display) {
  if (_cornersSyncPending) return;
  if (floatingSheetRadius(display, floatFactor()) == corners->value()) return;
  _cornersSyncPending = true;
  const ViewGuard::Token alive = _guard.token();
  tk::Scheduler::instance().addPostFrameCallback([this, alive, display](tk::Duration) {
    if (!alive || _disposed) return;
    _cornersSyncPending = false;
    corners->setValue(floatingSheetRadius(display, floatFactor()));
  });
}

// ---- layout hand-shake

double _SheetModel::beginLayout(double H, double W, double K) {
  // Stored first, as the stops and height below are computed from these sizes.
  _H = H, _W = W, _K = K;
  const std::vector<double> s = _stops();
  const double h = _heightIn(s);
  std::optional<int> at;
  if (h >= s.back() - kEps) at = int(s.size()) - 1;
  else if (auto* r = std::get_if<_Resting>(&_activity)) at = r->index;
  // Content that fits is offered the full detent, not the stop it shrank to, so it has room to
  // grow: a 500 px content may still get 720. Between stops the room just follows the height.
  const double want = !at || !fitsContent ? std::max(h, s.front()) : std::max(std::min(detents[*at] * H, _top() - K), h);
  _targetRoom = want;
  // Content that fills neither the old room nor the new one keeps the old room, which spares a
  // layout.
  if (fitsContent && laidOutContentHeight < std::min(want, contentRoom) - kEps) return contentRoom;
  contentRoom = want;
  return want;
}

void _SheetModel::_measured(double h, double room) {
  // Content that fills its room may be taller still, so its height counts as unbounded.
  const bool fills = h >= room - kEps;
  _refit(fills ? kInf : h);
  // Recorded after _refit, which resets it, so that the same measurement is not requested again.
  if (fills) _measuredRoom = room;
}

bool _SheetModel::releaseLimit() {
  if (contentRoom == _targetRoom) return false;
  // A kept room is released only when the content has grown enough to fill it or the target; true
  // means the room changed and the content needs another layout.
  if (laidOutContentHeight < std::min(contentRoom, _targetRoom) - kEps) return false;
  contentRoom = _targetRoom;
  return true;
}

void _SheetModel::fitContent() {
  double c;
  // A full room does not disprove a known taller height: content of 500 in a room of 450 keeps
  // 500, but filling a room of 720 makes it unbounded.
  if (laidOutContentHeight >= contentRoom - kEps) c = _contentHeight >= contentRoom - kEps ? _contentHeight : kInf;
  else c = laidOutContentHeight;
  _refit(c);
}

bool _SheetModel::_refit(double c) {
  if (c == _contentHeight) return false;
  _measuredRoom = 0;
  // Taken before the content height changes, so that a settle can go on from the height it had.
  const double old = height();
  _contentHeight = c;
  _keepSettlingFrom(old);
  return true;
}

void _SheetModel::_keepSettlingFrom(double old) {
  auto* st = std::get_if<_Settling>(&_activity);
  if (!st) return;
  // At 600 on the way to 720 the offset is −120; if the stop drops to 650 it becomes −50 and the
  // height does not jump.
  st->offset = old - _stops()[st->index];
  const auto [ratio, v] = _launch(true, -st->offset, st->velocity);
  st->dampingRatio = ratio;
  st->velocity = v;
}

void _SheetModel::_measureBeforeMoving() {
  if (!fitsContent || !(std::isinf(_contentHeight) || std::isnan(_contentHeight))) return;
  const double t = _tallestRoom();
  if (contentRoom >= t - kEps) return;
  // Asks for a measurement in the tallest room unless that was already done, so the stops are
  // known before the sheet travels towards them.
  if (!(_measuredRoom >= t - kEps)) pendingMeasure = t;
}

void _SheetModel::endLayout(const tk::BorderRadius& displayRadii) {
  // These run last because they read the stops, which fitContent may just have changed.
  _syncLift();
  _syncOpen();
  _syncCorners(displayRadii);
}

}  // namespace tavik

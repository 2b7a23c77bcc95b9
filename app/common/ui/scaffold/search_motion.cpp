/*
 * Computes the frames in which a bar's search button grows into a field and returns. moveTo()
 * takes the frame on screen as the start of a new move, sets the clock back to 0 and lets it count
 * seconds; readers go through frame(), which asks the current move for its values at that time.
 * Many channels are timed ramps away from the start frame, while growth is a spring that carries
 * its velocity from one move into the next. A move is over when its end time is past and growth
 * has settled, and the rest frame then takes its place.
 */
#include "app/common/ui/scaffold/search_motion.h"

#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/animation/curves.h"

#include <algorithm>
#include <cmath>

namespace ov {
namespace {

// Growth springs settle within 0.001 of distance and velocity, then report the end exactly.
constexpr tk::Tolerance kSettle{1e-3, 1e-3, 1e-3};

const tk::Curve& easeOut() {
  static const tk::Cubic curve(0, 0, 0.58, 1);
  return curve;
}
const tk::Curve& easeInOut() {
  static const tk::Cubic curve(0.42, 0, 0.58, 1);
  return curve;
}
const tk::Curve& linear() {
  static const tk::Linear curve;
  return curve;
}

// Needs a < b. Before a the result is the curve's start and after b its end, so a ramp holds its
// old value until its window opens and its target once the window is past.
double ramp(double t, double a, double b, const tk::Curve& curve) {
  const double u = std::clamp((t - a) / (b - a), 0.0, 1.0);
  return curve.transform(u);
}

// F moved toward `to` over [a, b].
double toward(double from, double to, double t, double a, double b, const tk::Curve& curve = linear()) {
  return from + (to - from) * ramp(t, a, b, curve);
}

// A bump that peaks at 1 when u = 1.
double pulse(double k, double u) {
  if (u <= 0) return 0;
  // Larger k makes a narrower bump: at u = 2 it is down to about 0.17 for k = 5.7 and to about
  // 0.004 for k = 18.
  return std::pow(u, k) * std::exp(k * (1 - u));
}

// The droplet spring from 0 to 1 at rest, at t seconds.
double droplet(double t) {
  // One shared simulation serves all moves, as it depends only on time. Negative times are held at
  // the start.
  static const tk::SpringSimulation spring(tavik::dropletSpring(), 0, 1, 0, kSettle, true);
  return spring.x(std::max(t, 0.0));
}

// No window opens before 0, so at t = 0 each ramp still gives the value of f, and an interrupted
// closing goes on from what was shown. The last window closes at 0.29, which endTime() repeats; by
// then the ramps have reached the values of rest(true). Moving a window past 0.29 would cut it
// off.
_SearchFrame opening(const _SearchFrame& f, double t, double growth) {
  _SearchFrame o;
  o.growth = growth;
  o.path = toward(f.path, 1, t, 0, 0.08, easeOut());
  o.searchOverBar = toward(f.searchOverBar, 1, t, 0, 0.05);
  o.titleUnderSearch = toward(f.titleUnderSearch, 0, t, 0, 0.08);
  o.actionsUnderSearch = toward(f.actionsUnderSearch, 0, t, 0.02, 0.08);
  o.edges = toward(f.edges, 1, t, 0.08, 0.20);
  o.fieldShown = toward(f.fieldShown, 1, t, 0.07, 0.22);
  o.glyphShown = toward(f.glyphShown, 0, t, 0, 0.03);
  o.leadSwell = toward(f.leadSwell, 0, t, 0, 0.10);
  o.leadingUnderSearch = toward(f.leadingUnderSearch, 0, t, 0, 0.02);
  o.homing = toward(f.homing, 0, t, 0, 0.08);
  // Two ramps in a row: the inner one rises to 1 by 0.12, the outer one leaves it alone until 0.16
  // and then takes it to 0 by 0.29.
  o.swell = toward(toward(f.swell, 1, t, 0.02, 0.12, easeOut()), 0, t, 0.16, 0.29, easeInOut());
  o.leadUnderSearch = toward(f.leadUnderSearch, 0, t, 0.02, 0.08);
  o.ghostGlyph = toward(f.ghostGlyph, 0, t, 0, 0.03);
  o.pillSwell = toward(f.pillSwell, 0, t, 0, 0.10);
  o.shift = toward(f.shift, 0, t, 0, 0.05);
  o.scale = toward(f.scale, 1, t, 0, 0.05);
  o.edgeScale = toward(f.edgeScale, 1, t, 0, 0.05);
  return o;
}

// The style decides the timing of the channels around the button, while path, the title and the
// field fade alike in all four. The windows must end within the style's endTime(), after which the
// rest frame replaces whatever is left.
_SearchFrame closing(const _SearchFrame& f, double t, double growth, _SearchReturn style) {
  using S = _SearchReturn;
  const bool morph = style == S::morph, drop = style == S::droplet, pinch = style == S::pinch;
  _SearchFrame o;
  o.growth = growth;
  o.path = toward(f.path, 0, t, 0.17, 0.33, easeInOut());
  if (morph) {
    o.searchOverBar = toward(f.searchOverBar, 0, t, 0.62, 0.70);
  } else if (drop) {
    o.searchOverBar = toward(f.searchOverBar, 0, t, 0.02, 0.12);
  } else {
    o.searchOverBar = toward(f.searchOverBar, 0, t, 0.19, 0.29);
  }
  o.titleUnderSearch = toward(f.titleUnderSearch, 1, t, 0.08, 0.19);
  o.actionsUnderSearch = toward(f.actionsUnderSearch, 1, t, 0.18, 0.26);
  o.edges = (drop || pinch) ? toward(f.edges, 0, t, 0, 0.03) : toward(f.edges, 0, t, 0.11, 0.20);
  o.fieldShown = toward(f.fieldShown, 0, t, 0, 0.04);
  switch (style) {
    case S::group: o.glyphShown = toward(f.glyphShown, 1, t, 0.30, 0.46); break;
    case S::morph: o.glyphShown = toward(f.glyphShown, 1, t, 0, 0.02); break;
    case S::droplet: o.glyphShown = toward(f.glyphShown, 1, t, 0.30, 0.50); break;
    case S::pinch: o.glyphShown = toward(f.glyphShown, 1, t, 0.14, 0.30); break;
  }
  if (style == S::group) {
    o.leadSwell = toward(toward(f.leadSwell, 1, t, 0.27, 0.36, easeOut()), 0, t, 0.36, 0.55, easeInOut());
  } else if (morph) {
    // The bump starts at 0.25 and peaks with 0.8 at 0.25 + 0.26 = 0.51. At the morph's end time of
    // 0.75 about 0.006 of it is left.
    o.leadSwell = toward(f.leadSwell, 0, t, 0, 0.10) + 0.8 * pulse(18, (t - 0.25) / 0.26);
  } else {
    o.leadSwell = toward(f.leadSwell, 0, t, 0, 0.10);
  }
  o.leadingUnderSearch = toward(f.leadingUnderSearch, 1, t, 0.16, 0.19);
  // Up by 0.08, held until 0.40, then dropped within 0.01, practically a switch.
  o.homing = toward(toward(f.homing, 1, t, 0, 0.08), 0, t, 0.40, 0.41);
  if (morph || drop) {
    o.swell = toward(f.swell, 0, t, 0, 0.10);
  } else {
    o.swell = toward(toward(f.swell, 1, t, 0.06, 0.16, easeOut()), 0, t, 0.21, 0.32, easeInOut());
  }
  switch (style) {
    case S::group: o.leadUnderSearch = o.actionsUnderSearch; break;
    // Switches just before searchOverBar begins to fall at 0.62, so the two changes do not
    // overlap.
    case S::morph: o.leadUnderSearch = toward(f.leadUnderSearch, 1, t, 0.61, 0.62); break;
    default: o.leadUnderSearch = toward(f.leadUnderSearch, 1, t, 0, 0.02); break;
  }
  o.ghostGlyph = morph ? toward(f.ghostGlyph, 1, t, 0.33, 0.45) : toward(f.ghostGlyph, 0, t, 0, 0.03);
  o.pillSwell = morph ? o.leadSwell : toward(f.pillSwell, 0, t, 0, 0.10);
  if (drop) {
    // Shift and scale follow time alone here and take nothing from f. Shift starts at 0.25; the
    // pulse takes its largest bite, 0.71 × 0.25 = 0.1775, at 0.19 s. Scale waits at 0.25 until
    // 0.31 s and then springs to 1.
    o.shift = (1 - droplet(t) - 0.71 * pulse(5.7, t / 0.19)) * 0.25;
    o.scale = 0.25 + 0.75 * droplet(std::max(t - 0.31, 0.0));
  } else if (pinch) {
    // Also independent of f: the button starts at scale 0 with a shift of 0.46, and one spring
    // brings both home.
    o.shift = (1 - droplet(t)) * 0.46;
    o.scale = droplet(t);
  } else {
    o.shift = toward(f.shift, 0, t, 0, 0.05);
    o.scale = toward(f.scale, 1, t, 0, 0.05);
  }
  o.edgeScale = (drop || pinch) ? toward(f.edgeScale, 0, t, 0, 0.05) : toward(f.edgeScale, 1, t, 0, 0.05);
  return o;
}

}  // namespace

// The struct's defaults are the closed frame. The open one sets only the channels that differ;
// swells, homing, shift and the scales are the same in both.
_SearchFrame _SearchFrame::rest(bool inSearch) {
  _SearchFrame f;
  if (!inSearch) return f;
  f.growth = 1;
  f.path = 1;
  f.searchOverBar = 1;
  f.titleUnderSearch = 0;
  f.actionsUnderSearch = 0;
  f.edges = 1;
  f.fieldShown = 1;
  f.glyphShown = 0;
  f.leadingUnderSearch = 0;
  f.leadUnderSearch = 0;
  return f;
}

// With mass 1 the damping is 2 × ratio × √stiffness, here 2 × 0.75 × 19.748 ≈ 29.62. Changing the
// stiffness alone would change the ratio and so the overshoot; the same holds for the two springs
// below.
const tk::SpringDescription& searchSpring() {
  static const tk::SpringDescription s{1, 390, 29.622626487197245};
  return s;
}
const tk::SpringDescription& searchMorphSpring() {
  static const tk::SpringDescription s{1, 241, 23.907229032240437};
  return s;
}
const tk::SpringDescription& searchCloseSpring() {
  static const tk::SpringDescription s{1, 600, 36.742346141747674};
  return s;
}

_SearchMove::_SearchMove(bool toSearch, _SearchReturn style, _SearchFrame from,
                         std::shared_ptr<const tk::Simulation> growth, double delay)
    : _toSearch(toSearch), _style(style), _from(from), _growth(std::move(growth)), _delay(delay) {}

// Without a growth spring, growth is constant and counts as settled. The frame is the rest frame
// at t = 0, where the ramps have not begun.
_SearchMove _SearchMove::jump(bool toSearch) {
  return _SearchMove(toSearch, _SearchReturn::group, _SearchFrame::rest(toSearch), nullptr, 0);
}

double _SearchMove::growthAt(double t) const {
  if (!_growth) return _toSearch ? 1 : 0;
  // During the delay growth stays at the spring's start value.
  return _growth->x(std::max(t - _delay, 0.0));
}

double _SearchMove::growthVelocityAt(double t) const {
  // The velocity is 0 in the delay, matching the held value, so a move that interrupts it does not
  // inherit speed the pill never had.
  if (!_growth || t < _delay) return 0;
  return _growth->dx(t - _delay);
}

bool _SearchMove::growthSettledAt(double t) const {
  return !_growth || _growth->isDone(std::max(t - _delay, 0.0));
}

// These times cover the last window of each style: 0.29 is the end of swell when opening, 0.55 the
// end of leadSwell in group. They have to follow changes in opening() and closing().
double _SearchMove::endTime() const {
  if (_toSearch) return 0.29;
  switch (_style) {
    case _SearchReturn::group: return 0.55;
    case _SearchReturn::morph: return 0.75;
    case _SearchReturn::droplet: return 0.80;
    case _SearchReturn::pinch: return 0.70;
  }
  return 0.55;
}

// Both conditions are needed, as the spring may run on after the ramps or finish before them. Only
// the growth spring is asked, not the springs behind shift and scale.
bool _SearchMove::isDoneAt(double t) const {
  return t >= endTime() && growthSettledAt(t);
}

_SearchFrame _SearchMove::at(double t) const {
  // The finished move gives exact rest values. This also resets what a closing leaves elsewhere:
  // ghostGlyph ends at 1 in morph, and edgeScale at 0 in droplet and pinch.
  if (isDoneAt(t)) return _SearchFrame::rest(_toSearch);
  const double growth = growthAt(t);
  return _toSearch ? opening(_from, t, growth) : closing(_from, t, growth, _style);
}

_SearchMove nextSearchMove(const _SearchMove& current, double t0, bool toSearch, _SearchReturn style) {
  // An opening from rest interrupted at 0.1 hands over fieldShown = (0.1 − 0.07) / 0.15 = 0.2, and
  // the closing fades that 0.2 to 0 within 0.04.
  const _SearchFrame from = current.at(t0);
  const tk::SpringDescription* spring = &searchSpring();
  if (!toSearch) {
    switch (style) {
      case _SearchReturn::group:
      case _SearchReturn::pinch: spring = &searchCloseSpring(); break;
      case _SearchReturn::morph: spring = &searchMorphSpring(); break;
      case _SearchReturn::droplet: spring = &tavik::dropletSpring(); break;
    }
  }
  auto growth = std::make_shared<tk::SpringSimulation>(*spring, current.growthAt(t0), toSearch ? 1.0 : 0.0,
                                                       current.growthVelocityAt(t0), kSettle, true);
  double delay = 0;
  // The pill waits only when it starts from a standstill. A delay in mid-flight would freeze a
  // moving pill, since growth is held until the delay is over.
  if (current.growthSettledAt(t0)) {
    if (toSearch) {
      delay = 0.05;
    } else if (style == _SearchReturn::group || style == _SearchReturn::pinch) {
      delay = 0.04;
    }
  }
  // An opening has no return style, so group is stored whatever was passed in.
  return _SearchMove(toSearch, toSearch ? _SearchReturn::group : style, from, std::move(growth), delay);
}

_SearchOrigin _SearchOrigin::of(const QRectF& lead, const std::optional<QRectF>& pair,
                                const std::optional<QRectF>& leadingButton, double e) {
  _SearchOrigin o;
  // The square keeps the measured button's centre but takes size e, whatever the button's own size
  // is.
  if (leadingButton) o.leading = QRectF(leadingButton->center() - QPointF(e / 2, e / 2), QSizeF(e, e));
  if (!pair) {
    o.start = o.end = lead;
    o.alone = true;
    return o;
  }
  o.alone = false;
  const double top = lead.top(), bottom = lead.bottom();
  // The pair's side decides which end of the pill moves. With e = 48, lead 100 to 196 and pair 148
  // to 196, start is 100 to 196 and end is 100 to 148. On the other side the right edge stays and
  // the left one moves. Top and bottom come from lead in both cases.
  if (pair->center().x() >= lead.center().x()) {
    o.start = QRectF(QPointF(lead.left(), top), QPointF(pair->left() + e, bottom));
    o.end = QRectF(QPointF(lead.left(), top), QPointF(pair->left(), bottom));
  } else {
    o.start = QRectF(QPointF(pair->right() - e, top), QPointF(lead.right(), bottom));
    o.end = QRectF(QPointF(pair->right(), top), QPointF(lead.right(), bottom));
  }
  return o;
}

_SearchOrigin _SearchOrigin::withField(const QRectF& rect) const {
  _SearchOrigin o = *this;
  o.field = rect;
  return o;
}

// The edges move independently and t is not clamped, so an overshooting value carries them past
// end. In the example above, t = 0.5 puts the right edge at 172.
QRectF _SearchOrigin::at(double t) const {
  auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  return QRectF(QPointF(lerp(start.left(), end.left()), lerp(start.top(), end.top())),
                QPointF(lerp(start.right(), end.right()), lerp(start.bottom(), end.bottom())));
}

double _SearchOrigin::toField() const { return field ? field->center().x() - start.center().x() : 0; }

namespace {

// One channel of the motion's frame, following the clock's listeners and status.
class _SearchChannel final : public tk::Animation<double> {
 public:
  _SearchChannel(const _SearchMotion& motion, std::shared_ptr<tk::AnimationController> clock,
                 _SearchChannelSelect select)
      : _motion(motion), _clock(std::move(clock)), _select(select) {}
  // Computed at the read, so a channel follows a replaced move without being rebuilt.
  double value() const override { return _motion.frame().*_select; }
  tk::AnimationStatus status() const override { return _clock->status(); }
  tk::ListenerId addListener(std::function<void()> l) override { return _clock->addListener(std::move(l)); }
  void removeListener(tk::ListenerId id) override { _clock->removeListener(id); }
  tk::ListenerId addStatusListener(tk::StatusListener l) override { return _clock->addStatusListener(std::move(l)); }
  void removeStatusListener(tk::ListenerId id) override { _clock->removeStatusListener(id); }

 private:
  // A plain reference: the motion must outlive each channel that is read. The clock is shared, so
  // listeners can still be removed after the motion is gone.
  const _SearchMotion& _motion;
  std::shared_ptr<tk::AnimationController> _clock;
  _SearchChannelSelect _select;
};

}  // namespace

_SearchMotion::_SearchMotion(tk::TickerProvider& vsync)
    : _clock(tk::AnimationController::unbounded(vsync)),
      _move(std::make_shared<const _SearchMove>(_SearchMove::jump(false))) {}

// Channels may keep the clock alive, so it is stopped here and not left to run on without its
// motion.
_SearchMotion::~_SearchMotion() { _clock->stop(); }

std::shared_ptr<tk::Animation<double>> _SearchMotion::drive(_SearchChannelSelect select) {
  return std::make_shared<_SearchChannel>(*this, _clock, select);
}

void _SearchMotion::jumpTo(bool toSearch) {
  _move = std::make_shared<const _SearchMove>(_SearchMove::jump(toSearch));
  _clock->setValue(0);
}

void _SearchMotion::moveTo(bool toSearch, _SearchReturn style) {
  // The time must be read before the clock is set back, as it belongs to the old move.
  const double t0 = _clock->value();
  // The new move is in place before the clock changes, so a listener called by that change reads
  // the new move at 0 and not the old move's first frame.
  _move = std::make_shared<const _SearchMove>(nextSearchMove(*_move, t0, toSearch, style));
  _clock->setValue(0);
  _clock->animateWith(std::make_shared<_SearchClock>(*_move));
}

const _SearchFrame& _SearchMotion::frame() const {
  const double t = _clock->value();
  // Holding the cached move keeps its address from being reused, so comparing pointers is enough
  // to spot a new move. The returned reference is to the cache, which a later call overwrites;
  // copy the frame to keep it.
  if (_frameMove != _move || _frameTime != t) {
    _frame = _move->at(t);
    _frameMove = _move;
    _frameTime = t;
  }
  return _frame;
}

// The listener's id is dropped, so it cannot be removed again and whatever it captures must live
// as long as the clock.
void _SearchMotion::addStatusListener(std::function<void(tk::AnimationStatus)> listener) {
  _clock->addStatusListener(std::move(listener));
}

}  // namespace ov

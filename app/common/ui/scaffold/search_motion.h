#pragma once

// The motion that turns a bar's search button into its search field and back: one clock whose
// value is the seconds since the current move began, and a frame of eighteen channels computed
// from that time alone, so opening and closing can interrupt each other without a jump.

#include "toolkit/animation/animation.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/simulation.h"

#include <QRectF>

#include <memory>
#include <optional>

namespace ov {

// How a closing search returns to its button.
enum class _SearchReturn { group, morph, droplet, pinch };

struct _SearchFrame {
  double growth = 0;  // the pill's progress toward the field; overshoots with its spring
  double path = 0;
  double searchOverBar = 0;
  double titleUnderSearch = 1;
  double actionsUnderSearch = 1;
  double edges = 0;
  double fieldShown = 0;
  double glyphShown = 1;
  double leadSwell = 0;
  double leadingUnderSearch = 1;
  double homing = 0;
  double swell = 0;
  double leadUnderSearch = 1;
  double ghostGlyph = 0;
  double pillSwell = 0;
  double shift = 0;  // a fraction of the distance from the lone button to the field
  double scale = 1;
  double edgeScale = 1;
  bool operator==(const _SearchFrame&) const = default;

  // The frame shown while no move runs.
  static _SearchFrame rest(bool inSearch);
};

using _SearchChannelSelect = double _SearchFrame::*;

// Mass 1 springs of the motion.
const tk::SpringDescription& searchSpring();       // 390, ratio 0.75: growth when opening
const tk::SpringDescription& searchMorphSpring();  // 241, ratio 0.77: growth closing in morph
const tk::SpringDescription& searchCloseSpring();  // 600, ratio 0.75: growth closing in group and pinch

// One move of the search: immutable; every value is a function of t, seconds since it began.
class _SearchMove final {
 public:
  _SearchMove(bool toSearch, _SearchReturn style, _SearchFrame from, std::shared_ptr<const tk::Simulation> growth,
              double delay);
  // The resting move of a direction (a jump): its frame is always the rest frame.
  static _SearchMove jump(bool toSearch);

  bool toSearch() const { return _toSearch; }
  _SearchReturn style() const { return _style; }
  const _SearchFrame& from() const { return _from; }
  double delay() const { return _delay; }

  _SearchFrame at(double t) const;
  double growthAt(double t) const;
  double growthVelocityAt(double t) const;
  bool growthSettledAt(double t) const;
  bool isDoneAt(double t) const;
  // 0.29 opening; closing 0.55 group, 0.75 morph, 0.80 droplet, 0.70 pinch.
  double endTime() const;

 private:
  bool _toSearch;
  _SearchReturn _style;
  _SearchFrame _from;
  std::shared_ptr<const tk::Simulation> _growth;
  double _delay;
};

// The move that replaces `current` at its time `t0`, heading `toSearch` in `style`: it starts from
// the frame shown at t0 and its growth spring inherits the growth and velocity there.
_SearchMove nextSearchMove(const _SearchMove& current, double t0, bool toSearch, _SearchReturn style);

// The clock of a move: position t, velocity 1, done when the move is.
class _SearchClock final : public tk::Simulation {
 public:
  explicit _SearchClock(_SearchMove move) : tk::Simulation({1e-3, 1e-3, 1e-3}), _move(std::move(move)) {}
  double x(double time) const override { return time; }
  double dx(double) const override { return 1; }
  bool isDone(double time) const override { return _move.isDoneAt(time); }

 private:
  _SearchMove _move;
};

// Where the pill starts, relative to the bar stack, measured after layout.
struct _SearchOrigin {
  QRectF start, end;
  std::optional<QRectF> leading;  // a bar-extent square centred on the leading button
  bool alone = true;
  std::optional<QRectF> field;    // the pill when the search last closed
  bool operator==(const _SearchOrigin&) const = default;

  // `extent` is the bar's button extent.
  static _SearchOrigin of(const QRectF& lead, const std::optional<QRectF>& searchInPair,
                          const std::optional<QRectF>& leadingButton, double extent);
  _SearchOrigin withField(const QRectF& rect) const;
  QRectF at(double t) const;
  // Field centre x minus start centre x; 0 without a field.
  double toField() const;
};

// The motion's clock and current move. The clock is unbounded and ticks with the frames.
class _SearchMotion final {
 public:
  explicit _SearchMotion(tk::TickerProvider& vsync);
  ~_SearchMotion();
  _SearchMotion(const _SearchMotion&) = delete;
  _SearchMotion& operator=(const _SearchMotion&) = delete;

  // An animation whose value is one channel of the current frame.
  std::shared_ptr<tk::Animation<double>> drive(_SearchChannelSelect select);
  void jumpTo(bool toSearch);
  void moveTo(bool toSearch, _SearchReturn style);
  // Computed at most once per move and clock value, so every reader of a frame sees the same.
  const _SearchFrame& frame() const;
  const _SearchMove& move() const { return *_move; }
  bool isAnimating() const { return _clock->isAnimating(); }
  tk::AnimationController& clock() { return *_clock; }
  const std::shared_ptr<tk::AnimationController>& clockRef() const { return _clock; }
  void addStatusListener(std::function<void(tk::AnimationStatus)> listener);

 private:
  std::shared_ptr<tk::AnimationController> _clock;
  std::shared_ptr<const _SearchMove> _move;
  mutable std::shared_ptr<const _SearchMove> _frameMove;
  mutable double _frameTime = -1;
  mutable _SearchFrame _frame;
};

}  // namespace ov

/*
 * Builds a floating pill-shaped navigation bar and animates a lens over its slots with springs.
 * Pointer events enter through the listener in build, become fractional slot positions in
 * _positionAt and set spring targets; the springs then drive the rebuilds and the listeners that
 * bend, lower and light the bar. The layout pass writes _layout and _barSize, which the pointer
 * handlers read afterwards. A held pointer owns the lens: widget updates and hover leave its
 * target alone until release, when a newly chosen index goes to the host.
 */
#include "app/tavik_ui/dock/navigation_dock.h"

#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/dock/dock_lens.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/painting/text_painter.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {
constexpr double kDragStart = 18;  // logical pixels sideways before a press drags
// _positionAt subtracts this inset again, because pointer positions are measured from the bar's
// outer edge and slots from the inner area.
constexpr double kInner = 4;       // inset of the inner area on every side
constexpr double kEdge = 21;       // the dock's side margins and least bottom margin
constexpr double kTop = 8;

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }
}  // namespace

// ---- NavigationDock

double NavigationDock::heightOf(tk::BuildContext& context) { return 52 + tk::MediaQuery::textScalerOf(context).scale(10); }

double NavigationDock::_bottomMarginOf(tk::BuildContext& context) {
  return std::max(kEdge, tk::MediaQuery::viewPaddingOf(context).bottom);
}

double NavigationDock::insetOf(tk::BuildContext& context) { return heightOf(context) + _bottomMarginOf(context); }

// Four destinations get 86 * 4 + 16 = 360; from five on the cap stays at 398, so further slots
// share the same width.
double NavigationDock::widthCap(int count) { return count < 5 ? 86.0 * count + 16 : 398.0; }

tk::WidgetRef NavigationDock::build(tk::BuildContext& context) const {
  const double h = heightOf(context), m = _bottomMarginOf(context);
  auto bar = tk::make<FloatingNavigationBar>(destinations, selectedIndex, onDestinationSelected);
  // This inner slop catches presses just beside a bar that is narrower than the row. The one
  // around the row below extends the reach above and below, where the row is no taller than the
  // bar.
  auto capped = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, widthCap(int(destinations.size())), h, h), tk::make<_HitSlop>(bar));
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Flexible>(capped)});
  row->mainAxisAlignment = tk::MainAxisAlignment::center;
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  auto inner = tk::make<tk::Padding>(tk::EdgeInsets{kEdge, kTop, kEdge, m}, tk::make<_HitSlop>(tk::make<tk::SizedBox>(std::nullopt, h, row)));
  // The total height must include both vertical margins, or the padding would squeeze the bar
  // below h. With a bar of 62 and the least bottom margin it is 62 + 8 + 21 = 91.
  return tk::make<tk::RepaintBoundary>(tk::make<tk::SizedBox>(tk::kInfinity, h + kTop + m, inner));
}

// ---- springs

const tk::SpringDescription& FloatingNavigationBar::followSpring() {
  // Mass 1, stiffness 1024 and damping 57.6 are 0.9 of critical damping (2 * sqrt(1024) = 64), so
  // the lens tracks a finger tightly with hardly any overshoot.
  static const tk::SpringDescription s{1, 1024, 57.6};
  return s;
}
const tk::SpringDescription& FloatingNavigationBar::travelSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(400'000), 0.15);
  return s;
}
const tk::SpringDescription& FloatingNavigationBar::liftSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(250'000));
  return s;
}
const tk::SpringDescription& FloatingNavigationBar::jellySpring() {
  // Critical damping would be 2 * sqrt(100) = 20, so 8 is a ratio of 0.4 and the lens visibly
  // rings after a change of speed.
  static const tk::SpringDescription s{1, 100, 8};
  return s;
}
const tk::SpringDescription& FloatingNavigationBar::hoverSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(260'000), 0.18);
  return s;
}
const tk::SpringDescription& FloatingNavigationBar::fadeSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(200'000));
  return s;
}
const tk::SpringDescription& FloatingNavigationBar::glowInSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(100'000));
  return s;
}
const tk::SpringDescription& FloatingNavigationBar::glowOutSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(500'000));
  return s;
}

std::unique_ptr<tk::StateBase> FloatingNavigationBar::createState() const { return std::make_unique<_FloatingNavigationBarState>(); }

// ---- state

std::shared_ptr<_Spring> _FloatingNavigationBarState::_make(double value, double rest) { return std::make_shared<_Spring>(*this, value, rest); }

// The springs have to exist before they are merged or listened to: the merged listenables take raw
// pointers, and the lens listener reaches into the jelly and lift springs. The three groups keep
// rebuilds apart, so a hover frame does not rebuild the lens layers.
void _FloatingNavigationBarState::initState() {
  _lens = _make(widget().clampedSelection());
  _lift = _make(0);
  _jelly = _make(0, 0.003);
  _swell = _make(0);
  _stretch = _make(0);
  _hover = _make(0);
  _hoverShow = _make(0);
  _glow = _make(0);
  _glowSpread = _make(0);
  _barMotion = tk::Listenable::merge({_swell.get(), _stretch.get()});
  _motion = tk::Listenable::merge({_lens.get(), _lift.get(), _jelly.get()});
  _hoverMotion = tk::Listenable::merge({_hover.get(), _hoverShow.get()});
  _lens->addListener([this] {
    _wobble();
    _dropLift();
  });
  // The lift and the lens both retry the pending drop, since either one may be the last to arrive.
  _lift->addListener([this] {
    _dropLift();
    _noteLift();
  });
  _glow->addListener([this] { _shine(); });
  _glowSpread->addListener([this] { _shine(); });
  _syncParallax();
}

// The parallax springs are resized first so that _leanContent also reaches newly added items. With
// no pointer down the lens then heads for the host's selection, so a host that rebuilds without
// accepting a choice sends the lens back.
void _FloatingNavigationBarState::didUpdateWidget(const tk::Widget& old) {
  State::didUpdateWidget(old);
  _syncParallax();
  _leanContent();
  if (!_pointer) _springIfNew(*_lens, FloatingNavigationBar::travelSpring(), _lensRest());
}

void _FloatingNavigationBarState::dispose() {
  for (auto& p : _parallax) p->dispose();
  for (auto* s : {&_lens, &_lift, &_jelly, &_swell, &_stretch, &_hover, &_hoverShow, &_glow, &_glowSpread}) (*s)->dispose();
}

// Compares with where the spring is heading, not where it is. A repeated target therefore leaves a
// running motion alone, including the spring description it started with.
void _FloatingNavigationBarState::_springIfNew(_Spring& s, const tk::SpringDescription& d, double target) {
  if (_goal(s) != target) s.springTo(d, target);
}

// Build indexes _parallax by destination, so the sizes must match. Trimming and growing at the
// back lets the remaining items keep their current offsets.
void _FloatingNavigationBarState::_syncParallax() {
  const size_t n = widget().destinations.size();
  while (_parallax.size() > n) {
    _parallax.back()->dispose();
    _parallax.pop_back();
  }
  while (_parallax.size() < n) _parallax.push_back(_make(0));
}

// ---- positions

double _FloatingNavigationBarState::_positionAt(QPointF p) const {
  const double x = _rtl ? _barSize.width() - p.x() : p.x();
  const double r = _layout.positionOf(x - kInner);
  const double last = widget().lastIndex();
  if (r < 0) return _rubberBand(r, 0.35);
  if (r > last) return last + _rubberBand(r - last, 0.35);
  return r;
}

// Goes through pixel coordinates so that the layout's own cell borders decide, rather than
// rounding. The clamp brings rubber-banded positions back to a real slot.
int _FloatingNavigationBarState::_indexAt(double s) const {
  return std::clamp(_layout.indexAt(_layout.centerAt(s)), 0, widget().lastIndex());
}

// Keeps a fifth of the distance from the slot's centre: if 2.4 falls in slot 2, the result is
// 2.08.
double _FloatingNavigationBarState::_leanAt(double s) const {
  const int i = _indexAt(s);
  return i + 0.2 * (s - i);
}

// The lens leans toward the mouse while it hovers the selected slot; hovering another slot leaves
// the lens centred on the selection.
double _FloatingNavigationBarState::_lensRest() const {
  const int selected = widget().clampedSelection();
  if (_lean && _indexAt(*_lean) == selected) return _leanAt(*_lean);
  return selected;
}

// ---- press, drag, release

void _FloatingNavigationBarState::_handlePointerDown(const tk::PointerEvent& e) {
  if (_pointer || !(e.buttons & tk::kPrimaryButton)) return;
  _pointer = e.pointer;
  _tracker.emplace();
  _tracker->addPosition(e.timeStamp, e.localPosition);
  _hoverShow->springTo(FloatingNavigationBar::fadeSpring(), 0);
  _setLean(std::nullopt);
  _swell->springTo(ElasticPress::pressSpring(), 1);
  // Stored before the glow springs change, because _shine reads it from their listeners.
  _pointerAt = e.localPosition;
  _glowSpread->jumpTo(0);
  _glow->springTo(FloatingNavigationBar::glowInSpring(), 1);
  _press(e.localPosition);
}

void _FloatingNavigationBarState::_press(QPointF position) {
  if (widget().destinations.empty()) return;
  _pressedIndex = _indexAt(_positionAt(position));
  _pressX = position.x();
  _dragging = false;
  // Cancels a drop still pending from the previous press, which would otherwise lower the lens
  // under the new one.
  _dropPending = false;
  _lift->springTo(FloatingNavigationBar::liftSpring(), 1);
  _lens->springTo(FloatingNavigationBar::travelSpring(), *_pressedIndex);
}

void _FloatingNavigationBarState::_handlePointerMove(const tk::PointerEvent& e) {
  // An empty _pointer also differs from any id, so moves without a press stop here.
  if (_pointer != e.pointer) return;
  if (_tracker) _tracker->addPosition(e.timeStamp, e.localPosition);
  _pointerAt = e.localPosition;
  _shine();
  _slide(e.localPosition);
}

// Until the pointer has moved 18 pixels sideways the lens stays on the pressed slot, which lets a
// tap tremble. After that the press remains a drag until release, even if the pointer comes back.
void _FloatingNavigationBarState::_slide(QPointF position) {
  if (!_pressedIndex) return;
  if (!_dragging) {
    if (std::abs(position.x() - _pressX) < kDragStart) return;
    _dragging = true;
  }
  const double width = _barSize.width();
  // Zero inside the bar and signed outside it: with a width of 360, x = 380 gives 20 and x = -15
  // gives -15. The damped result shifts the whole bar sideways.
  const double overshoot = position.x() - std::clamp(position.x(), 0.0, width);
  const double shorter = std::min(_barSize.width(), _barSize.height());
  _stretch->springTo(ElasticPress::trackSpring(), _rubberBand(overshoot, 0.21875 * shorter));
  const double at = _positionAt(position);
  // The target is the fractional position, so the lens glides between slots while _pressedIndex
  // steps from one to the next with a click.
  _lens->springTo(FloatingNavigationBar::followSpring(), at);
  const int index = _indexAt(at);
  if (index != *_pressedIndex) {
    _selectionClick();
    _pressedIndex = index;
  }
}

// Both up and cancel end here, but only an up commits. The order matters: _pointer is cleared
// first because _dropLift, _showHover and _settleSwell do nothing while it is set, and _fling runs
// before _release because it reads the drag's lens target and may change the index that _release
// reports.
void _FloatingNavigationBarState::_handlePointerEnd(const tk::PointerEvent& e) {
  if (_pointer != e.pointer) return;
  _pointer.reset();
  const bool commit = e.type == tk::PointerEventType::up;
  std::optional<tk::VelocityTracker> tracker = std::move(_tracker);
  _tracker.reset();
  if (commit && tracker) _fling(tracker->getVelocity().pixelsPerSecond.x());
  _release(commit);
  _glow->springTo(FloatingNavigationBar::glowOutSpring(), 0);
  _glowSpread->springTo(FloatingNavigationBar::glowOutSpring(), 1);
  _stretch->springTo(ElasticPress::pressSpring(), 0);
  if (_hoverAt) {
    // The mouse may have travelled during the press, so hovering resumes from the release point.
    _hoverAt = e.localPosition;
    _showHover();
  }
  _settleSwell(ElasticPress::pressSpring());
}

// Projects the drag 0.1 seconds ahead and moves at most one slot from the pressed one. With p = 1,
// a goal of 1.3, a pitch of 80 and 600 pixels per second, 1.3 + 0.75 = 2.05 picks slot 2; at 2400
// the projection is 4.3 and is still held to 2. In right-to-left the sign flips, since slots count
// leftward.
void _FloatingNavigationBarState::_fling(double v) {
  if (!_dragging || !_pressedIndex) return;
  const int p = *_pressedIndex;
  const double goal = _goal(*_lens);
  const double d = _rtl ? -1 : 1;
  int candidate = int(roundHalfAway(goal + v / _layout.pitchAt(goal) * d * 0.1));
  candidate = std::clamp(std::clamp(candidate, p - 1, p + 1), 0, widget().lastIndex());
  if (candidate != p) {
    _selectionClick();
    _pressedIndex = candidate;
  }
}

void _FloatingNavigationBarState::_release(bool commit) {
  if (!_pressedIndex) return;
  const int p = *_pressedIndex;
  _pressedIndex.reset();
  _dragging = false;
  _dropPending = true;
  // A cancelled press sends the lens back to the selection.
  _lens->springTo(FloatingNavigationBar::travelSpring(), commit ? p : widget().clampedSelection());
  _dropLift();
  // Runs after the press state is cleared, so a host that updates the widget from the callback
  // finds the press finished. The comparison uses the raw selectedIndex: if it is out of range,
  // say 7 with four slots, choosing slot 3 is still reported although the lens already rests
  // there.
  if (commit && widget().selectedIndex != p && widget().onDestinationSelected) widget().onDestinationSelected(p);
}

// Lowers the lens once it has nearly risen and is within 0.04 of a slot of its goal, so even a
// quick tap shows the full lift and travel. The flag is cleared before the spring starts because
// the lift's listener calls back into this method.
void _FloatingNavigationBarState::_dropLift() {
  if (!_dropPending || _pointer || _lift->value() < 0.975 || std::abs(_lens->value() - _goal(*_lens)) > 0.04) return;
  _dropPending = false;
  _lift->springTo(FloatingNavigationBar::liftSpring(), 0);
}

// Lift changes on many frames, but the widget tree depends only on whether it is above zero, so
// setState runs just when that flips.
void _FloatingNavigationBarState::_noteLift() {
  const bool lifted = _lift->value() > 0;
  if (lifted == _lifted) return;
  if (mounted()) setState([&] { _lifted = lifted; });
}

// Derives the lens's deformation from its motion: speed pushes it up toward 0.2, braking pulls it
// down by up to 0.15. At v = 3 with no braking the target is 0.2 * tanh(1), about 0.152; slowing
// at 25 takes off about 0.114. Acceleration counts as braking when it opposes the direction of
// travel, and a resting lens has a target of 0.
void _FloatingNavigationBarState::_wobble() {
  const double v = _lens->velocity(), a = _lens->acceleration();
  const double s = v > 0 ? 1 : v < 0 ? -1 : v;
  const double braking = std::max(-a * s, 0.0);
  _springIfNew(*_jelly, FloatingNavigationBar::jellySpring(), 0.2 * std::tanh(std::abs(v) / 3) - 0.15 * std::tanh(braking / 25));
}

void _FloatingNavigationBarState::_shine() {
  const double spread = _glowSpread->value(), glow = _glow->value();
  // The second value grows from 28 to 112 as the spread goes from 0 to 1. Squaring the glow makes
  // its tail fade faster: at half glow the third value is 0.015, a quarter of 0.06.
  const LiquidGlassGlow next{_pointerAt, 28 * (1 + 3 * spread), 0.06 * glow * glow, 0.7};
  if (next == _glowSpot) return;
  _glowSpot = next;
  _glowChanged->notifyListeners();
}

// The swell rests at 0.4 under a mouse and at 0 otherwise; a held press keeps its own target of 1.
void _FloatingNavigationBarState::_settleSwell(const tk::SpringDescription& d) {
  if (_pointer) return;
  _springIfNew(*_swell, d, _hoverAt ? 0.4 : 0.0);
}

// ---- hover

void _FloatingNavigationBarState::_handleHover(const tk::PointerEvent& e) {
  if (e.kind == tk::PointerDeviceKind::touch) return;
  _hoverAt = e.localPosition;
  _showHover();
  _settleSwell(ElasticPress::settleSpring());
}

// _hoverAt and the lean are cleared before the lens and swell settle, because both take their
// resting values from them. If a press is under way, the cleared _hoverAt also stops the release
// from bringing the highlight back.
void _FloatingNavigationBarState::_handleExit(const tk::PointerEvent&) {
  _hoverAt.reset();
  _hoverShow->springTo(FloatingNavigationBar::fadeSpring(), 0);
  _setLean(std::nullopt);
  _leanLens();
  _settleSwell(ElasticPress::settleSpring());
}

void _FloatingNavigationBarState::_showHover() {
  if (!_hoverAt || _pointer || widget().destinations.empty()) return;
  const double a = _positionAt(*_hoverAt);
  _setLean(a);
  // A highlight that fades in starts under the pointer; a showing one glides.
  if (_goal(*_hoverShow) != 0 || _hoverShow->value() != 0)
    _springIfNew(*_hover, FloatingNavigationBar::hoverSpring(), _leanAt(a));
  else
    _hover->jumpTo(_leanAt(a));
  _springIfNew(*_hoverShow, FloatingNavigationBar::fadeSpring(), 1);
  _leanLens();
}

void _FloatingNavigationBarState::_leanLens() {
  // Leaves the lens alone when it is heading for a slot other than the selection, such as a fresh
  // choice the host has not yet applied.
  if (_pointer || _indexAt(_goal(*_lens)) != widget().clampedSelection()) return;
  _springIfNew(*_lens, FloatingNavigationBar::hoverSpring(), _lensRest());
}

void _FloatingNavigationBarState::_setLean(std::optional<double> lean) {
  if (lean == _lean) return;
  _lean = lean;
  _leanContent();
}

// Shifts the content of the hovered item by a tenth of the pointer's distance from its centre and
// sends the others to 0. A lean of 2.3 gives item 2 a target of 0.03; at exactly 2.5 items 2 and 3
// get 0.05 and -0.05.
void _FloatingNavigationBarState::_leanContent() {
  for (size_t i = 0; i < _parallax.size(); ++i) {
    double target = 0;
    if (_lean && std::abs(*_lean - double(i)) <= 0.5) target = 0.1 * (*_lean - double(i));
    _springIfNew(*_parallax[i], FloatingNavigationBar::hoverSpring(), target);
  }
}

// ---- labels

std::vector<double> _FloatingNavigationBarState::_measureLabels(tk::BuildContext& context, const tk::TextStyle& style) {
  const tk::TextScaler scaler = tk::MediaQuery::textScalerOf(context);
  LabelKey key{_rtl, {}, {}, scaler.factor, style.fontSize.value_or(0)};
  for (const NavigationDockDestination& d : widget().destinations) key.labels.push_back(d.label);
  if (_labelKey != key) {
    _labelSizes.clear();
    for (const QString& label : key.labels) {
      tk::TextPainter painter;
      painter.setText(label);
      painter.setStyle(style);
      painter.setTextScale(scaler.factor);
      painter.setTextDirection(_rtl ? tk::TextDirection::rtl : tk::TextDirection::ltr);
      painter.setMaxLines(1);
      painter.layout();
      _labelSizes.push_back(painter.size());
    }
    _labelKey = key;
  }
  std::vector<double> widths;
  for (const QSizeF& s : _labelSizes) widths.push_back(s.width());
  return widths;
}

// ---- build

tk::WidgetRef _FloatingNavigationBarState::build(tk::BuildContext& context) {
  // Set before the rest because label measuring, the rows and the pointer mapping read it.
  _rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool glass = LiquidGlassScope::of(context);
  const bool ultra = glass && LiquidGlassScope::qualityOf(context) == LiquidGlassQuality::ultra;
  const bool dark = scheme.brightness == tk::Brightness::dark;
  const bool any = !widget().destinations.empty();
  const bool split = glass && _lifted && any;
  const tk::TextStyle baseStyle = AppTextStyleExt::custom(context, 500, 12, 10);

  auto content = tk::make<tk::LayoutBuilder>([this, baseStyle, glass, ultra, any, split](tk::BuildContext& c, const tk::BoxConstraints& k) {
    const std::vector<double> widths = _measureLabels(c, baseStyle);
    // Kept in the state so that pointer handlers use the same slots that are on screen.
    _layout = _dockLayout(widths, k.maxWidth);
    const QSizeF inner(k.maxWidth, k.maxHeight);
    double scale = 1, tallest = 0;
    for (int i = 0; i < int(widths.size()); ++i) {
      const double room = _layout.cells()[size_t(i)] - 4;
      // All labels share the scale of the tightest one. A label 70 wide in a cell of 60 has room
      // for 56 and asks for 0.8; the floor of 0.9 below wins, leaving it 63 wide and marked as
      // overflowing.
      if (widths[size_t(i)] > room && widths[size_t(i)] > 0) scale = std::min(scale, room / widths[size_t(i)]);
      tallest = std::max(tallest, _labelSizes[size_t(i)].height());
    }
    scale = std::max(scale, 0.9);
    tk::TextStyle labelStyle = baseStyle;
    labelStyle.fontSize = 10 * scale;

    const auto row = [this, labelStyle, tallest, scale, widths](_LensPart part) {
      std::vector<tk::WidgetRef> items;
      const FloatingNavigationBar& w = widget();
      for (int i = 0; i < int(w.destinations.size()); ++i) {
        auto item = tk::make<_FloatingBarItem>(w.destinations[size_t(i)], i == w.clampedSelection(), i, part);
        item->lens = _lens;
        item->jelly = _jelly;
        item->lift = _lift;
        item->parallax = _parallax[size_t(i)];
        item->slots = _layout;
        item->labelStyle = labelStyle;
        item->labelHeight = tallest;
        item->overflows = widths[size_t(i)] * scale > _layout.cells()[size_t(i)] - 4;
        auto select = w.onDestinationSelected;
        // Holds the callback and index by value, so it does not touch this state. Unlike _release
        // it also reports a slot that is already selected.
        item->onTap = [select, i] {
          if (select) select(i);
        };
        items.push_back(tk::make<tk::SizedBox>(_layout.cells()[size_t(i)], std::nullopt, item));
      }
      auto r = tk::make<tk::Row>(std::move(items));
      r->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      r->textDirection = _rtl ? tk::TextDirection::rtl : tk::TextDirection::ltr;
      return tk::make<tk::Padding>(tk::EdgeInsets{_layout.inset(), 0, _layout.inset(), 0}, r);
    };
    // Reads the springs at call time, so the builders below have to call it on each frame instead
    // of storing one rectangle.
    const auto lensRect = [this, inner] { return _layout.lensRect(inner.height(), _lift->value(), _lens->value(), _jelly->value()); };

    // Later layers paint over earlier ones: lens, hover highlight, glass lens, then the items.
    std::vector<tk::WidgetRef> layers;
    if (any) {
      layers.push_back(tk::Positioned::fill(tk::make<tk::AnimatedBuilder>(_motion, [this, lensRect, inner, glass](tk::BuildContext& cc, const tk::WidgetRef&) {
        return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{_Lens(cc, lensRect(), inner.width(), _lift->value(), glass)});
      })));
      layers.push_back(tk::Positioned::fill(tk::make<tk::AnimatedBuilder>(_hoverMotion, [this, inner](tk::BuildContext& cc, const tk::WidgetRef&) {
        const double h = _hover->value();
        return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
            _HoverHighlight(cc, inner, _layout.centerAt(h) - _layout.lensAt(h) / 2, _layout.lensAt(h), _hoverShow->value())});
      })));
      if (glass)
        layers.push_back(tk::Positioned::fill(tk::make<tk::AnimatedBuilder>(_motion, [this, lensRect, inner](tk::BuildContext& cc, const tk::WidgetRef&) {
          return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{_GlassLens(cc, lensRect(), inner.width(), _lift->value())});
        })));
    }
    // While the glass lens is raised the items are drawn as two rows, one for outside the lens and
    // one for inside it. At rest a single row does both.
    layers.push_back(tk::Positioned::fill(row(split ? _LensPart::outside : _LensPart::both)));
    if (split) {
      // Made once per layout pass, outside the animated builder, so lens frames reuse the same
      // row.
      auto insideRow = row(_LensPart::inside);
      layers.push_back(tk::Positioned::fill(tk::make<tk::AnimatedBuilder>(
          _motion, [this, lensRect, inner, ultra, insideRow](tk::BuildContext& cc, const tk::WidgetRef&) {
            return _LensContent(cc, lensRect(), _lift->value(), ultra, inner.width(), insideRow);
          })));
    }
    auto stack = tk::make<tk::Stack>(std::move(layers));
    stack->fit = tk::StackFit::expand;
    return stack;
  });

  tk::WidgetRef inside = tk::make<tk::RepaintBoundary>(content);
  // While the home page is fully covered, everything inside the surface hides, keeping its state.
  if (std::shared_ptr<tk::ValueNotifier<bool>> filled = BarItemPresence::filledOf(context))
    inside = tk::make<tk::AnimatedBuilder>(filled, [filled, inside](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
      return tk::make<tk::Offstage>(!filled->value(), inside);
    });
  // The padding sits inside the mouse region and listener, so the 4-pixel rim also takes input and
  // positions are relative to the bar's outer edge.
  auto region = tk::make<tk::MouseRegion>(tk::make<tk::Padding>(tk::EdgeInsets::all(kInner), inside));
  region->opaque = true;
  region->onHover = [this](const tk::PointerEvent& e) {
    if (mounted()) _handleHover(e);
  };
  region->onExit = [this](const tk::PointerEvent& e) {
    if (mounted()) _handleExit(e);
  };
  auto listener = tk::make<tk::Listener>(region);
  listener->behavior = tk::HitTestBehavior::opaque;
  listener->onPointerDown = [this](const tk::PointerEvent& e) {
    if (mounted()) _handlePointerDown(e);
  };
  listener->onPointerMove = [this](const tk::PointerEvent& e) {
    if (mounted()) _handlePointerMove(e);
  };
  listener->onPointerUp = listener->onPointerCancel = [this](const tk::PointerEvent& e) {
    if (mounted()) _handlePointerEnd(e);
  };
  // Measures the bar for positions in its own coordinates.
  auto measured = tk::make<tk::LayoutBuilder>([this, listener](tk::BuildContext&, const tk::BoxConstraints& k) -> tk::WidgetRef {
    // Includes the kInner rim on each side, unlike the size seen by the content's own layout
    // builder.
    _barSize = QSizeF(k.maxWidth, k.maxHeight);
    return listener;
  });
  auto surface = tk::make<Surface>(measured);
  surface->color = glass ? QColor(0, 0, 0, 0) : SurfaceLevelExt::colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
  surface->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(1000));
  surface->absorbsHits = true;
  const LiquidGlassStyle style = LiquidGlassStyle::pill(scheme);
  // A glow change rebuilds just this wrapper around the existing surface widget, and the builder
  // below does the same for swell and stretch.
  auto withSurface = tk::make<tk::AnimatedBuilder>(_glowChanged, [this, glass, style, surface](tk::BuildContext& c, const tk::WidgetRef&) {
    return _DockSurface(c, glass, style, _glowSpot, surface);
  });
  return tk::make<tk::AnimatedBuilder>(_barMotion, [this, withSurface](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
    const double swell = _swell->value();
    return tk::make<_PressTransform>(swell, swell, QPointF(_stretch->value(), 0), 16.0, PressBounds(), withSurface);
  });
}

// ---- _RenderHitSlop

bool _RenderHitSlop::hitTest(tk::BoxHitTestResult& result, QPointF position) {
  const QRectF box(QPointF(), size());
  if (box.contains(position)) return RenderProxyBox::hitTest(result, position);
  if (box.width() <= 0 || box.height() <= 0 || !_child) return false;
  if (!box.adjusted(-kSlop, -kSlop, kSlop, kSlop).contains(position)) return false;
  const double s = std::min(box.width(), box.height());
  // The inner max keeps the clamp's bounds in order when the box is narrower than it is tall; the
  // spine then shrinks to the centre point.
  const QPointF spine(std::clamp(position.x(), s / 2, std::max(s / 2, box.width() - s / 2)), box.height() / 2);
  if (!_child->hitTest(result, spine)) return false;
  result.add(this);
  return true;
}

}  // namespace tavik

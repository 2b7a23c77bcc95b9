/*
 * Puts a draggable bar around a scroll view and adjusts its look to hover, drag and the sheet that
 * holds the view. Scrollbar::build insets the track and creates _AppScrollbar, whose state drives
 * two animations: _emphasis for width and darkness, _presence for fading with the sheet. Both feed
 * updateScrollbarPainter, which turns them into colour and thickness. Thumb drags pass through the
 * three press handlers, which may slow the pointer's movement before handing it to the base class.
 * The scrubbed position marked at a press start is released at the press end or in dispose.
 */
#include "app/tavik_ui/scroll/scrollbar.h"

#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/foundation/haptics.h"
#include "toolkit/widgets/media_query.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavik {

double barClearance(tk::BuildContext& context) {
  const double bar = FloatingBarScope::of(context).value_or(0.0);
  // A floating bar 64 high over a system padding of 24 leaves 40 to clear; without a
  // FloatingBarScope the result is 0.
  return std::max(0.0, bar - tk::MediaQuery::paddingOf(context).top);
}

double Scrollbar::scrubRateFor(tk::TargetPlatform platform, double d) {
  if (!isTouchPlatform(platform)) return 1.0;
  static constexpr std::array<double, 4> rates{1.0, 0.5, 0.25, 0.125};
  // A sideways distance of 100 gives floor(2.08) = 2 and so a rate of 0.25; the clamp holds
  // everything from 144 up at 0.125.
  return rates[size_t(std::clamp(int(std::floor(d / 48)), 0, 3))];
}

tk::WidgetRef Scrollbar::build(tk::BuildContext& context) const {
  tk::EdgeInsets insets = padding;
  insets.top += barClearance(context);
  auto bar = [&](tk::WidgetRef inner) -> tk::WidgetRef {
    if (ownBar)
      inner = tk::make<tk::ScrollConfiguration>(
          std::make_shared<_OwnBarScrollBehavior>(tk::ScrollConfiguration::of(context), controller.get()),
          std::move(inner));
    auto raw = tk::make<_AppScrollbar>(std::move(inner), controller);
    raw->thumbVisibility = thumbVisibility;
    raw->onScrub = onScrub;
    return raw;
  };
  if (insets == tk::EdgeInsets{}) return bar(child);
  // The track is inset by the system padding plus the insets; the scroll view keeps the
  // ambient padding.
  const tk::MediaQueryData* ambient = tk::MediaQuery::maybeOf(context);
  const tk::MediaQueryData data = ambient ? *ambient : tk::MediaQueryData{};
  tk::MediaQueryData padded = data;
  padded.padding = padded.padding + insets;
  return tk::make<tk::MediaQuery>(padded, bar(tk::make<tk::MediaQuery>(data, child)));
}

// ---- the platform's bar, configured

_AppScrollbar::_AppScrollbar(tk::WidgetRef child, tk::ScrollControllerRef controller)
    : tk::RawScrollbar(std::move(child), controller.get()), controllerRef(std::move(controller)) {
  shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(1000));
  thickness = Scrollbar::kRestThickness;
  minThumbLength = Scrollbar::kMinThumbLength;
  fadeDuration = Scrollbar::kFadeDuration;
  timeToFade = Scrollbar::kTimeToFade;
  // Notifications from scroll views nested inside the child arrive with a greater depth and must
  // not move this bar.
  notificationPredicate = [](const tk::ScrollNotification& n) { return n.depth == 0; };
  interactive = true;
  mainAxisMargin = 0;
  crossAxisMargin = Scrollbar::kCrossAxisMargin;
}

std::unique_ptr<tk::StateBase> _AppScrollbar::createState() const { return std::make_unique<_AppScrollbarState>(); }

void _AppScrollbarState::initState() {
  _emphasis = std::make_shared<tk::AnimationController>(*this, Scrollbar::kEmphasisDuration);
  _emphasisCurve = std::make_shared<tk::CurvedAnimation>(_emphasis, tk::Curves::easeOut);
  _presence = std::make_shared<tk::AnimationController>(*this, Scrollbar::kFadeDuration, std::nullopt, 1.0);
  // Both only reconfigure the painter: a repaint, never a rebuild.
  _emphasis->addListener([this] { updateScrollbarPainter(); });
  _presence->addListener([this] { updateScrollbarPainter(); });
  // The base starts last, so a painter update made from here on finds both animations in place.
  tk::RawScrollbarState::initState();
}

void _AppScrollbarState::didChangeDependencies() {
  const ThemeDataRef theme = Theme::of(context());
  _colorScheme = theme->colorScheme;
  _platform = theme->platform;
  tk::RawScrollbarState::didChangeDependencies();
  _watchSheet();
}

void _AppScrollbarState::didUpdateWidget(const tk::Widget& old) {
  tk::RawScrollbarState::didUpdateWidget(old);
  _watchSheet();
}

void _AppScrollbarState::dispose() {
  // The order matters: the scrubbed position is released while the widget's controller can still
  // be asked for its positions, and the listener is removed before the pointer to the sheet is
  // dropped. With the animations gone, emphasis() answers 0 and presence() answers 1.
  _endScrub();
  if (_sheet) _sheet->removeListener(_sheetListener);
  _sheet = nullptr;
  _presence.reset();
  _emphasisCurve.reset();
  _emphasis.reset();
  tk::RawScrollbarState::dispose();
}

double _AppScrollbarState::emphasis() const { return _emphasisCurve ? _emphasisCurve->value() : 0.0; }

void _AppScrollbarState::_watchSheet() {
  // A controller that is not a SheetContentController gives null, which means no sheet and so
  // nothing here that hides the bar.
  auto* sheet = dynamic_cast<SheetContentController*>(widget().controller);
  tk::ValueListenable<bool>* notifier = sheet ? &sheet->sheetOpen() : nullptr;
  if (notifier == _sheet) return;
  if (_sheet) _sheet->removeListener(_sheetListener);
  _sheet = notifier;
  if (_sheet) _sheetListener = _sheet->addListener([this] { _syncSheet(); });
  _sheetHidesNow = _sheetHides();
  // A newly watched sheet sets the presence at once; later changes of its value fade through
  // _syncSheet.
  _presence->setValue(_sheetHidesNow ? 0.0 : 1.0);
}

// A drag in progress keeps the bar visible even when the sheet leaves its open stop;
// handleThumbPressEnd calls _syncSheet to catch up.
bool _AppScrollbarState::_sheetHides() const { return !_dragging && _sheet && !_sheet->value(); }

void _AppScrollbarState::_syncSheet() {
  if (!mounted()) return;
  const bool hides = _sheetHides();
  if (hides == _sheetHidesNow) return;
  setState([&] { _sheetHidesNow = hides; });
  _presence->animateTo(hides ? 0.0 : 1.0);
}

void _AppScrollbarState::_syncEmphasis() {
  // A run already heading the right way keeps going (a restart would wait a frame again).
  const tk::AnimationStatus s = _emphasis->status();
  // Either reason alone keeps the bar emphasised, so a pointer that leaves the thumb in mid-drag
  // does not shrink it.
  if (_hovering || _dragging) {
    if (s != tk::AnimationStatus::forward && s != tk::AnimationStatus::completed) _emphasis->forward();
  } else if (s != tk::AnimationStatus::reverse && s != tk::AnimationStatus::dismissed) {
    _emphasis->reverse();
  }
}

void _AppScrollbarState::updateScrollbarPainter() {
  tk::RawScrollbarState::updateScrollbarPainter();
  if (!_emphasis) return;
  const double e = emphasis();
  const bool dark = _colorScheme.brightness == tk::Brightness::dark;
  const double rest = dark ? 0.35 : 0.25, emphasized = dark ? 0.65 : 0.5;
  QColor c = _colorScheme.onSurface;
  // On a dark scheme with e at 0.5 the alpha is 0.35 + 0.3 * 0.5 = 0.5, and a presence of 0.5
  // halves it to 0.25. The thickness at that e is 6 + 4 * 0.5 = 8.
  c.setAlphaF(float((rest + (emphasized - rest) * e) * presence()));
  painter().setColor(c);
  painter().setThickness(Scrollbar::kRestThickness + (Scrollbar::kEmphasizedThickness - Scrollbar::kRestThickness) * e);
}

void _AppScrollbarState::handleHover(const tk::PointerEvent& event) {
  tk::RawScrollbarState::handleHover(event);
  const bool over = isPointerOverScrollbar(toLocal(event.position), event.kind, true);
  if (over == _hovering) return;
  _hovering = over;
  _syncEmphasis();
}

void _AppScrollbarState::handleHoverExit(const tk::PointerEvent& event) {
  tk::RawScrollbarState::handleHoverExit(event);
  if (!_hovering) return;
  _hovering = false;
  _syncEmphasis();
}

void _AppScrollbarState::_beginScrub() {
  const auto& positions = widget().controller ? widget().controller->positions() : std::vector<tk::ScrollPosition*>{};
  // With no position or several there is no single one to hold still, so none is marked and the
  // drag goes on without it.
  if (positions.size() != 1) return;
  if (auto* s = dynamic_cast<ScrubbableScrollPosition*>(positions.front())) {
    s->scrubbing = true;
    _scrubbed = s;
  }
}

void _AppScrollbarState::_endScrub() {
  if (!_scrubbed) return;
  // The position may have gone with its scroll view; only a live one is touched.
  const auto& positions = widget().controller ? widget().controller->positions() : std::vector<tk::ScrollPosition*>{};
  for (tk::ScrollPosition* p : positions)
    if (dynamic_cast<ScrubbableScrollPosition*>(p) == _scrubbed) _scrubbed->scrubbing = false;
  _scrubbed = nullptr;
}

void _AppScrollbarState::handleThumbPressStart(QPointF local) {
  tk::RawScrollbarState::handleThumbPressStart(local);
  if (!scrollAxis()) return;
  _beginScrub();
  _dragging = true;
  // _anchor stays at the press point to measure sideways distance, _lastRaw follows the pointer,
  // and _lastAdjusted follows the slowed point the base sees.
  _anchor = _lastRaw = _lastAdjusted = local;
  _rate = 1;
  _syncEmphasis();
  if (isTouchPlatform(_platform)) tk::HapticFeedback::selectionClick();
  if (app().onScrub) app().onScrub(1.0);
}

void _AppScrollbarState::handleThumbPressUpdate(QPointF p) {
  const std::optional<tk::Axis> axis = scrollAxis();
  if (!_anchor || !_lastRaw || !_lastAdjusted || !axis) {
    tk::RawScrollbarState::handleThumbPressUpdate(p);
    return;
  }
  QPointF adjusted;
  double r;
  if (*axis == tk::Axis::vertical) {
    r = Scrollbar::scrubRateFor(_platform, std::abs(p.x() - _anchor->x()));
    // Only the step since the last update is scaled, so a change of rate does not make the thumb
    // jump. From y 100, moving to 120 at rate 0.5 gives 110; a further 10 at rate 1 gives 120, not
    // 130.
    adjusted = QPointF(p.x(), _lastAdjusted->y() + (p.y() - _lastRaw->y()) * r);
  } else {
    r = Scrollbar::scrubRateFor(_platform, std::abs(p.y() - _anchor->y()));
    adjusted = QPointF(_lastAdjusted->x() + (p.x() - _lastRaw->x()) * r, p.y());
  }
  _lastRaw = p;
  _lastAdjusted = adjusted;
  if (r != _rate) {
    _rate = r;
    if (app().onScrub) app().onScrub(r);
  }
  tk::RawScrollbarState::handleThumbPressUpdate(adjusted);
}

void _AppScrollbarState::handleThumbPressEnd(QPointF p, tk::Velocity velocity) {
  // Copied before the reset, because the base must end the drag at the slowed point it last saw,
  // not under the pointer.
  const std::optional<QPointF> adjusted = _lastAdjusted;
  const double rate = _rate;
  _dragging = false;
  _anchor.reset();
  _lastRaw.reset();
  _lastAdjusted.reset();
  _rate = 1;
  _syncEmphasis();
  // No fling after a fine scrub.
  if (rate < 1) velocity = tk::Velocity{};
  tk::RawScrollbarState::handleThumbPressEnd(adjusted.value_or(p), velocity);
  // Released after the base has ended the drag, so the position still counts as scrubbing while
  // the base handles the release.
  _endScrub();
  if (app().onScrub) app().onScrub(std::nullopt);
  _syncSheet();
}

// ---- the guard against a second bar

std::set<tk::PointerDeviceKind> _OwnBarScrollBehavior::dragDevices(tk::BuildContext& context) const {
  return parent->dragDevices(context);
}

tk::WidgetRef _OwnBarScrollBehavior::buildScrollbar(tk::BuildContext& context, tk::WidgetRef child,
                                                    const tk::ScrollableDetails& details) const {
  if (details.controller == controller) return child;
  return parent->buildScrollbar(context, std::move(child), details);
}

tk::WidgetRef _OwnBarScrollBehavior::buildOverscrollIndicator(tk::BuildContext& context, tk::WidgetRef child,
                                                              const tk::ScrollableDetails& details) const {
  return parent->buildOverscrollIndicator(context, std::move(child), details);
}

bool _OwnBarScrollBehavior::shouldNotify(const tk::ScrollBehavior& old) const {
  const auto* o = dynamic_cast<const _OwnBarScrollBehavior*>(&old);
  // typeid of a named operand: on a call's result clang warns that the call runs.
  const auto typeOf = [](const auto& v) -> const std::type_info& { return typeid(v); };
  // Scrollbar::build makes a new wrapper each time, so the parents are compared when controller
  // and parent class match; a different class notifies without asking.
  if (o && o->controller == controller && o->parent && parent && typeOf(*o->parent) == typeOf(*parent))
    return parent->shouldNotify(*o->parent);
  return true;
}

}  // namespace tavik

/*
 * Shows a bubble in the enclosing overlay beside its child and takes it away again. Mouse enter
 * and exit, and a long press or tap by other pointers, lead to ensureTooltipVisible and hide,
 * directly or through two timers. One animation controller fades the bubble, and its dismissed
 * status removes the entry. The state holds at most one entry, and showing, hiding and teardown
 * all cancel both timers first.
 */
#include "toolkit/navigation/raw_tooltip.h"

#include "toolkit/animation/tween.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

#include <algorithm>

namespace tk {

// Works in the overlay's coordinates. In an 800 by 600 overlay with a 100 by 40 child, target
// (400, 580), offset 24, margin 10 and preferBelow, the bottom would be at 644, past 590, while
// the top above would be 516, so the result is (350, 516).
QPointF tooltipPositionFor(QSizeF size, QSizeF childSize, QPointF target, double verticalOffset, bool preferBelow,
                           double margin) {
  const bool fitsBelow = target.y() + verticalOffset + childSize.height() <= size.height() - margin;
  const bool fitsAbove = target.y() - verticalOffset - childSize.height() >= margin;
  // The preferred side wins if it fits or if neither side does; the other is used only when it
  // alone fits.
  const bool below = preferBelow ? (fitsBelow || !fitsAbove) : !(fitsAbove || !fitsBelow);
  const double y = below ? std::min(target.y() + verticalOffset, size.height() - margin - childSize.height())
                         : std::max(target.y() - verticalOffset - childSize.height(), margin);
  // Too wide for the margins: centred in the overlay.
  const double x = size.width() - 2 * margin < childSize.width()
                       ? (size.width() - childSize.width()) / 2
                       : std::clamp(target.x() - childSize.width() / 2, margin, size.width() - margin - childSize.width());
  // Below the target, a child taller than the overlay less its margin would get a negative y; it
  // starts at the top edge instead.
  return {x, std::max(y, 0.0)};
}

bool TooltipPositionDelegate::shouldRelayout(const SingleChildLayoutDelegate& oldBase) const {
  auto& old = static_cast<const TooltipPositionDelegate&>(oldBase);
  return old.target != target || old.verticalOffset != verticalOffset || old.preferBelow != preferBelow ||
         old.margin != margin;
}

void RenderTooltipSemantics::setMessage(QString m) {
  if (m == _message) return;
  _message = std::move(m);
  markNeedsSemanticsUpdate();
}

std::unique_ptr<RenderObject> TooltipSemantics::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderTooltipSemantics>(*this, c);
}

void TooltipSemantics::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderTooltipSemantics&>(r).setMessage(message);
}

std::unique_ptr<StateBase> RawTooltip::createState() const { return std::make_unique<RawTooltipState>(); }

void RawTooltipState::initState() {
  _controller = std::make_shared<AnimationController>(*this, widget().fadeInDuration, widget().fadeOutDuration);
  _status = _controller->addStatusListener([this](AnimationStatus s) {
    if (s == AnimationStatus::dismissed) removeEntry();
  });
}

void RawTooltipState::didUpdateWidget(const Widget&) {
  _controller->duration = widget().fadeInDuration;
  _controller->reverseDuration = widget().fadeOutDuration;
  // The entry's builder reads widget() when it runs, so a rebuild is enough to pick up new
  // settings.
  if (_entry) _entry->markNeedsBuild();
}

void RawTooltipState::deactivate() {
  // Moved or leaving: the bubble would point at a stale place.
  _showTimer.cancel();
  _hideTimer.cancel();
  removeEntry();
  // A later show then fades in from nothing.
  _controller->setValue(0);
}

void RawTooltipState::dispose() {
  _showTimer.cancel();
  _hideTimer.cancel();
  removeEntry();
  // Removed before stop, so no status change can call back into a state being disposed.
  _controller->removeStatusListener(_status);
  _controller->stop();
}

void RawTooltipState::removeEntry() {
  if (!_entry) return;
  // The local reference keeps the entry alive while the overlay erases its own, and _entry is
  // already null if anything calls back here.
  OverlayEntryRef entry = std::move(_entry);
  // An overlay that was disposed first has cleared this pointer, and there is nothing to remove.
  if (entry->overlay()) entry->remove();
}

QPointF RawTooltipState::targetCentre() const {
  auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
  OverlayState* overlay = Overlay::maybeOf(context());
  auto* overlayBox = overlay && overlay->mounted() ? dynamic_cast<RenderBox*>(overlay->context().findRenderObject()) : nullptr;
  if (!box || !box->hasSize()) return {};
  const QPointF centre = box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2));
  // The delegate places the bubble within the overlay, whose origin need not be the global one.
  return overlayBox ? overlayBox->globalToLocal(centre) : centre;
}

bool RawTooltipState::ensureTooltipVisible() {
  _showTimer.cancel();
  _hideTimer.cancel();
  if (!mounted()) return false;
  // The entry may be fading out: it is turned round where it stands, and no second one is
  // inserted.
  if (_entry) {
    _controller->forward();
    return true;
  }
  OverlayState* overlay = Overlay::maybeOf(context());
  if (!overlay) return false;
  const QPointF target = targetCentre();
  // The target is fixed when the bubble opens; the other settings come from the current widget at
  // each build.
  _entry = std::make_shared<OverlayEntry>([this, target](BuildContext& c) -> WidgetRef {
    const RawTooltip& w = widget();
    auto delegate = std::make_shared<TooltipPositionDelegate>(target, w.verticalOffset, w.preferBelow, w.margin);
    auto faded = make<FadeTransition>(curved(_controller, w.curve), w.tooltipBuilder(c));
    return make<IgnorePointer>(true, make<CustomSingleChildLayout>(delegate, faded));
  });
  overlay->insert(_entry);
  _controller->forward();
  return true;
}

void RawTooltipState::hide() {
  _showTimer.cancel();
  _hideTimer.cancel();
  // The entry stays in the overlay during the fade; the status listener removes it at the end.
  if (_entry) _controller->reverse();
}

void RawTooltipState::entered() {
  _hovering = true;
  // Coming back before exitDuration has run out keeps the bubble up.
  _hideTimer.cancel();
  if (widget().waitDuration <= Duration(0)) ensureTooltipVisible();
  else if (!_entry) _showTimer.start(widget().waitDuration, [this] { ensureTooltipVisible(); });
}

void RawTooltipState::exited() {
  _hovering = false;
  _showTimer.cancel();
  // The mouse left during the wait: cancelling the timer was enough.
  if (!_entry) return;
  if (widget().exitDuration <= Duration(0)) hide();
  else _hideTimer.start(widget().exitDuration, [this] { hide(); });
}

void RawTooltipState::pressed(const PointerEvent& e) {
  // A click means the user has found what they were after.
  if (e.kind == PointerDeviceKind::mouse) hide();
}

void RawTooltipState::touchShow() { ensureTooltipVisible(); }

void RawTooltipState::touchLifted() {
  // While a mouse hovers, its exit decides when the bubble goes, not the lifted finger.
  if (!_entry || _hovering) return;
  _hideTimer.start(widget().showDuration, [this] { hide(); });
}

WidgetRef RawTooltipState::build(BuildContext&) {
  const RawTooltip& w = widget();
  WidgetRef child = w.child;
  if (!w.semanticsTooltip.isEmpty()) child = make<TooltipSemantics>(w.semanticsTooltip, child);

  std::vector<GestureRecognizerFactory> gestures;
  // The mouse is left out: hovering shows the bubble for it, and its press hides it.
  const std::set<PointerDeviceKind> touchKinds{PointerDeviceKind::touch, PointerDeviceKind::stylus,
                                               PointerDeviceKind::invertedStylus, PointerDeviceKind::unknown};
  if (w.triggerMode == TooltipTriggerMode::longPress) {
    gestures.push_back(recognizerFactory<LongPressGestureRecognizer>([this, touchKinds](LongPressGestureRecognizer& r) {
      r.supportedDevices = touchKinds;
      r.onLongPress = [this] { touchShow(); };
      r.onLongPressUp = [this] { touchLifted(); };
      r.onLongPressCancel = [this] { touchLifted(); };
    }));
  } else if (w.triggerMode == TooltipTriggerMode::tap) {
    gestures.push_back(recognizerFactory<TapGestureRecognizer>([this, touchKinds](TapGestureRecognizer& r) {
      r.supportedDevices = touchKinds;
      // The finger is already up when a tap is reported, so the showDuration countdown starts at
      // once. The order matters: touchShow cancels the hide timer, and touchLifted needs the
      // entry.
      r.onTap = [this] {
        touchShow();
        touchLifted();
      };
    }));
  }
  if (!gestures.empty()) {
    auto detector = make<RawGestureDetector>(std::move(gestures), child);
    detector->excludeFromSemantics = true;
    detector->behavior = HitTestBehavior::translucent;
    child = detector;
  }

  auto listener = make<Listener>(child);
  listener->behavior = HitTestBehavior::translucent;
  listener->onPointerDown = [this](const PointerEvent& e) { pressed(e); };

  auto region = make<MouseRegion>(listener);
  // Mouse regions behind this one still get their own enter and exit.
  region->opaque = false;
  region->hitTestBehavior = HitTestBehavior::translucent;
  region->onEnter = [this](const PointerEvent& e) {
    if (e.kind == PointerDeviceKind::mouse) entered();
  };
  region->onExit = [this](const PointerEvent& e) {
    if (e.kind == PointerDeviceKind::mouse) exited();
  };
  return region;
}

}  // namespace tk

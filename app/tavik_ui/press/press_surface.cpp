/*
 * Feeds pointer, tap, key, hover and focus events into a press amount, a look transition and
 * sparkle bursts, and build hands all three to a CardSurface. A pointer down goes to the tap
 * recognizer, whose callbacks later release or cancel the press. Looks other than ink show the
 * press from the pointer down itself, while ink waits for the tap down unless a mouse is used. Key
 * intents and the surface's activation callback skip the recognizer and go through runPressed. The
 * press and look controllers are made on first need; until then constant animations take their
 * place.
 */
#include "app/tavik_ui/press/press_surface.h"

#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/ticker_mode.h"

namespace tavik {

using namespace std::chrono_literals;

void PressTapRecognizer::rejectGesture(int pointer) {
  // The toolkit's rejection forgets the primary pointer; remember it first.
  const std::optional<int> primary = _primaryPointer;
  tk::TapGestureRecognizer::rejectGesture(pointer);
  // The rejection of another pointer leaves the shown press alone.
  if (primary && *primary == pointer && onRejected) onRejected();
}

std::unique_ptr<tk::StateBase> PressSurface::createState() const { return std::make_unique<PressSurfaceState>(); }

PressSurfaceState::PressSurfaceState() = default;
PressSurfaceState::~PressSurfaceState() = default;

tk::Duration PressSurfaceState::motion(tk::Duration d) { return BuildContextExtension::motionDuration(context(), d); }

void PressSurfaceState::setStatesPressed(bool on) {
  if (widget().statesController) widget().statesController->update(tk::WidgetState::pressed, on);
}

// Reports the disabled state before the first build; later changes go through didUpdateWidget.
void PressSurfaceState::initState() {
  if (auto* c = widget().statesController) c->update(tk::WidgetState::disabled, !enabled());
}

void PressSurfaceState::didChangeDependencies() {
  tk::ValueListenable<bool>* notifier = tk::TickerMode::getNotifier(context());
  // Other inherited changes can bring us here too, so an unchanged notifier keeps its
  // subscription.
  if (notifier == _tickerMode) return;
  _tickerModeListener.reset();
  _tickerMode = notifier;
  if (_tickerMode) _tickerModeListener = _tickerMode->listen([this] { dropSparklesWhenHidden(); });
}

void PressSurfaceState::dropSparklesWhenHidden() {
  if (_tickerMode && !_tickerMode->value()) _sparkles.clear();
}

void PressSurfaceState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const PressSurface&>(oldBase);
  const auto& w = widget();
  if (!enabled()) {
    // A press still waiting on its timer counts too: left running, it would call showPress on a
    // surface disabled in the meantime.
    if (_pressTimer.isActive() || pressValue() > 0) cancelPress();
  }
  // A newly attached controller has not heard of a press or focus already under way, so both are
  // told to it here.
  if (w.statesController && w.statesController != old.statesController) {
    w.statesController->update(tk::WidgetState::pressed, pressValue() > 0);
    w.statesController->update(tk::WidgetState::focused, _focused);
  }
  if (w.statesController) w.statesController->update(tk::WidgetState::disabled, !enabled());
}

void PressSurfaceState::dispose() {
  // Closed first, so the completion callback of a running release finds its token dead when the
  // controllers go below.
  _guard.close();
  _pressTimer.cancel();
  stopWatchingKeys();
  _tickerModeListener.reset();
  _tickerMode = nullptr;
  if (_tap) {
    // Its disposal must not cancel a press on a dying state.
    _tap->onTapCancel = nullptr;
    _tap->onRejected = nullptr;
    _tap->dispose();
    _tap.reset();
  }
  _sparkles.clear();
  _press.reset();
  _lookCurve.reset();
  _lookController.reset();
}

PressTapRecognizer& PressSurfaceState::tap() {
  if (!_tap) {
    _tap = std::make_unique<PressTapRecognizer>();
    _tap->onTapDown = [this](const tk::TapDetails& d) { handleTapDown(d); };
    _tap->onTap = [this] { handleTap(); };
    _tap->onTapCancel = [this] { cancelPress(); };
    _tap->onRejected = [this] { cancelPress(); };
  }
  return *_tap;
}

// ---- press

void PressSurfaceState::ensurePressController(double value) {
  // An existing controller jumps to the value without animating, which is why fadeInInk calls this
  // only when there is none.
  if (_press) {
    _press->setValue(value);
    return;
  }
  // Made inside a rebuild, so the card surface receives it.
  setState([&] { _press = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), std::nullopt, value); });
}

// Shows the full press at once. A release still fading is stopped first, or it would go on pulling
// the amount back to 0.
void PressSurfaceState::showPress() {
  _pressTimer.cancel();
  if (_press) _press->stop();
  ensurePressController(1.0);
  setStatesPressed(true);
}

void PressSurfaceState::fadeInInk() {
  // A mouse press arrives here twice, at pointer down and again at tap down; the second call must
  // not restart the fade. releasePress clears the flag for the next press.
  if (_inkShown) return;
  _inkShown = true;
  // With a controller already there, the fade starts from its present value, so a press during a
  // release at 0.4 rises from 0.4.
  if (!_press) ensurePressController(0.0);
  _press->animateTo(1.0, motion(200ms));
  setStatesPressed(true);
}

// Fades the press out, ink linearly over 200 ms and other looks eased over 250 ms, both passed
// through motion. The pressed state is cleared only when the amount has reached 0.
void PressSurfaceState::releasePress() {
  _inkShown = false;
  _pressTimer.cancel();
  const double v = _press ? _press->value() : 0.0;
  if (_press && v != 0.0) {  // NaN counts as shown
    const PressLook look = widget().look;
    if (look == PressLook::none) {
      // This cannot loop: cancelPress calls back here only for ink.
      cancelPress();
      return;
    }
    const bool ink = look == PressLook::ink;
    auto future = _press->animateTo(0.0, motion(ink ? 200ms : 250ms), ink ? tk::Curves::linear : tk::Curves::easeInOut);
    // The future may settle after the state is disposed, so the callback checks this token before
    // it touches a member.
    const ViewGuard::Token alive = _guard.token();
    future.whenCompleteOrCancel([this, alive](bool) {
      // A release cut short by a new press leaves the pressed state set.
      if (alive && _press && _press->value() == 0.0) setStatesPressed(false);
    });
    return;
  }
  // The amount can be 0 while a fade-in has been started but has not ticked yet; stopping it keeps
  // it from rising after the release.
  if (_press) _press->stop();
  setStatesPressed(false);
}

// Ink fades out as on a normal release, while other looks drop to 0 in one step.
void PressSurfaceState::cancelPress() {
  if (widget().look == PressLook::ink) {
    releasePress();
    return;
  }
  _pressTimer.cancel();
  if (_press) {
    _press->stop();
    _press->setValue(0.0);
  }
  setStatesPressed(false);
}

// Walks outwards until it meets a scrollable that would accept a drag now. One whose content fits
// is passed over, so an outer scroll view can still count.
bool PressSurfaceState::inScrollView() {
  bool found = false;
  context().visitAncestorElements([&](tk::Element& e) {
    auto* s = dynamic_cast<tk::ScrollableState*>(e.stateBase());
    if (!s) return true;
    const tk::ScrollPosition& p = s->position();
    if (p.hasContentDimensions() && p.physics() && p.physics()->shouldAcceptUserOffset(p.metrics())) {
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

bool PressSurfaceState::sparkling() { return Theme::of(context())->platform == tk::TargetPlatform::android; }

void PressSurfaceState::handlePointerDown(const tk::PointerEvent& event) {
  // A second finger is ignored until handlePointerEnd has seen the first one end.
  if (_pointer) return;  // one pointer at a time
  PressTapRecognizer& t = tap();
  if (!t.isPointerAllowed(event)) return;
  _pointer = event.pointer;
  t.addPointer(event);
  // The look is remembered from the pointer down, so a widget update before the tap down cannot
  // switch this press to the other path.
  _inkDown = widget().look == PressLook::ink;
  if (!_inkDown) {
    if (inScrollView()) {
      // If the tap ends or is rejected within the delay, releasePress or cancelPress stops the
      // timer and showPress is not run.
      _pressTimer.start(PressSurface::kPressDelay, [this] { showPress(); });
    } else {
      showPress();
    }
  } else if (event.kind == tk::PointerDeviceKind::mouse) {
    fadeInInk();
  }
}

void PressSurfaceState::handlePointerEnd(const tk::PointerEvent& event) {
  if (_pointer && *_pointer == event.pointer) _pointer.reset();
}

void PressSurfaceState::handleTapDown(const tk::TapDetails& details) {
  // Other looks were already handled at the pointer down.
  if (!_inkDown) return;
  if (sparkling()) _sparkles.start(details.localPosition, [this](tk::Duration d) { return motion(d); }, *this);
  fadeInInk();
}

void PressSurfaceState::handleTap() {
  // Released before the callback runs, since the callback may rebuild or remove this surface.
  releasePress();
  invoke();
}

// Stands in for a tap without a pointer. Sparkling ink gets a burst with no origin; otherwise the
// press jumps to 1 and is released at once, which shows as a short flash, or as nothing lasting
// when the look is none.
void PressSurfaceState::runPressed() {
  if (!enabled()) return;
  if (widget().look == PressLook::ink && sparkling()) {
    _sparkles.start(std::nullopt, [this](tk::Duration d) { return motion(d); }, *this);
  } else {
    showPress();
    releasePress();
  }
  invoke();
}

void PressSurfaceState::invoke() {
  // Checked again because the surface may have been disabled between pointer down and tap.
  if (!enabled()) return;
  // The platform's tap feedback is silent on the desktop.
  auto onPressed = widget().onPressed;
  // Called through the local copy, as the callback may replace the widget that holds the original.
  onPressed();
}

// ---- focus and hover

void PressSurfaceState::handleFocusChange(bool focused) {
  if (auto* c = widget().statesController) c->update(tk::WidgetState::focused, focused);
  // sideOf reads focusMovedByKey, so a focused surface must rebuild when it changes; an unfocused
  // one has no ring and need not listen.
  if (focused && !_watchingKeys) {
    _watchingKeys = true;
    _keysListener = tk::FocusManager::instance().focusMovedByKey().listen([this] { setState(); });
  } else if (!focused) {
    stopWatchingKeys();
  }
  setState([&] { _focused = focused; });
}

void PressSurfaceState::stopWatchingKeys() {
  if (!_watchingKeys) return;
  _watchingKeys = false;
  _keysListener.reset();
}

void PressSurfaceState::handleHover(bool hovered) {
  // A disabled surface reports no hover even with the pointer over it.
  if (auto* c = widget().statesController) c->update(tk::WidgetState::hovered, hovered && enabled());
}

// ---- look

tk::BorderSide PressSurfaceState::sideOf(const ColorScheme& scheme) {
  const auto& w = widget();
  // A surface focused by a click or a tap shows no ring.
  if (_focused && tk::FocusManager::instance().focusMovedByKey().value()) {
    // The ring replaces the widget's own side, and focusColor changes nothing but its colour.
    tk::BorderSide side = focusRingSide(scheme, w.ringStandsOff);
    if (w.focusColor) side.color = *w.focusColor;
    return side;
  }
  return w.side;
}

// Called from each build; an equal look returns early, so ordinary rebuilds do not restart the
// transition. The first look appears without one.
void PressSurfaceState::moveLook(const PressSurfaceLook& look) {
  const PressSurfaceLook old = _current;
  const bool first = !_hasLook;
  _current = look;
  _hasLook = true;
  if (first || look == old) return;
  const PressSurfaceLook start = _previous ? *_previous : old;
  const double t = _lookCurve ? _lookCurve->value() : 1.0;
  // What is on screen now, so a change during a transition continues from where it stands.
  PressSurfaceLook shown;
  // With a fill alpha going from 0 to 200 and the curve at 0.5, 100 is on screen; that becomes the
  // new start, and the new look is approached from there.
  shown.fill = tk::lerpValue(start.fill, old.fill, t);
  if (start.foreground || old.foreground)
    shown.foreground = tk::lerpValue(start.foreground.value_or(Qt::transparent), old.foreground.value_or(Qt::transparent), t);
  shown.side = tk::lerpValue(start.side, old.side, t);
  _previous = shown;
  if (!_lookController) {
    _lookController = std::make_shared<tk::AnimationController>(*this);
    _lookCurve = std::make_shared<tk::CurvedAnimation>(_lookController, tk::Easing::legacy);
  }
  _lookController->duration = motion(200ms);
  // Restarts at 0, which matches _previous having just been set to what is shown.
  _lookController->forward(0.0);
}

tk::WidgetRef PressSurfaceState::themedContent() {
  const auto& w = widget();
  // With no colour, icon size or text style to pass down, the child goes in unwrapped.
  if (!_current.foreground && !w.iconSize && !w.textStyle) return w.child;
  // Reads the widget and the looks when it runs, because the AnimatedBuilder calls it during a
  // transition without a new build of this state.
  auto builder = [this](tk::BuildContext& context, tk::WidgetRef child) -> tk::WidgetRef {
    const auto& w = widget();
    const double t = lookProgress();
    std::optional<QColor> color = _current.foreground;
    // A look without a foreground blends as transparent, so content colour fades in or out instead
    // of switching.
    if (_previous && (_previous->foreground || _current.foreground))
      color = tk::lerpValue(_previous->foreground.value_or(Qt::transparent), _current.foreground.value_or(Qt::transparent), t);
    IconThemeData icons = IconTheme::of(context);
    if (w.iconSize) icons.size = w.iconSize;
    if (color) icons.color = color;
    tk::WidgetRef content = tk::make<IconTheme>(icons, child);
    if (w.textStyle) {
      tk::TextStyle style = *w.textStyle;
      if (color) style.color = *color;
      content = tk::make<tk::DefaultTextStyle>(style, content);
    }
    return content;
  };
  if (!_lookCurve) return builder(context(), w.child);
  return tk::make<tk::AnimatedBuilder>(_lookCurve, builder, w.child);
}

namespace {
struct _PressSurfaceContent {
  bool enabled = false;
  bool operator==(const _PressSurfaceContent&) const = default;
};
using PressSurfaceContent = tk::InheritedValue<_PressSurfaceContent>;
}  // namespace

bool insidePressSurface(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<PressSurfaceContent>();
  // False both outside a press surface and inside a disabled one.
  return scope && scope->value.enabled;
}

tk::WidgetRef PressSurfaceState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  // The value is dropped; the call is for the dependency, so a focused surface rebuilds when the
  // navigation mode changes. The read further down is skipped while enabled.
  if (_focused) (void)tk::MediaQuery::navigationModeOf(context);
  // Must come before themedContent and the surface fields below, which read the looks it sets.
  moveLook(PressSurfaceLook{w.color, w.foregroundColor, sideOf(scheme)});

  // Made once and kept for the state's life; both intents share one action that looks up the
  // current widget when it fires.
  if (_actions.empty()) {
    auto act = std::make_shared<tk::CallbackAction>([this](const tk::Intent&) { runPressed(); });
    _actions.push_back(tk::Actions::entry<tk::ActivateIntent>(act));
    _actions.push_back(tk::Actions::entry<tk::ButtonActivateIntent>(act));
  }
  auto focus = tk::make<tk::Focus>(tk::make<PressSurfaceContent>(_PressSurfaceContent{enabled()}, themedContent()));
  focus->onFocusChange = [this](bool f) { handleFocusChange(f); };
  focus->onKeyEvent = w.onKeyEvent;
  // Under directional navigation a disabled surface stays reachable, so focus can still move
  // through it.
  focus->canRequestFocus = enabled() || tk::MediaQuery::navigationModeOf(context) == tk::NavigationMode::directional;
  auto actions = tk::make<tk::Actions>(_actions, focus);
  auto shortcuts = tk::make<tk::Shortcuts>(tk::defaultActivationShortcuts(), actions);

  auto surface = tk::make<CardSurface>(shortcuts);
  surface->shape = w.shape;
  surface->fill = _current.fill;
  surface->previousFill = previousLook().fill;
  surface->side = _current.side;
  surface->previousSide = previousLook().side;
  // Once made, the controller is handed over in place of the constant, and previousLook then
  // differs from the current look during a blend.
  surface->transition = _lookCurve ? tk::AnimationRef<double>(_lookCurve) : tk::kAlwaysComplete();
  surface->pressed = _press ? tk::AnimationRef<double>(_press) : tk::kAlwaysDismissed();
  QColor hover = scheme.onSurface;
  hover.setAlphaF(0.04f);
  surface->hover = w.showsHover && w.look != PressLook::none ? hover : QColor(Qt::transparent);
  surface->sparkles = &_sparkles;
  // The first colour set wins: inkColor, then foregroundColor, then onSurface. Its own alpha is
  // replaced by 0.1.
  QColor ink = w.inkColor.value_or(w.foregroundColor.value_or(scheme.onSurface));
  ink.setAlphaF(0.1f);
  surface->inkColor = ink;
  surface->look = w.look;
  surface->brightness = scheme.brightness;
  surface->padding = w.padding;
  surface->minimum = w.minimum;
  surface->tapTarget = w.tapTarget;
  surface->interactive = enabled();
  surface->selected = w.selected;
  surface->childFills = w.childFills;
  surface->clipsChild = w.clipsChild;
  surface->onActivate = [this] { runPressed(); };
  if (enabled()) surface->onPointerDown = [this](const tk::PointerEvent& e) { handlePointerDown(e); };
  // Set even when disabled, so a pointer that went down before the change still clears _pointer.
  surface->onPointerEnd = [this](const tk::PointerEvent& e) { handlePointerEnd(e); };
  if (w.tracksHover) surface->onHover = [this](bool h) { handleHover(h); };
  return surface;
}

}  // namespace tavik

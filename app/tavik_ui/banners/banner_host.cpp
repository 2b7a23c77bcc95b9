/*
 * Shows short messages as banners in a layer over the host's child, up to three at a time on
 * desktop and one otherwise. show() merges a repeat or queues the message, processQueue() moves
 * messages from _queue to _entries, and timers kept per banner id hide them later. Leaving takes
 * two steps: hide() marks the entry as not visible, then the banner plays its exit and reports
 * back, and remove() drops the entry and looks at the queue again. While mounted, _entries is
 * replaced through publish(). A drag on one banner stops the timers of all of them until it ends.
 */
#include "app/tavik_ui/banners/banner_host.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

namespace tavik {

using namespace std::chrono_literals;

// A value outside the four levels falls through the switch and gives a null string.
QString toString(BannerLevel level) {
  switch (level) {
    case BannerLevel::info: return QStringLiteral("BannerLevel.info");
    case BannerLevel::success: return QStringLiteral("BannerLevel.success");
    case BannerLevel::warning: return QStringLiteral("BannerLevel.warning");
    case BannerLevel::error: return QStringLiteral("BannerLevel.error");
  }
  return {};
}

// A tap action raises the time to at least 6 s and never shortens it: info goes from 3 s to 6 s, a
// warning from 5 s to 6 s, and an error stays at 6 s.
tk::Duration bannerDisplayTime(BannerLevel level, bool hasTap) {
  tk::Duration t = level == BannerLevel::warning ? tk::Duration(5s) : level == BannerLevel::error ? tk::Duration(6s) : tk::Duration(3s);
  return hasTap ? std::max(t, tk::Duration(6s)) : t;
}

// Info has no fill of its own, so bannerSurface() passes none to the glass style or falls back to
// the surface level's colour on the opaque card.
std::optional<QColor> bannerFillOf(BannerLevel level, const ColorScheme& s) {
  switch (level) {
    case BannerLevel::info: return std::nullopt;
    case BannerLevel::success: return ColorSchemeExtension::successContainer(s);
    case BannerLevel::warning: return ColorSchemeExtension::warningContainer(s);
    case BannerLevel::error: return s.errorContainer;
  }
  return std::nullopt;
}

// Has to stay paired with bannerFillOf(): each text colour is the scheme's "on" colour for the
// fill of the same level.
QColor bannerContentOf(BannerLevel level, const ColorScheme& s) {
  switch (level) {
    case BannerLevel::info: return s.onSurface;
    case BannerLevel::success: return ColorSchemeExtension::onSuccessContainer(s);
    case BannerLevel::warning: return ColorSchemeExtension::onWarningContainer(s);
    case BannerLevel::error: return s.onErrorContainer;
  }
  return s.onSurface;
}

// ---- the host

std::unique_ptr<tk::StateBase> BannerHost::createState() const { return std::make_unique<BannerHostState>(); }

// Looks upwards from the context, so it finds a host only from inside the child that the host
// wraps.
BannerHostState* BannerHost::maybeOf(tk::BuildContext& context) { return context.findAncestorStateOfType<BannerHostState>(); }

// Ids come from a counter and are not reused, even when the message is merged away. They key the
// timers and the banner widgets, so two messages must never share one.
void BannerHostState::show(const QString& text, BannerLevel level, std::function<void()> onTap) {
  if (text.isEmpty()) return;
  // Timers parked by retire() are destroyed here, outside the callbacks that parked them.
  _retired.clear();  // never called from a host timer's own callback
  const BannerMessage m{_nextId++, text, level, std::move(onTap)};
  if (merge(m)) return;
  _queue.push_back(m);
  trimBuffer();
  processQueue();
}

// Takes the whole new list by value. Iterators and references into the old _entries are dead after
// this call, which is why callers work out indexes and copy messages first.
void BannerHostState::publish(std::vector<BannerEntry> entries) {
  if (!mounted()) return;
  setState([&] { _entries = std::move(entries); });
}

// Returns true when the message needs no banner of its own. A repeat of a shown banner refreshes
// that banner, while a repeat of a queued one is dropped together with its tap action.
bool BannerHostState::merge(const BannerMessage& m) {
  for (size_t i = 0; i < _entries.size(); ++i) {
    // A leaving banner never absorbs a repeat.
    if (!_entries[i].visible || !_entries[i].message.repeats(m)) continue;
    // The new message brings its own tap action but takes over the old id, so the widget key stays
    // the same and the banner on screen is updated instead of entering again.
    BannerMessage kept = m;
    kept.id = _entries[i].id();
    auto next = _entries;
    next[i] = BannerEntry{kept, true};
    publish(std::move(next));
    // The banner gets its full time again and is no longer replaceable until the minimum time has
    // passed anew.
    startTimers(kept);
    return true;
  }
  for (const BannerMessage& q : _queue)
    if (q.repeats(m)) return true;
  return false;
}

// Errors are the last to be dropped. With eight errors waiting, a ninth message of level info is
// the first non-error found and is itself removed; if all nine are errors, the oldest goes.
void BannerHostState::trimBuffer() {
  while (_queue.size() > BannerHost::kQueueLimit) {
    auto it = std::find_if(_queue.begin(), _queue.end(), [](const BannerMessage& q) { return q.level != BannerLevel::error; });
    _queue.erase(it == _queue.end() ? _queue.begin() : it);
  }
}

size_t BannerHostState::visibleCount() const {
  return size_t(std::count_if(_entries.begin(), _entries.end(), [](const BannerEntry& e) { return e.visible; }));
}

// Fills free places until the queue is empty or the host has to wait. It is run again after each
// event that can free a place: a hide, a removal, the end of a drag, or a banner becoming
// replaceable.
void BannerHostState::processQueue() {
  if (_draggingId || !mounted()) return;
  const size_t limit = widget().isDesktop ? 3 : 1;
  while (!_queue.empty()) {
    if (visibleCount() >= limit) {
      // The oldest banner shown gives way once it has been up long enough, unless it has an action.
      auto oldest = std::find_if(_entries.rbegin(), _entries.rend(), [](const BannerEntry& e) { return e.visible; });
      // The minimum time is 3.15 s, so a plain info banner is gone at 3 s before this can apply. A
      // warning without an action would stay 5 s but gives way at 3.15 s if something is waiting.
      if (!_replaceable.contains(oldest->id()) || oldest->message.onTap) return;
      // Passing false keeps hide() from calling back into this loop. On desktop the next round
      // finds a free place at once; on a phone it stops at the check below until remove() runs.
      hide(oldest->id(), false);
      continue;
    }
    // On a phone a banner shows only once the one before has left completely.
    if (!widget().isDesktop && !_entries.empty()) return;
    // The first queued error jumps ahead of older messages of other levels; otherwise the order is
    // first in, first out.
    auto pick = std::find_if(_queue.begin(), _queue.end(), [](const BannerMessage& q) { return q.level == BannerLevel::error; });
    if (pick == _queue.end()) pick = _queue.begin();
    // Copied before the erase, which destroys the queued element.
    const BannerMessage m = *pick;
    _queue.erase(pick);
    auto next = _entries;
    // New banners go to the front. The search for the oldest one above walks the list backwards
    // and relies on this order.
    next.insert(next.begin(), BannerEntry{m, true});
    publish(std::move(next));
    startTimers(m);
  }
}

// Destroying a timer from within its own callback would pull the running closure away: the hide
// timer calls hide(), which comes back here through cancelTimersOf().
void BannerHostState::retire(std::map<int, std::unique_ptr<tk::Timer>>& timers, int id) {
  auto it = timers.find(id);
  if (it == timers.end()) return;
  // A timer may be the one whose callback is running: it is kept until the next message.
  it->second->cancel();
  _retired.push_back(std::move(it->second));
  timers.erase(it);
}

void BannerHostState::cancelTimersOf(int id) {
  retire(_hideTimers, id);
  retire(_minTimers, id);
  _replaceable.erase(id);
}

// Also restarts: old timers of the id are dropped first. During a drag it stops after that, so a
// banner merged meanwhile has no timers until resumeTimers() gives it new ones.
void BannerHostState::startTimers(const BannerMessage& m) {
  cancelTimersOf(m.id);
  if (_draggingId) return;
  const int id = m.id;
  // When this fires nothing changes on screen unless a message is waiting; the id is just marked
  // so that processQueue() may replace the banner.
  _minTimers[id] = std::make_unique<tk::Timer>(BannerHost::kReplaceable, [this, id] {
    _replaceable.insert(id);
    processQueue();
  });
  _hideTimers[id] = std::make_unique<tk::Timer>(bannerDisplayTime(m.level, bool(m.onTap)), [this, id] { hide(id); });
}

// Starts the exit but leaves the entry in the list, because its widget is still needed to play the
// motion. An unknown id or a banner already leaving is ignored, so a late timer or a second
// dismissal does nothing.
void BannerHostState::hide(int id, bool process) {
  auto it = std::find_if(_entries.begin(), _entries.end(), [id](const BannerEntry& e) { return e.id() == id; });
  if (it == _entries.end() || !it->visible) return;
  cancelTimersOf(id);
  auto next = _entries;
  next[size_t(it - _entries.begin())].visible = false;
  publish(std::move(next));
  if (process) processQueue();
}

// Second half of leaving, called by the banner once its exit motion has ended. On a phone this is
// the moment when the next queued message can appear.
void BannerHostState::remove(int id) {
  if (!mounted()) return;
  auto it = std::find_if(_entries.begin(), _entries.end(), [id](const BannerEntry& e) { return e.id() == id; });
  if (it == _entries.end()) return;
  auto next = _entries;
  next.erase(next.begin() + (it - _entries.begin()));
  publish(std::move(next));
  processQueue();
}

// The drag has to be cleared first, since processQueue() returns at once while one is set.
// resumeTimers() restarts the other banners; the timers it gives this one are cancelled again by
// hide().
void BannerHostState::dismiss(int id) {
  if (_draggingId == id) {
    _draggingId.reset();
    resumeTimers();
  }
  std::erase_if(_queue, [id](const BannerMessage& q) { return q.id == id; });
  hide(id);
}

// An end is accepted only from the banner that holds the drag. If a second banner starts one, it
// takes over, and the end reported by the first is ignored.
void BannerHostState::setDragging(int id, bool dragging) {
  if (dragging) {
    if (_draggingId == id) return;
    _draggingId = id;
    // A drag freezes the whole host: nothing leaves, is replaced or shows until it ends.
    std::vector<int> ids;
    for (const auto& [i, t] : _hideTimers) ids.push_back(i);
    for (const auto& [i, t] : _minTimers) ids.push_back(i);
    for (int i : ids) cancelTimersOf(i);
    _replaceable.clear();
    return;
  }
  if (_draggingId != id) return;
  _draggingId.reset();
  resumeTimers();
  processQueue();
}

// Time already spent is not counted: a warning dragged after 4 s gets its full 5 s again when
// released.
void BannerHostState::resumeTimers() {
  for (const BannerEntry& e : _entries)
    if (e.visible) startTimers(e.message);
}

// The timer callbacks capture this state, so they are cancelled before it goes away.
void BannerHostState::dispose() {
  for (auto& [id, t] : _hideTimers) t->cancel();
  for (auto& [id, t] : _minTimers) t->cancel();
  _hideTimers.clear();
  _minTimers.clear();
  _queue.clear();
  _entries.clear();
}

namespace {

// The banner's card: glass while glass is on, else an opaque surface of the level's fill.
tk::WidgetRef bannerSurface(tk::BuildContext& context, BannerLevel level, tk::WidgetRef content) {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool dark = scheme.brightness == tk::Brightness::dark;
  const SurfaceLevel surfaceLevel = dark ? SurfaceLevel::block : SurfaceLevel::card;
  const std::optional<QColor> fill = bannerFillOf(level, scheme);
  tk::WidgetRef card;
  if (LiquidGlassScope::of(context)) {
    auto glass = tk::make<LiquidGlass>(LiquidGlassStyle::banner(scheme, fill), content);
    glass->borderRadius = tk::BorderRadius::circular(24);
    QColor shadow = scheme.shadow;
    shadow.setAlphaF(0.04);
    glass->shadows = {tk::BoxShadow{shadow, QPointF(0, 2), 10, 0}};
    card = glass;
  } else {
    auto surface = tk::make<Surface>(content);
    surface->color = fill.value_or(SurfaceLevelExt::colorOf(surfaceLevel, scheme));
    surface->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(24));
    surface->elevation = 3;
    QColor shadow = scheme.shadow;
    shadow.setAlphaF(0.6);
    surface->shadowColor = shadow;
    // The card itself takes the hits on it, so they do not reach what lies behind.
    surface->absorbsHits = true;
    card = surface;
  }
  return tk::make<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, 52, tk::kInfinity}, tk::make<SurfaceScope>(surfaceLevel, card));
}

tk::WidgetRef bannerContent(tk::BuildContext& context, const BannerMessage& m) {
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, context, true);
  style.color = bannerContentOf(m.level, BuildContextExtension::colorScheme(context));
  auto text = tk::make<tk::Text>(m.text, style);
  text->maxLines = 3;
  text->overflow = tk::TextOverflow::ellipsis;
  return tk::make<tk::Padding>(tk::EdgeInsets{18, 12, 18, 12}, tk::make<tk::Align>(tk::AlignmentDirectional::centerStart(), text));
}

}  // namespace

tk::WidgetRef BannerHostState::build(tk::BuildContext& context) {
  const BannerHost& w = widget();
  // The banners keep clear of the system inset plus the host's offset, and never sit closer than 8
  // to the top edge.
  const double top = std::max(tk::MediaQuery::viewPaddingOf(context).top + w.topOffset, 8.0);
  const std::vector<BannerEntry> entries = _entries;
  auto layer = tk::make<tk::LayoutBuilder>([this, entries, top, desktop = w.isDesktop](tk::BuildContext& c, const tk::BoxConstraints& box) -> tk::WidgetRef {
    const double W = box.maxWidth;
    // Leaves 8 on each side up to the maximum width: a 390 wide window gives 374, a 1200 wide one
    // gives 556 with 322 left on each side. The clamp keeps a window narrower than 16 from giving
    // a negative width.
    const double width = std::clamp(W - 16, 0.0, BannerHost::kMaxWidth);
    std::vector<tk::WidgetRef> banners;
    for (const BannerEntry& e : entries) {
      // The key ties a banner's state to its message id, so running motions stay with the right
      // banner when others are inserted or removed around it.
      auto b = tk::make<_Banner>(tk::valueKey(e.id()));
      const int id = e.id();
      b->visible = e.visible;
      b->isDesktop = desktop;
      b->level = e.message.level;
      b->top = top;
      b->width = width;
      b->maxWidth = W;
      b->onRemoved = [this, id] { remove(id); };
      b->onDismiss = [this, id] { dismiss(id); };
      if (e.message.onTap) {
        auto tap = e.message.onTap;
        b->onTap = [this, id, tap] {
          // Dismissing first marks the banner as leaving. If the action then shows the same
          // message, it gets a new banner instead of being merged into this one.
          dismiss(id);
          tap();
        };
      }
      b->onDragging = [this, id](bool d) { setDragging(id, d); };
      b->child = bannerContent(c, e.message);
      banners.push_back(b);
    }
    // On a phone each banner positions itself inside its own stack; on desktop a column stacks
    // them and gives each a slot that can open and close.
    if (!desktop) {
      auto stack = tk::make<tk::Stack>(banners);
      stack->fit = tk::StackFit::expand;
      return stack;
    }
    auto column = tk::make<tk::Column>(banners);
    column->mainAxisSize = tk::MainAxisSize::min;
    auto placed = tk::make<tk::Positioned>(column);
    placed->left = (W - width) / 2;
    placed->top = top;
    placed->width = width;
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{placed});
    stack->fit = tk::StackFit::expand;
    return stack;
  });
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{w.child, tk::Positioned::fill(layer)});
  stack->fit = tk::StackFit::expand;
  stack->clipBehavior = tk::Clip::hardEdge;
  return stack;
}

// ---- one banner

std::unique_ptr<tk::StateBase> _Banner::createState() const { return std::make_unique<_BannerState>(); }

// _drop runs from 0 (away) to 1 (in place), _drag is the offset in pixels, and _fade is the
// opacity used on desktop. _drop and _drag are unbounded, so the spring may overshoot and the
// offset may be negative.
void _BannerState::initState() {
  _drop = tk::AnimationController::unbounded(*this, 0.0);
  _drag = tk::AnimationController::unbounded(*this, 0.0);
  _fade = std::make_shared<tk::AnimationController>(*this, _Banner::kLeave);
  _fade->setValue(1);
  auto rebuild = [this] {
    if (mounted()) setState([] {});
  };
  _drop->addListener(rebuild);
  _drag->addListener(rebuild);
  if (widget().visible) {
    settle(*_drop, 0, 1);
    return;
  }
  // Built already leaving: gone after the first frame.
  const ViewGuard::Token alive = _guard.token();
  // Calling onRemoved right here would reach the host's setState() while the tree is being built.
  // Visibility is checked again because the widget may have been updated before the frame ended.
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    if (alive && !widget().visible && widget().onRemoved) widget().onRemoved();
  });
}

// The host changes nothing but the flag; the switch from visible to leaving is what starts the
// exit, once.
void _BannerState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const _Banner&>(oldBase);
  if (old.visible && !widget().visible) exit();
}

void _BannerState::dispose() {
  // Closed before the controllers stop: stopping _drop can complete the exit's callback, which
  // must not report a removal from a disposed state.
  _guard.close();
  _drop->stop();
  _drag->stop();
  _fade->stop();
}

void _BannerState::settle(tk::AnimationController& c, double from, double to, double velocity) {
  auto sim = std::make_shared<tk::SpringSimulation>(tk::SpringDescription{1, 256, 27.2}, from, to, velocity);
  const ViewGuard::Token alive = _guard.token();
  tk::AnimationController* controller = &c;
  c.animateWith(sim).then([alive, controller, to] {
    // Lands on the exact target, as a spring's simulation ends merely close to it.
    if (alive) controller->setValue(to);
  });
}

// The banner leaves from wherever the drag left it, so _drag is frozen and not reset. Removal is
// reported on cancel too, otherwise the host would keep the entry and a phone would never show the
// next one.
void _BannerState::exit() {
  _drag->stop();
  if (widget().isDesktop) _fade->reverse();
  const ViewGuard::Token alive = _guard.token();
  _drop->animateTo(0, _Banner::kLeave, tk::Curves::easeIn).whenCompleteOrCancel([this, alive](bool) {
    if (alive && widget().onRemoved) widget().onRemoved();
  });
}

// Starts from the current offset, so a banner caught while springing back does not jump under the
// finger.
void _BannerState::dragStart() {
  _dragging = true;
  _raw = _drag->value();
  _drag->stop();
  if (widget().onDragging) widget().onDragging(true);
}

void _BannerState::dragUpdate(double dy) {
  if (!_dragging) return;
  _raw += dy;
  // Upward moves follow the finger; downward ones are damped and never pass the pull.
  const double r = _raw;
  // With the limit of 40, a pull of 40 moves the banner about 14 and a pull of 100 about 23. _raw
  // keeps the undamped sum, so the damping is not applied on top of itself.
  _drag->setValue(r <= 0 ? r : _Banner::kPull * (1 - 1 / (1 + 0.55 * r / _Banner::kPull)));
}

// Springs back unless the upward speed reaches 700 or the banner was moved up by half the way out.
// With top 8 and height 52 that way is 60, so an offset of -30 or beyond dismisses.
void _BannerState::dragEnd(double v) {
  if (!_dragging) return;
  _dragging = false;
  auto* box = _surfaceKey->currentContext() ? dynamic_cast<tk::RenderBox*>(_surfaceKey->currentContext()->findRenderObject()) : nullptr;
  const double height = box && box->hasSize() ? box->size().height() : 52;
  if (v > -_Banner::kDismissVelocity && _drag->value() > -(widget().top + height) / 2) {
    if (widget().onDragging) widget().onDragging(false);
    settle(*_drag, _drag->value(), 0, v);
  } else if (widget().onDismiss) {
    // No onDragging(false) is needed on this path, since the host's dismiss() ends the drag
    // itself.
    widget().onDismiss();
  }
}

tk::WidgetRef _BannerState::build(tk::BuildContext& context) {
  const _Banner& w = widget();
  // A banner is read out as it appears.
  tk::SemanticsProperties alert;
  alert.isAlert = true;
  auto told = tk::make<tk::Semantics>(alert, bannerSurface(context, w.level, w.child));
  told->container = true;
  // _surfaceKey marks the card without the padding and transforms around it, so the height read
  // through it is the card's own.
  auto gestures = tk::make<tk::GestureDetector>(tk::make<tk::KeyedSubtree>(told, _surfaceKey));
  gestures->behavior = tk::HitTestBehavior::opaque;  // taps never pass through a banner
  if (w.onTap) gestures->onTap = w.onTap;
  gestures->onVerticalDragStart = [this](const tk::DragStartDetails&) {
    // A leaving banner does not start a drag, and the update and end handlers then do nothing
    // because _dragging is still false.
    if (widget().visible) dragStart();
  };
  gestures->onVerticalDragUpdate = [this](const tk::DragUpdateDetails& d) { dragUpdate(d.delta.y()); };
  gestures->onVerticalDragEnd = [this](const tk::DragEndDetails& d) { dragEnd(d.primaryVelocity.value_or(d.velocity.pixelsPerSecond.y())); };
  // A cancelled drag has no speed, so the distance alone decides.
  gestures->onVerticalDragCancel = [this] { dragEnd(0); };
  tk::WidgetRef banner = tk::make<tk::IgnorePointer>(!w.visible, gestures);
  const double drop = _drop->value(), drag = _drag->value();
  if (w.isDesktop) {
    // The gap of 8 is part of the slot, so it opens and closes together with the banner.
    tk::WidgetRef moved = tk::Transform::translate(QPointF(0, drag), tk::make<tk::Padding>(tk::EdgeInsets{0, 0, 0, 8}, banner));
    moved = tk::make<LiquidGlassFade>(_fade, moved);
    // The column opens and closes with the banner's slot.
    return tk::make<tk::Align>(w.visible ? tk::Alignment::bottomCenter() : tk::Alignment::topCenter(), moved, std::nullopt,
                               std::max(drop, 0.0));
  }
  auto* box = _surfaceKey->currentContext() ? dynamic_cast<tk::RenderBox*>(_surfaceKey->currentContext()->findRenderObject()) : nullptr;
  // The first build has no laid out box yet and uses 52; the ticks of _drop rebuild and pick up
  // the real height.
  const double height = box && box->hasSize() ? box->size().height() : 52;
  // Slides down from above the window's top edge.
  auto placed = tk::make<tk::Positioned>(tk::Transform::translate(QPointF(0, -(1 - drop) * height), banner));
  placed->left = (w.maxWidth - w.width) / 2;
  // Together with the shift above, at drop 0 the banner's bottom edge lies on the window's top
  // edge, and at drop 1 its top edge lies at w.top. The drag offset is added to both.
  placed->top = w.top * drop + drag;
  placed->width = w.width;
  return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{placed});
}

}  // namespace tavik

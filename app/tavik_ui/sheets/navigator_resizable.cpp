/*
 * Sizes a navigator's box to the content of its current route and blends between sizes while
 * routes change. Content boundaries report each page's laid-out size to a shared _RouteSizes, and
 * route events there select either one settled route or a tween driven by a route's animation. The
 * render box listens to it and takes value() as its preferred size. A route must be installed
 * before its size is reported, since sizes for unknown routes are dropped.
 */
#include "app/tavik_ui/sheets/navigator_resizable.h"

#include "toolkit/scheduler/scheduler.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

bool finite(QSizeF s) { return std::isfinite(s.width()) && std::isfinite(s.height()); }
// Infinity stands for not laid out yet. Constraining it yields the largest size allowed.
const QSizeF kUnmeasured(tk::kInfinity, tk::kInfinity);

tk::AnimationRef<double> animationOf(const tk::Route* route) {
  const auto* t = dynamic_cast<const tk::TransitionRoute*>(route);
  return t ? t->animation() : nullptr;
}

}  // namespace

// ---- _RouteSizes

_RouteSizes::~_RouteSizes() {
  _stopInterpolation();
  unwatchAll();
}

QSizeF _RouteSizes::sizeOf(const tk::Route* route) const {
  for (const auto& [r, s] : _sizes)
    if (r == route) return s;
  return kUnmeasured;
}

// Needs a running tween. Gives nullopt while either end is unmeasured; a tween without a driver
// counts as finished.
std::optional<QSizeF> _RouteSizes::blend() const {
  const QSizeF a = _running->begin(), b = _running->end();
  if (!finite(a) || !finite(b)) return std::nullopt;
  const double t = _running->driver ? _running->driver->value() : 1;
  return QSizeF(a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

// Falls back to the last finite size, so the box holds still while a new page waits for its first
// layout. It also records that size, which is why it is not const.
QSizeF _RouteSizes::value() {
  const std::optional<QSizeF> v = _running ? blend() : std::optional<QSizeF>(sizeOf(_current));
  if (v && finite(*v)) return *(_lastFinite = *v);
  return _lastFinite.value_or(kUnmeasured);
}

// Solves a * (1 - x) + end * x = b for the end. With a = 100, b = 160 and x = 0.75 it gives (160 -
// 25) / 0.75 = 180. x must not be zero.
QSizeF _RouteSizes::_lerpEndSize(QSizeF a, QSizeF b, double x) {
  return QSizeF((b.width() - a.width() * (1 - x)) / x, (b.height() - a.height() * (1 - x)) / x);
}

// The callback returns true once it is finished, which removes the listener. The listener holds
// only weak references, so it keeps neither this object nor the watch alive.
void _RouteSizes::watch(tk::AnimationRef<double> animation, std::function<bool(tk::AnimationStatus)> onStatus) {
  if (!animation) return;
  auto w = std::make_shared<Watch>();
  w->animation = animation;
  std::weak_ptr<_RouteSizes> weak = weak_from_this();
  std::weak_ptr<Watch> weakWatch = w;
  w->id = animation->addStatusListener([weak, weakWatch, onStatus](tk::AnimationStatus s) {
    auto self = weak.lock();
    auto watch = weakWatch.lock();
    if (!self || !watch || !onStatus(s)) return;
    watch->animation->removeStatusListener(watch->id);
    std::erase(self->_watches, watch);
  });
  _watches.push_back(std::move(w));
}

void _RouteSizes::unwatchAll() {
  for (const auto& w : _watches) w->animation->removeStatusListener(w->id);
  _watches.clear();
}

void _RouteSizes::_stopInterpolation() {
  // The listener id is stored in the tween, so it must be used before the tween is released.
  if (_running && _running->driver) _running->driver->removeListener(_running->id);
  _running.reset();
}

void _RouteSizes::_interpolate(std::shared_ptr<Tween> tween) {
  _stopInterpolation();
  std::weak_ptr<_RouteSizes> weak = weak_from_this();
  if (tween->driver)
    tween->id = tween->driver->addListener([weak] {
      if (auto self = weak.lock()) self->notifyListeners();
    });
  _running = std::move(tween);
  notifyListeners();
}

void _RouteSizes::_settle(tk::Route* route) {
  // Reading the value first also records the size now shown, which is held if the new route is not
  // measured yet.
  const QSizeF before = value();
  _stopInterpolation();
  _current = route;
  if (before != value()) notifyListeners();
}

// A repeated install keeps the size already measured.
void _RouteSizes::_didInstall(tk::Route& route) {
  if (std::none_of(_sizes.begin(), _sizes.end(), [&](const auto& e) { return e.first == &route; })) _sizes.emplace_back(&route, kUnmeasured);
}

void _RouteSizes::_didAdd(tk::Route& route) {
  if (route.isCurrent()) _settle(&route);
}

void _RouteSizes::_didPush(tk::TransitionRoute& route) {
  tk::AnimationRef<double> a = route.animation();
  if (!a || a->status() == tk::AnimationStatus::completed) return _settle(&route);
  auto tween = std::make_shared<Tween>();
  // The start is frozen at the size shown now, even in the middle of another blend. The end is
  // looked up on each read, so it follows the new page once it is measured or resized.
  tween->begin = [from = value()] { return from; };
  tween->end = [this, r = &route] { return sizeOf(r); };
  tween->driver = a;
  _interpolate(tween);
  tk::Route* r = &route;
  watch(a, [this, r](tk::AnimationStatus s) {
    if (s == tk::AnimationStatus::completed) {
      // Another route may have been pushed on top meanwhile, and then its blend must not be cut
      // short.
      if (r->isCurrent()) _settle(r);
      return true;
    }
    return s == tk::AnimationStatus::dismissed;
  });
}

void _RouteSizes::_didReplace(tk::Route& route, tk::Route* old) {
  // Replacing a route other than the settled one changes nothing here.
  if (old && old == _current) _settle(&route);
}

void _RouteSizes::_didChangePrevious(tk::Route& route, tk::Route* previous) { _previous[&route] = previous; }

void _RouteSizes::_didChangeNext(tk::Route& route, tk::Route* next) {
  auto it = _next.find(&route);
  // True when a route that had another above it is now on top, as after a pop.
  const bool uncovered = !next && it != _next.end() && it->second && route.isCurrent();
  tk::Route* leaving = nullptr;
  if (uncovered) {
    // The highest former route above that is running in reverse is the one leaving.
    for (tk::Route* r = it->second; r;) {
      tk::AnimationRef<double> a = animationOf(r);
      if (a && a->status() == tk::AnimationStatus::reverse) leaving = r;
      // Follows the recorded links upwards, since several routes may have been removed at once.
      auto up = _next.find(r);
      r = up == _next.end() ? nullptr : up->second;
    }
  }
  // Stored only now because the search above starts from the old link.
  _next[&route] = next;
  if (uncovered) _uncover(route, leaving);
}

void _RouteSizes::_uncover(tk::Route& route, tk::Route* leaving) {
  if (leaving && leaving == _dragRoute) return;  // the drag back's blend goes on
  if (!route.isCurrent()) return;
  tk::AnimationRef<double> a = animationOf(leaving);
  if (!a || a->status() == tk::AnimationStatus::dismissed) return _settle(&route);
  // The leaving animation runs from v down to 0, where the blend equals the uncovered page's size.
  // The far end is chosen so that at v the blend equals the size already shown, which avoids a
  // jump when a pop starts mid-transition.
  const double v = a->value();
  const QSizeF from = value();
  auto tween = std::make_shared<Tween>();
  tween->begin = [this, r = &route] { return sizeOf(r); };
  if (v == 1)
    tween->end = [from] { return from; };
  else
    tween->end = [this, r = &route, from, v] { return _lerpEndSize(sizeOf(r), from, v); };
  tween->driver = a;
  _interpolate(tween);
  tk::Route* r = &route;
  watch(a, [this, r](tk::AnimationStatus s) {
    if (s != tk::AnimationStatus::dismissed) return false;
    if (r->isCurrent()) _settle(r);
    return true;
  });
}

// At 1 the blend shows the size held when the drag began, and towards 0 it nears the previous
// page's size. Without a known previous route nothing starts.
void _RouteSizes::_didStartDragBack(tk::TransitionRoute& route) {
  auto it = _previous.find(&route);
  if (it == _previous.end() || !it->second) return;
  auto tween = std::make_shared<Tween>();
  tween->begin = [this, previous = it->second] { return sizeOf(previous); };
  tween->end = [from = value()] { return from; };
  tween->driver = route.animation();
  _interpolate(tween);
  _dragTween = tween;
  _dragRoute = &route;
}

void _RouteSizes::_didEndDragBack(tk::Route& route) {
  if (_dragRoute != &route) return;
  const std::shared_ptr<Tween> tween = std::exchange(_dragTween, nullptr);
  _dragRoute = nullptr;
  // Another transition has taken over since the drag began, so its blend is left running.
  if (_running != tween) return;
  tk::Route* current = nullptr;
  for (const auto& [r, s] : _sizes)
    if (r->isCurrent()) {
      current = r;
      break;
    }
  // Settles on the uncovered route after a pop or on the dragged one if it stayed. With no current
  // route the last finite size remains.
  _settle(current);
}

// The maps hold raw pointers, so each mention of the route is dropped. A tween still asking for
// its size gets kUnmeasured, as sizeOf compares addresses without following them.
void _RouteSizes::_didDispose(tk::Route& route) {
  std::erase_if(_sizes, [&](const auto& e) { return e.first == &route; });
  _previous.erase(&route);
  _next.erase(&route);
  for (auto& [r, n] : _previous)
    if (n == &route) n = nullptr;
  for (auto& [r, n] : _next)
    if (n == &route) n = nullptr;
  if (_dragRoute == &route) {
    _dragRoute = nullptr;
    _dragTween.reset();
  }
  if (_current == &route) _current = nullptr;
}

void _RouteSizes::_didChangeContentSize(tk::Route& route, QSizeF size) {
  // Compared around the update, so resizing a page that does not affect the shown size triggers no
  // layout.
  const QSizeF before = value();
  auto it = std::find_if(_sizes.begin(), _sizes.end(), [&](const auto& e) { return e.first == &route; });
  if (it == _sizes.end()) return;
  it->second = size;
  if (before != value()) notifyListeners();
}

// ---- NavigatorResizable

namespace {

class _ResizableBox final : public tk::SingleChildRenderObjectWidget {
 public:
  _ResizableBox(std::shared_ptr<_RouteSizes> sizes, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), sizes(std::move(sizes)) {}
  std::shared_ptr<_RouteSizes> sizes;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto r = std::make_unique<_RenderResizableBox>();
    r->setPreferredSize(sizes);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<_RenderResizableBox&>(r).setPreferredSize(sizes);
  }
};

class _NavigatorResizableState final : public tk::State<NavigatorResizable> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override {
    // The scope sits above the navigator so that _routeSizesOf can find it from the navigator's
    // context. The clip cuts off content that extends past the box while it is smaller than the
    // page.
    return tk::make<_RouteSizesScope>(_sizes, tk::ClipRect(tk::make<_ResizableBox>(_sizes, widget().child)));
  }

 private:
  std::shared_ptr<_RouteSizes> _sizes = std::make_shared<_RouteSizes>();
};

}  // namespace

std::unique_ptr<tk::StateBase> NavigatorResizable::createState() const { return std::make_unique<_NavigatorResizableState>(); }

std::shared_ptr<_RouteSizes> _RouteSizesScope::of(tk::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<_RouteSizesScope>();
  return scope ? scope->sizes : nullptr;
}

std::shared_ptr<_RouteSizes> _routeSizesOf(const tk::Route& route) {
  tk::NavigatorState* nav = route.navigator();
  // Null while the route has no navigator or no scope encloses it; callers must check.
  return nav ? _RouteSizesScope::of(nav->context()) : nullptr;
}

// ---- _RenderResizableBox

_RenderResizableBox::~_RenderResizableBox() { unlisten(); }

void _RenderResizableBox::listen() {
  // Listens only while attached, and a nonzero id prevents registering twice.
  if (_sizes && attached() && !_id) _id = _sizes->addListener([this] { changed(); });
}

void _RenderResizableBox::unlisten() {
  if (_sizes && _id) _sizes->removeListener(_id);
  _id = 0;
}

void _RenderResizableBox::setPreferredSize(std::shared_ptr<_RouteSizes> sizes) {
  if (sizes == _sizes) return;
  // The id belongs to the old object, so it is removed there before the swap.
  unlisten();
  _sizes = std::move(sizes);
  listen();
  markNeedsLayout();
}

void _RenderResizableBox::attach(tk::PipelineOwner* owner) {
  // The base must attach first, since listen() does nothing until attached() is true.
  tk::RenderShiftedBox::attach(owner);
  listen();
}

void _RenderResizableBox::detach() {
  unlisten();
  tk::RenderShiftedBox::detach();
}

void _RenderResizableBox::changed() {
  // A change reported while this frame lays out and paints waits for the next frame rather than
  // laying out twice in one.
  if (tk::Scheduler::instance().phase() != tk::SchedulerPhase::persistentCallbacks) return markNeedsLayout();
  // The token tells the delayed callback whether this render object still exists.
  const ViewGuard::Token alive = _guard.token();
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    if (alive && attached()) markNeedsLayout();
  });
  tk::Scheduler::instance().scheduleFrame();
}

QSizeF _RenderResizableBox::computeDryLayout(const tk::BoxConstraints& c) {
  return c.constrain(_sizes ? _sizes->value() : kUnmeasured);
}

void _RenderResizableBox::performLayout() {
  const tk::BoxConstraints& c = boxConstraints();
  // The child gets the full constraints rather than the blended size, so pages are not squeezed
  // during a blend. Laying it out first lets content boundaries below report sizes that the next
  // line already uses.
  if (_child) _child->layoutBox(c, false);
  setSize(computeDryLayout(c));
}

// ---- _ContentBoundary

std::unique_ptr<tk::RenderObject> _ContentBoundary::createRenderObject(tk::BuildContext&) const {
  auto r = std::make_unique<_RenderContentBoundary>();
  r->route = route;
  return r;
}

void _ContentBoundary::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  static_cast<_RenderContentBoundary&>(r).route = route;
}

void _RenderContentBoundary::performLayout() {
  const tk::BoxConstraints& c = boxConstraints();
  if (!_child) return setSize(c.smallest());
  // Loosened constraints let the content take its natural size, while the boundary itself fills
  // each bounded direction.
  _child->layoutBox(c.loosen(), true);
  setSize(c.constrain(QSizeF(c.hasBoundedWidth() ? c.maxWidth : _child->size().width(),
                             c.hasBoundedHeight() ? c.maxHeight : _child->size().height())));
  auto r = route.lock();
  if (!r) return;
  // Reports the child's size rather than its own, which is usually just the maximum allowed.
  if (auto sizes = _routeSizesOf(*r)) sizes->_didChangeContentSize(*r, _child->size());
}

}  // namespace tavik

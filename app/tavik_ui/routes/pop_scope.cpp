/*
 * Answers pop requests on a page, either by asking a handler first or by closing a temporary
 * layer. The guard's state refuses pops while a handler is set, then pops the page itself once the
 * handler's future gives true. The back layer's state puts a local history entry on its route
 * after the frame, and the removal of that entry by a pop ends in onBack. Both meet in the route's
 * local history: while it holds an entry the guard lets the pop through, so layers close before
 * the question is asked.
 */
#include "app/tavik_ui/routes/pop_scope.h"

#include "app/tavik_ui/goo/page_activity.h"
#include "app/tavik_ui/guard/view_guard.h"

#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/scheduler/scheduler.h"

namespace tavik {

namespace {

bool hasLocalHistory(const tk::ModalRoute* route) { return route && route->willHandlePopInternally(); }

class _PopGuardState final : public tk::State<PopGuard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const bool guarded = bool(widget().handler);
    tk::ModalRoute* route = routeOf(context);
    const bool canPop = !guarded || hasLocalHistory(route);
    std::function<void(bool, const tk::RouteResult&)> invoked;
    if (guarded) invoked = [this](bool didPop, const tk::RouteResult&) { popInvoked(didPop); };
    return tk::make<tk::PopScope>(widget().child, canPop, std::move(invoked));
  }

 private:
  void popInvoked(bool didPop) {
    if (didPop || !mounted()) return;
    tk::BuildContext& c = context();
    // A layer opened since the last build: the pop closes it.
    if (hasLocalHistory(routeOf(c))) {
      tk::Navigator::of(c).maybePop();
      return;
    }
    // The token is taken before the handler runs because the answer can come after this state is
    // gone, and the callbacks hold a bare `this`.
    const ViewGuard::Token alive = _guard.token();
    widget().handler(c).then([this, alive](const bool& leave) {
      if (!alive || !leave) return;
      // The answer may come from inside a question route's own pop, before the navigator has
      // let that route go: pop once it has, and only this page.
      tk::Scheduler::instance().scheduleMicrotask([this, alive] {
        if (!alive) return;
        tk::NavigatorState* nav = tk::Navigator::maybeOf(context());
        // A route opened on top while the question was pending would be the one popped, so the
        // answer is dropped unless this page is current.
        if (!nav || nav->currentRoute() != routeOf(context())) return;
        // Copied out before the pop, since popping may end this state and its widget with it.
        PopGuard::AfterPop after = widget().afterPop;
        nav->pop();
        if (after) after();
      });
    });
  }
  ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> PopGuard::createState() const { return std::make_unique<_PopGuardState>(); }
std::unique_ptr<tk::StateBase> BackLayerScope::createState() const { return std::make_unique<_BackLayerScopeState>(); }

void _BackLayerScopeState::didChangeDependencies() {
  tk::ModalRoute* route = routeOf(context());
  // A navigation page that is not shown closes its layer (true without an activity scope).
  const bool active = PageActivityScope::isActiveOf(context());
  // Dependencies also change for unrelated reasons; returning here keeps the entry registered and
  // its place among the route's layers. `_seen` lets the first call through even when the values
  // equal the fields' defaults.
  if (_seen && route == _routeSeen && active == _active) return;
  _seen = true;
  detach();
  _routeSeen = route;
  _route = route ? route->weak_from_this() : std::weak_ptr<tk::Route>();
  _active = active;
  // A further change or dispose() before the frame ends raises the number, so an outdated callback
  // neither registers an entry nor calls onBack.
  const int generation = ++_generation;
  tk::Scheduler::instance().addPostFrameCallback([this, generation](tk::Duration) {
    if (!mounted() || generation != _generation) return;
    auto r = std::dynamic_pointer_cast<tk::ModalRoute>(_route.lock());
    if (_active && r) {
      _entry = std::make_shared<tk::LocalHistoryEntry>();
      _entry->onRemove = [this] { handleRemove(); };
      r->addLocalHistoryEntry(_entry);
    } else if (!_active && widget().onBack) {
      widget().onBack();
    }
  });
  tk::Scheduler::instance().scheduleFrame();
}

void _BackLayerScopeState::detach() {
  tk::LocalHistoryEntryRef entry = std::exchange(_entry, nullptr);
  if (!entry) return;
  auto r = std::dynamic_pointer_cast<tk::ModalRoute>(_route.lock());
  // Removing the entry can run its onRemove; the flag tells handleRemove() that this is our own
  // cleanup and not a back request, so onBack stays quiet.
  _removing = true;
  if (r) r->removeLocalHistoryEntry(entry);
  _removing = false;
}

void _BackLayerScopeState::handleRemove() {
  _entry = nullptr;
  if (!_removing && mounted() && widget().onBack) widget().onBack();
}

void _BackLayerScopeState::dispose() {
  ++_generation;
  detach();
  _route.reset();
  _routeSeen = nullptr;
}

}  // namespace tavik

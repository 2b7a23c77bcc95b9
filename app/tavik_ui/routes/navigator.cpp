/*
 * Builds the app's page routes, finds the routes a context sits in, waits for them to stop moving,
 * and pushes pages. Each buildPage here wraps its page in a PageRouteScope; routeOf reads that
 * marker, routesCarrying repeats the lookup outward through sheet navigators, and isRouteArriving
 * and whenRouteSettled work on the resulting list. pushAny picks a card or a fade route by layout.
 * A desktop push lives in a shared Push object: its DropWatch reports the page's teardown, and
 * when no result came first, the page is opened again after a frame, provided the caller's element
 * is still in the tree.
 */
#include "app/tavik_ui/routes/navigator.h"

#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/inset_hold/keyboard_inset_hold.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/still_under_sheet.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"

namespace tavik {

namespace {

using namespace std::chrono_literals;

class PageRouteScope final : public tk::InheritedWidget {
 public:
  PageRouteScope(tk::ModalRoute* route, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), route(route) {}
  tk::ModalRoute* route;
  // Dependents are notified only when the route pointer differs; a new child under the same route
  // does not count as a change.
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const PageRouteScope&>(old).route != route;
  }
};

// Calls onDrop when its page is torn down.
class DropWatch final : public tk::StatefulWidget {
 public:
  DropWatch(std::function<void()> onDrop, tk::WidgetRef child) : onDrop(std::move(onDrop)), child(std::move(child)) {}
  std::function<void()> onDrop;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class DropWatchState final : public tk::State<DropWatch> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return widget().child; }
  // Runs on every teardown, an ordinary close included, so the callback itself has to tell a drop
  // from a finished route. Push does that with its `ended` flag.
  void dispose() override {
    if (widget().onDrop) widget().onDrop();
  }
};

std::unique_ptr<tk::StateBase> DropWatch::createState() const { return std::make_unique<DropWatchState>(); }

// A route without a transition of its own, for a RootPage.
class RootPageRoute final : public tk::PageRoute {
 public:
  // The base gets a builder that yields an empty widget, because buildPage below returns `child`
  // without calling it.
  RootPageRoute(tk::WidgetRef child, QString name)
      : tk::PageRoute([](tk::BuildContext&) { return tk::WidgetRef(); }, std::move(name)), child(std::move(child)) {
    transitionDuration = tk::Duration(0);
    reverseTransitionDuration = tk::Duration(0);
  }
  tk::WidgetRef child;
  tk::WidgetRef buildPage(tk::BuildContext&, tk::AnimationRef<double>, tk::AnimationRef<double>) override {
    return tk::make<StillUnderSheet>(_coverOf(*this), scopePageRoute(this, child));
  }
};

// Whether `target` still lies in the tree under `root` as the element it was (same widget
// type): the caller's context may have gone since it was recorded. Walks the whole tree, which
// only a dropped page asks for.
// typeid of a named operand: on a call's result clang warns that the call runs.
const std::type_info& typeOf(const tk::Widget& w) { return typeid(w); }

}  // namespace

// `target` is only compared by address and never dereferenced, so it may dangle; `root` is walked
// and must be alive. The type check rejects an address that now belongs to an element of another
// widget type.
bool stillMounted(const tk::Element* root, const tk::Element* target, std::type_index type) {
  if (!root) return false;
  bool found = false;
  std::function<void(tk::Element&)> visit = [&](tk::Element& e) {
    if (found) return;
    if (&e == target) {
      found = e.mounted() && std::type_index(typeOf(e.widget())) == type;
      return;
    }
    e.visitChildren(visit);
  };
  visit(const_cast<tk::Element&>(*root));
  return found;
}

const tk::Element* rootOf(const tk::Element& e) {
  const tk::Element* r = &e;
  while (r->parent()) r = r->parent();
  return r;
}

const tk::GlobalKeyRef& rootNavigatorKey() {
  static const tk::GlobalKeyRef key = tk::makeGlobalKey();
  return key;
}

tk::WidgetRef scopePageRoute(tk::ModalRoute* route, tk::WidgetRef child) {
  return tk::make<PageRouteScope>(route, std::move(child));
}

// ---- routes

FadePageRoute::FadePageRoute(tk::RoutePageBuilder builder, QString name)
    : DeferredPushRouteMixin<DragBackRouteMixin<tk::PageRoute>>(std::move(builder), std::move(name)) {
  transitionDuration = 200ms;
  reverseTransitionDuration = 200ms;
}

tk::WidgetRef FadePageRoute::buildPage(tk::BuildContext& context, tk::AnimationRef<double>, tk::AnimationRef<double>) {
  // A page under another route keeps its layout when a keyboard opens above it.
  return scopePageRoute(this, tk::make<KeyboardInsetHold>(builder(context)));
}

// The detector is outermost in both branches, so the switch between fade and slide happens beneath
// it while the finger is down.
tk::WidgetRef FadePageRoute::buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                              tk::AnimationRef<double>, tk::WidgetRef child) {
  // Rebuilt when a drag back starts and when it finishes.
  if (dragBackActive()) return dragBackDetector(dragBackSlide(context, std::move(animation), std::move(child)));
  return dragBackDetector(tk::make<tk::FadeTransition>(std::move(animation), std::move(child)));
}

CardPageRoute::CardPageRoute(tk::RoutePageBuilder builder, QString name)
    : CardRouteMixin<DeferredPushRouteMixin<DragBackRouteMixin<tk::PageRoute>>>(std::move(builder), std::move(name)) {
  transitionDuration = kDuration;
  reverseTransitionDuration = kDuration;
  // The page below stays as it is while the card covers it.
  delegatedTransition = [](tk::BuildContext&, tk::AnimationRef<double>, tk::WidgetRef child) { return child; };
}

tk::WidgetRef CardPageRoute::buildPage(tk::BuildContext& context, tk::AnimationRef<double>, tk::AnimationRef<double>) {
  return scopePageRoute(this, tk::make<KeyboardInsetHold>(builder(context)));
}

// Both animation arguments go unused: cardMotion() supplies the movement, and this method hands it
// only the child, the corner radius and the page-level fill from the current theme.
tk::WidgetRef CardPageRoute::buildTransitions(tk::BuildContext& context, tk::AnimationRef<double>,
                                              tk::AnimationRef<double>, tk::WidgetRef child) {
  const QColor fill = SurfaceLevelExt::colorOf(SurfaceLevel::page, Theme::of(context)->colorScheme);
  return dragBackDetector(cardMotion().buildTransition(context, std::move(child), displayRadiusOf(context), fill));
}

tk::RouteRef RootPage::createRoute() const { return std::make_shared<RootPageRoute>(child, name); }

// ---- route queries

bool SheetPagesNavigator::holds(const tk::NavigatorState& navigator) {
  // Checked before context() is read. Only the immediate parent element is examined, so
  // SheetPagesNavigator must keep returning the navigator directly from build; a widget between
  // them would make this false and end routesCarrying's walk at the sheet's inner page.
  if (!navigator.mounted()) return false;
  const tk::Element* parent = navigator.context().parent();
  return parent && typeOf(parent->widget()) == typeid(SheetPagesNavigator);
}

// The scope may come from a page further out. Below a navigator nested in a page, the nearest
// marker can still name the outer page's route, whose navigator is not the nearest one; the
// comparison rejects it and the toolkit's lookup answers instead.
tk::ModalRoute* routeOf(tk::BuildContext& context) {
  if (auto* scope = context.dependOnInheritedWidgetOfExactType<PageRouteScope>();
      scope && scope->route && scope->route->navigator() == tk::Navigator::maybeOf(context))
    return scope->route;
  return tk::ModalRoute::of(context);
}

// For a page inside a sheet, the first pass adds the page's route, then looks up from the sheet
// navigator's own context and adds the route carrying the sheet. A route is added before its
// navigator is checked, so a detached one is still listed. No route gives an empty list.
std::vector<tk::ModalRoute*> routesCarrying(tk::BuildContext& context) {
  std::vector<tk::ModalRoute*> out;
  for (tk::ModalRoute* route = routeOf(context); route;) {
    out.push_back(route);
    tk::NavigatorState* nav = route->navigator();
    if (!nav || !nav->mounted() || !SheetPagesNavigator::holds(*nav)) break;
    route = routeOf(nav->context());
  }
  return out;
}

namespace {
bool moving(const tk::ModalRoute& route) {
  // A staging route counts as moving even if its animation does not yet report forward or reverse.
  if (route.navigator() && route.navigator()->stateOf(route) == tk::RouteEntryState::staging) return true;
  auto a = route.animation();
  return a && (a->status() == tk::AnimationStatus::forward || a->status() == tk::AnimationStatus::reverse);
}
}  // namespace

bool isRouteArriving(tk::BuildContext& context) {
  for (tk::ModalRoute* r : routesCarrying(context))
    if (moving(*r)) return true;
  return false;
}

tk::Future<tk::Unit> whenStill(const tk::AnimationRef<double>& animation) {
  tk::Completer<tk::Unit> done;
  // A null animation is treated as resting; whenRouteSettled relies on this for routes that are
  // gone.
  const auto s = animation ? animation->status() : tk::AnimationStatus::dismissed;
  if (s != tk::AnimationStatus::forward && s != tk::AnimationStatus::reverse) {
    tk::Scheduler::instance().scheduleMicrotask([done]() mutable { done.complete(); });
    return done.future();
  }
  // The listener needs its own id, which is known only once addStatusListener returns, hence the
  // shared slot. Zero means not yet registered or already fired, so a second end status arriving
  // before the removal microtask cannot complete `done` twice.
  auto id = std::make_shared<tk::ListenerId>(0);
  *id = animation->addStatusListener([done, animation, id](tk::AnimationStatus st) mutable {
    if (st == tk::AnimationStatus::forward || st == tk::AnimationStatus::reverse || *id == 0) return;
    const tk::ListenerId mine = std::exchange(*id, 0);
    // Removed after this call: the animation is still running its listener list.
    tk::Scheduler::instance().scheduleMicrotask([animation, mine] { animation->removeStatusListener(mine); });
    done.complete();
  });
  return done.future();
}

tk::Future<tk::Unit> whenRouteSettled(tk::BuildContext& context) {
  // Each route held by weak reference: one that leaves meanwhile is not waited for.
  struct Chain : std::enable_shared_from_this<Chain> {
    std::vector<std::weak_ptr<tk::Route>> routes;
    tk::Completer<tk::Unit> done;
    // Waits for the routes one at a time, innermost first. With two routes it runs next(0),
    // next(1), and next(2) completes; with none, next(0) completes immediately.
    void next(size_t i) {
      if (i == routes.size()) return done.complete();
      auto route = std::dynamic_pointer_cast<tk::ModalRoute>(routes[i].lock());
      tk::Future<tk::Unit> step = whenStill(route ? route->animation() : nullptr);
      // The pending step's callback holds the chain, which nothing else owns after
      // whenRouteSettled returns.
      auto self = shared_from_this();
      step.then([self, i](const tk::Unit&) { self->next(i + 1); });
    }
  };
  auto chain = std::make_shared<Chain>();
  // The list is taken up front, so `context` is not used again during the wait.
  for (tk::ModalRoute* r : routesCarrying(context)) chain->routes.push_back(r->weak_from_this());
  chain->next(0);
  return chain->done.future();
}

// ---- BaseNavigator

bool BaseNavigator::isMobileView(tk::BuildContext& context) { return ViewScope::isMobileOf(context, false); }

tk::RouteRef BaseNavigator::routeFor(tk::BuildContext& context, tk::WidgetRef page) {
  auto builder = [page](tk::BuildContext&) { return page; };
  if (isMobileView(context)) return std::make_shared<CardPageRoute>(builder);
  return std::make_shared<FadePageRoute>(builder);
}

tk::Future<tk::RouteResult> BaseNavigator::pushAny(tk::BuildContext& context, tk::WidgetRef page, Pusher pusher) {
  tk::NavigatorState& nav = tk::Navigator::of(context);
  tk::Completer<tk::RouteResult> done;
  if (isMobileView(context)) {
    pusher(nav, routeFor(context, std::move(page)), [done](const tk::RouteResult& r) mutable { done.complete(r); });
    return done.future();
  }
  // One desktop push, shared by its reopenings: the caller's future completes once.
  struct Push : std::enable_shared_from_this<Push> {
    tk::Completer<tk::RouteResult> done;
    tk::WidgetRef page;
    Pusher pusher;
    const tk::Element* root = nullptr;
    tk::BuildContext* caller = nullptr;
    // std::type_index has no default constructor; the real type is set before open() runs.
    std::type_index callerType = typeid(void);

    void open(tk::NavigatorState& nav) {
      // Per opening: whether its route gave a result, or its page was dropped first.
      auto ended = std::make_shared<bool>(false);
      auto self = shared_from_this();
      auto watch = tk::make<DropWatch>([self, ended] { self->dropped(ended); }, page);
      auto route = std::make_shared<FadePageRoute>([watch](tk::BuildContext&) -> tk::WidgetRef { return watch; });
      // On an ordinary close the result arrives first and sets `ended`, so the later teardown does
      // nothing. If the teardown comes first, dropped() sets it and a late result from this route
      // is ignored.
      pusher(nav, route, [self, ended](const tk::RouteResult& r) {
        if (std::exchange(*ended, true)) return;  // dropped before: the reopening answers
        self->done.complete(r);
      });
    }
    void dropped(const std::shared_ptr<bool>& ended) {
      if (std::exchange(*ended, true)) return;
      auto self = shared_from_this();
      // dropped() is called from inside a dispose, so walking the tree and pushing wait until the
      // frame is over.
      tk::Scheduler::instance().addPostFrameCallback([self](tk::Duration) {
        // With the caller gone there is no context to reopen from, so its future ends with an
        // empty result instead of staying pending.
        if (!stillMounted(self->root, self->caller, self->callerType))
          return self->done.complete(tk::RouteResult());
        tk::BuildContext& c = *self->caller;
        // The layout may have become mobile since the push. The card page then carries no
        // DropWatch, so it is not reopened, and its result goes straight to the caller.
        if (isMobileView(c)) {
          self->pusher(tk::Navigator::of(c), routeFor(c, self->page),
                       [self](const tk::RouteResult& r) { self->done.complete(r); });
          return;
        }
        self->open(tk::Navigator::of(c));
      });
      // A post-frame callback needs a frame to follow; without this request an idle app could
      // leave the reopening waiting.
      tk::Scheduler::instance().scheduleFrame();
    }
  };
  auto p = std::make_shared<Push>();
  p->page = std::move(page);
  p->pusher = std::move(pusher);
  // Root, address and widget type are recorded while `context` is certainly alive, since they are
  // what stillMounted later needs to recognise it.
  p->root = rootOf(context);
  p->caller = &context;
  p->callerType = typeOf(context.widget());
  p->open(nav);
  return p->done.future();
}

}  // namespace tavik

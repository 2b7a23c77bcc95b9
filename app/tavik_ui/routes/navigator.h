#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/routes/card_route.h"
#include "app/tavik_ui/routes/deferred_push.h"
#include "app/tavik_ui/routes/drag_back.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <optional>
#include <typeindex>

namespace tavik {

// Whether `target` still lies mounted under `root` as an element of `type`: a context kept
// across a wait may have gone, so it is looked for rather than touched.
bool stillMounted(const tk::Element* root, const tk::Element* target, std::type_index type);
// The outermost element above `e`.
const tk::Element* rootOf(const tk::Element& e);

// The key of the app's root navigator, made on first use and kept for the program's life.
const tk::GlobalKeyRef& rootNavigatorKey();

// A page that arrives by fading in (the desktop layout); 200 ms each way. Dragged toward the
// end side it slides with the finger and closes or springs back on release.
class FadePageRoute : public DeferredPushRouteMixin<DragBackRouteMixin<tk::PageRoute>> {
 public:
  explicit FadePageRoute(tk::RoutePageBuilder builder, QString name = {});
  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
  tk::WidgetRef buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                 tk::AnimationRef<double> secondaryAnimation, tk::WidgetRef child) override;
};

// A page that arrives as a card sliding in from the end side on the push spring (the mobile
// layout), and can be dragged back toward the end side. Its transition lends the route below one
// that leaves that page as it is, so a root page under it follows the card's motion without
// being moved.
class CardPageRoute : public CardRouteMixin<DeferredPushRouteMixin<DragBackRouteMixin<tk::PageRoute>>> {
 public:
  // The settling time of the push spring started at velocity 9.
  static constexpr tk::Duration kDuration = tk::Duration(449'000);
  explicit CardPageRoute(tk::RoutePageBuilder builder, QString name = {});
  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
  tk::WidgetRef buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                 tk::AnimationRef<double> secondaryAnimation, tk::WidgetRef child) override;
};

// A declarative page carrying one view: the only page of a root destination's navigator.
// Its route has no transition of its own.
class RootPage final : public tk::Page {
 public:
  RootPage(tk::KeyRef key, tk::WidgetRef child, QString name = {})
      : tk::Page(std::move(key), std::move(name)), child(std::move(child)) {}
  tk::WidgetRef child;
  tk::RouteRef createRoute() const override;
};

// Marks `child` as the page of `route`, for routeOf below it.
tk::WidgetRef scopePageRoute(tk::ModalRoute* route, tk::WidgetRef child);

// The navigator of the pages inside a sheet: routesCarrying walks out through it to the
// route that carries the sheet.
class SheetPagesNavigator final : public tk::StatelessWidget {
 public:
  explicit SheetPagesNavigator(tk::WidgetRef navigator, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), navigator(std::move(navigator)) {}
  tk::WidgetRef navigator;  // a tk::Navigator
  tk::WidgetRef build(tk::BuildContext&) const override { return navigator; }
  // Whether `navigator` is the navigator of a sheet's pages.
  static bool holds(const tk::NavigatorState& navigator);
};

// The route that carries `context` (subscribes): the marked page route when it belongs to the
// nearest navigator, else the toolkit's modal route; null when there is neither.
tk::ModalRoute* routeOf(tk::BuildContext& context);
// The context's own route, then, while the route's navigator holds a sheet's pages, the route
// that carries that navigator, and so on outward. Innermost first.
std::vector<tk::ModalRoute*> routesCarrying(tk::BuildContext& context);
// Whether a route that carries `context` is still moving (forward or in reverse).
bool isRouteArriving(tk::BuildContext& context);
// Completes once every route that carries `context` has stopped moving: in a later task when
// they rest already, at once when no route carries it.
tk::Future<tk::Unit> whenRouteSettled(tk::BuildContext& context);
// Completes when `animation` next rests at an end (at once, in a microtask, when it rests now).
tk::Future<tk::Unit> whenStill(const tk::AnimationRef<double>& animation);

// A view state told once, through didSettleRoute(), that the routes carrying it have settled.
// The wait starts at the state's first dependencies change.
template <class Base>
class RouteSettledMixin : public Base {
 public:
  virtual void didSettleRoute() = 0;
  bool routeSettled() const { return _settled; }
  void didChangeDependencies() override {
    Base::didChangeDependencies();
    if (_started) return;
    _started = true;
    const ViewGuard::Token alive = _guard.token();
    whenRouteSettled(this->context()).then([this, alive](const tk::Unit&) {
      if (!alive) return;
      _settled = true;
      didSettleRoute();
    });
  }

 private:
  bool _started = false, _settled = false;
  ViewGuard _guard{this};
};

// The one entry through which the app opens a screen.
class BaseNavigator {
 public:
  // Pushes `page` on the navigator nearest to `context`: a card page in the mobile layout
  // (its result as the navigator gives it), else a fade page that is opened again, from the
  // same context, should its navigator discard it before it gave a result.
  template <class T>
  static tk::Future<std::optional<T>> push(tk::BuildContext& context, tk::WidgetRef page) {
    tk::Completer<std::optional<T>> done;
    pushAny(context, std::move(page), [](tk::NavigatorState& nav, tk::RouteRef route, AnyDone d) {
      nav.push<T>(std::move(route)).then([d](const std::optional<T>& v) { d(v ? tk::RouteResult(*v) : tk::RouteResult()); });
    }).then([done](const tk::RouteResult& r) mutable { done.complete(tk::routeResultAs<T>(r)); });
    return done.future();
  }
  // The route `push` would use for `page` in the layout of `context`, without the reopening.
  static tk::RouteRef routeFor(tk::BuildContext& context, tk::WidgetRef page);
  // Whether `context` lies in the mobile (narrow) layout: the view scope's flag, read without a
  // dependency.
  static bool isMobileView(tk::BuildContext& context);

 private:
  using AnyDone = std::function<void(const tk::RouteResult&)>;
  using Pusher = std::function<void(tk::NavigatorState&, tk::RouteRef, AnyDone)>;
  static tk::Future<tk::RouteResult> pushAny(tk::BuildContext& context, tk::WidgetRef page, Pusher pusher);
};

}  // namespace tavik

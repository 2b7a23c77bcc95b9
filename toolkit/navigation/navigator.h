#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/foundation/future.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/painting/geometry.h"

#include <QColor>
#include <any>
#include <optional>
#include <type_traits>
#include <map>
#include <typeindex>

namespace tk {

class NavigatorState;
class Route;
using RouteRef = std::shared_ptr<Route>;
// What a route completes with, whatever its type; empty when it ends without a result. Typed
// pushes (push<T>) read it back as std::optional<T>.
using RouteResult = std::any;

// `r` read as a T: none when empty or of another type. As a RouteResult it is taken as it
// stands, so a push of RouteResult takes a result of any type.
template <class T>
std::optional<T> routeResultAs(const RouteResult& r) {
  if constexpr (std::is_same_v<T, RouteResult>) {
    return r.has_value() ? std::optional<T>(r) : std::nullopt;
  } else {
    const T* v = std::any_cast<T>(&r);
    return v ? std::optional<T>(*v) : std::nullopt;
  }
}

enum class RoutePopDisposition { pop, doNotPop, bubble };

// The moments of a route's life the navigator calls, in the order they can happen.
enum class RouteMoment { install, didPush, didAdd, didReplace, didChangePrevious, didChangeNext, didPop, didPopNext,
                         didComplete, dispose };
// Where a hook runs relative to the route's own handling of a moment.
enum class HookPoint { beforeBase, afterBase };

// A screen (or dialog, or popup) managed by a navigator through the overlay entries it makes.
class Route : public std::enable_shared_from_this<Route> {
 public:
  explicit Route(QString name = {}) : name(std::move(name)) {}
  virtual ~Route();
  const QString name;

  NavigatorState* navigator() const { return _navigator; }
  const std::vector<OverlayEntryRef>& overlayEntries() const { return _entries; }
  bool isCurrent() const;
  bool isFirst() const;
  bool isActive() const;
  // Completes with the pop result (empty when removed or popped without one).
  Future<RouteResult> popped() const { return _popped.future(); }
  // The result type a typed push expects; a pop with another type is refused.
  std::optional<std::type_index> resultType() const { return _resultType; }
  virtual bool isAnimating() const { return false; }
  virtual bool willHandlePopInternally() const { return false; }
  virtual RoutePopDisposition popDisposition() const {
    return isFirst() ? RoutePopDisposition::bubble : RoutePopDisposition::pop;
  }
  // The decision of a pop request, which may come later (a guard that asks the user first).
  virtual Future<RoutePopDisposition> willPop();
  // Told when a pop was attempted, with whether it happened.
  virtual void onPopInvoked(bool didPop, const RouteResult& result) { (void)didPop, (void)result; }

  // Hooks run in the order added, each at its point around the route's own handling.
  void addHook(RouteMoment moment, HookPoint point, std::function<void(Route&)> hook);

  // ---- lifecycle, overridden by route kinds; the navigator calls them through run().
  virtual std::vector<OverlayEntryRef> createOverlayEntries() { return {}; }
  virtual void install();
  // Returns when the push transition is over.
  virtual TickerFuture didPush() { return TickerFuture::complete(); }
  // Added without a transition (initial routes, pages on first build).
  virtual void didAdd() {}
  virtual void didReplace(Route* oldRoute) { (void)oldRoute; }
  // A pop request: false when the route handled it itself and stays.
  virtual bool didPop(const RouteResult& result);
  virtual void didComplete(const RouteResult& result) { _popped.complete(result); }
  virtual void didPopNext(Route* nextRoute) { (void)nextRoute; }
  virtual void didChangeNext(Route* nextRoute) { (void)nextRoute; }
  virtual void didChangePrevious(Route* previousRoute) { (void)previousRoute; }
  virtual void dispose();

 protected:
  friend class NavigatorState;
  // Runs `moment`: before-base hooks, then `base`, then after-base hooks.
  void run(RouteMoment moment, const std::function<void()>& base);
  NavigatorState* _navigator = nullptr;
  std::vector<OverlayEntryRef> _entries;
  Completer<RouteResult> _popped;
  std::optional<std::type_index> _resultType;

 private:
  struct Hook {
    RouteMoment moment;
    HookPoint point;
    std::function<void(Route&)> fn;
  };
  std::vector<Hook> _hooks;
};

// A route with an entrance and exit animation. Its secondary animation follows the route
// above it, so it can move aside while another route covers it.
class TransitionRoute : public Route {
 public:
  using Route::Route;
  Duration transitionDuration = 300ms;
  std::optional<Duration> reverseTransitionDuration;
  virtual bool opaque() const = 0;
  AnimationRef<double> animation() const { return _controller; }
  AnimationRef<double> secondaryAnimation() const { return _secondary; }
  AnimationController* controller() const { return _controller.get(); }
  bool isAnimating() const override;

  void install() override;
  TickerFuture didPush() override;
  void didAdd() override;
  void didReplace(Route* oldRoute) override;
  bool didPop(const RouteResult& result) override;
  void didPopNext(Route* nextRoute) override;
  void didChangeNext(Route* nextRoute) override;
  void dispose() override;

 protected:
  virtual void onAnimationStatus(AnimationStatus s);
  // Makes the route's transition controller when it is installed: on the navigator's tickers,
  // with the route's durations. Route kinds that tick through a provider of their own override it.
  virtual AnimationControllerRef createAnimationController();
  void followNext(Route* next);
  AnimationControllerRef _controller;
  std::shared_ptr<ProxyAnimation> _secondary = std::make_shared<ProxyAnimation>(kAlwaysDismissed());
  ListenerId _statusListener = 0;
};

// Taken off the route before the route itself pops (a search field, an open panel).
struct LocalHistoryEntry {
  std::function<void()> onRemove;
};
using LocalHistoryEntryRef = std::shared_ptr<LocalHistoryEntry>;

class PopScopeState;
using TransitionBuilder = std::function<WidgetRef(BuildContext&, AnimationRef<double> animation, WidgetRef child)>;

// A route that blocks what is below it with a barrier and builds its page in a scope that
// pop scopes and ModalRoute::of find.
class ModalRoute : public TransitionRoute {
 public:
  using TransitionRoute::TransitionRoute;
  std::optional<QColor> barrierColor;
  bool barrierDismissible = false;
  QString barrierLabel;
  // What a tap on a dismissible barrier does, told to accessibility beside its label.
  QString barrierTapHint;
  // The part of the route's area that the barrier's accessibility node leaves out (a panel
  // lying over the barrier); none leaves the whole area.
  std::shared_ptr<ValueListenable<EdgeInsets>> barrierSemanticsClip;
  bool maintainState = true;
  // Whether the route takes keyboard focus when it arrives; false leaves it where it is (a
  // menu over a text field that keeps typing).
  bool requestFocus = true;
  // A route over a barrier that takes the keyboard (a sheet, a dialog, a menu): Tab and the
  // arrows stay inside it, and while it is the top-most, accessibility reaches nothing else.
  bool holdsKeyboard() const { return !opaque() && requestFocus; }
  // Lent to the route below while this one covers it: wraps the lower route's page, driven
  // by the lower route's secondary animation.
  TransitionBuilder delegatedTransition;

  virtual WidgetRef buildPage(BuildContext& context, AnimationRef<double> animation,
                              AnimationRef<double> secondaryAnimation) = 0;
  virtual WidgetRef buildTransitions(BuildContext& context, AnimationRef<double> animation,
                                     AnimationRef<double> secondaryAnimation, WidgetRef child);
  static ModalRoute* of(BuildContext& context);
  // The route's own focus scope around its page: focus moves into it when the route arrives
  // and comes back to it (to what had focus in it) when the route above leaves.
  FocusScopeNode& focusScopeNode() const { return *_focusScope; }

  void addLocalHistoryEntry(LocalHistoryEntryRef e);
  void removeLocalHistoryEntry(const LocalHistoryEntryRef& e);
  bool willHandlePopInternally() const override { return !_localHistory.empty(); }
  RoutePopDisposition popDisposition() const override;
  // Local history first; then the pop scopes that answer later, one after another, stopping at
  // the first refusal.
  Future<RoutePopDisposition> willPop() override;
  void onPopInvoked(bool didPop, const RouteResult& result) override;
  bool didPop(const RouteResult& result) override;
  TickerFuture didPush() override;
  void didAdd() override;
  void didReplace(Route* oldRoute) override;
  void didChangeNext(Route* nextRoute) override;
  void didPopNext(Route* nextRoute) override;
  // Pop scopes still built when the route goes forget it, so their teardown touches nothing.
  void dispose() override;
  void registerPopScope(PopScopeState* s) { _popScopes.push_back(s); }
  void unregisterPopScope(PopScopeState* s) { std::erase(_popScopes, s); }
  // Rebuilds the page (after a change that affects its scope).
  void changedInternalState();
  // Whether the route below sees this route's delegated transition.
  ModalRoute* nextModal() const { return _next; }

  std::vector<OverlayEntryRef> createOverlayEntries() override;

 private:
  WidgetRef buildBarrier(BuildContext& context);
  WidgetRef buildContent(BuildContext& context);
  // Focuses the route's scope after the frame that builds it, if the route is still on top.
  void focusWhenBuilt();
  // Shared with the content entry's builder, so the node outlives the widgets that hold it.
  std::shared_ptr<FocusScopeNode> _focusScope = std::make_shared<FocusScopeNode>(QStringLiteral("route scope"));
  std::vector<LocalHistoryEntryRef> _localHistory;
  std::vector<PopScopeState*> _popScopes;
  ModalRoute* _next = nullptr;
};

using RoutePageBuilder = std::function<WidgetRef(BuildContext&)>;

// A full-screen, opaque route.
class PageRoute : public ModalRoute {
 public:
  PageRoute(RoutePageBuilder builder, QString name = {}) : ModalRoute(std::move(name)), builder(std::move(builder)) {}
  RoutePageBuilder builder;
  bool opaque() const override { return true; }
  WidgetRef buildPage(BuildContext& context, AnimationRef<double>, AnimationRef<double>) override {
    return builder(context);
  }
};

// A dialog-like route over a dimmed, by default dismissible barrier; what is below shows.
class ModalDialogRoute : public ModalRoute {
 public:
  ModalDialogRoute(RoutePageBuilder builder, QString name = {}) : ModalRoute(std::move(name)), builder(std::move(builder)) {
    barrierColor = QColor(0, 0, 0, 138);
    barrierDismissible = true;
    barrierLabel = QStringLiteral("Dismiss");
  }
  RoutePageBuilder builder;
  bool opaque() const override { return false; }
  WidgetRef buildPage(BuildContext& context, AnimationRef<double>, AnimationRef<double>) override {
    return builder(context);
  }
};

// A popup (menu, tooltip-like panel): transparent dismissible barrier, does not keep the
// route below from showing.
class PopupRoute : public ModalDialogRoute {
 public:
  PopupRoute(RoutePageBuilder builder, QString name = {}) : ModalDialogRoute(std::move(builder), std::move(name)) {
    barrierColor.reset();
    transitionDuration = 150ms;
  }
};

using WillPopCallback = std::function<Future<bool>()>;

// Blocks pops of its route while canPop is false; onPopInvoked hears every attempt. With
// onWillPop, a pop request waits for its answer (true lets the route go), so a page can ask the
// user first.
class PopScope final : public StatefulWidget {
 public:
  PopScope(WidgetRef child, bool canPop, std::function<void(bool didPop, const RouteResult& result)> onPopInvoked = {},
           WillPopCallback onWillPop = {}, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), child(std::move(child)), canPop(canPop), onPopInvoked(std::move(onPopInvoked)),
        onWillPop(std::move(onWillPop)) {}
  WidgetRef child;
  bool canPop;
  std::function<void(bool, const RouteResult&)> onPopInvoked;
  WillPopCallback onWillPop;
  std::unique_ptr<StateBase> createState() const override;
};

class PopScopeState final : public State<PopScope> {
 public:
  bool canPop() const { return widget().canPop; }
  const WillPopCallback& onWillPop() const { return widget().onWillPop; }
  void invoked(bool didPop, const RouteResult& r) {
    if (widget().onPopInvoked) widget().onPopInvoked(didPop, r);
  }
  void didChangeDependencies() override;
  void dispose() override;
  WidgetRef build(BuildContext&) override { return widget().child; }
  // Its route was disposed before this scope.
  void forgetRoute() { _route = nullptr; }

 private:
  ModalRoute* _route = nullptr;
};

// A declarative page: the navigator makes its route once and keeps it while the page's key
// stays in the list.
class Page {
 public:
  explicit Page(KeyRef key, QString name = {}) : key(std::move(key)), name(std::move(name)) {}
  virtual ~Page() = default;
  KeyRef key;
  QString name;
  virtual RouteRef createRoute() const = 0;
};
using PageRef = std::shared_ptr<const Page>;

class BuilderPage final : public Page {
 public:
  BuilderPage(KeyRef key, RoutePageBuilder builder, QString name = {}) : Page(std::move(key), std::move(name)), builder(std::move(builder)) {}
  RoutePageBuilder builder;
  RouteRef createRoute() const override { return std::make_shared<PageRoute>(builder, name); }
};

enum class RouteEntryState { staging, present, popping, removing, disposed };

// A stack of routes shown through an overlay. Pages (declarative) come first; routes pushed
// imperatively sit above the page they were pushed on.
class Navigator final : public StatefulWidget {
 public:
  Navigator(std::vector<PageRef> pages, std::function<void(const Page&)> onDidRemovePage = {},
            std::vector<RouteRef> initialRoutes = {}, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), pages(std::move(pages)), onDidRemovePage(std::move(onDidRemovePage)),
        initialRoutes(std::move(initialRoutes)) {}
  std::vector<PageRef> pages;
  // Called when a page's route was popped so the owner drops the page from its list.
  std::function<void(const Page&)> onDidRemovePage;
  std::vector<RouteRef> initialRoutes;
  // Edge behaviours of every route's focus scope, for Tab and for the arrow keys. A nested
  // navigator takes parentScope so traversal leaves it for the scope around it.
  TraversalEdgeBehavior routeTraversalEdgeBehavior = TraversalEdgeBehavior::closedLoop;
  TraversalEdgeBehavior routeDirectionalTraversalEdgeBehavior = TraversalEdgeBehavior::stop;
  std::unique_ptr<StateBase> createState() const override;

  // The nearest navigator (the outermost with rootNavigator).
  static NavigatorState* maybeOf(BuildContext& context, bool rootNavigator = false);
  static NavigatorState& of(BuildContext& context, bool rootNavigator = false);
};

class NavigatorState final : public State<Navigator> {
 public:
  Future<RouteResult> push(RouteRef route);
  // Completes with the value the route is popped with, or none when it leaves without one
  // (removed, replaced, popped empty). Popping it with a value of another type throws.
  template <class T>
  Future<std::optional<T>> push(RouteRef route) {
    if constexpr (!std::is_same_v<T, RouteResult>) route->_resultType = std::type_index(typeid(T));
    return typed<T>(push(std::move(route)));
  }
  // Pushes `route` and, once it has arrived, removes the current route with `result`.
  Future<RouteResult> pushReplacement(RouteRef route, const RouteResult& result = {});
  template <class T>
  Future<std::optional<T>> pushReplacement(RouteRef route, const RouteResult& result = {}) {
    if constexpr (!std::is_same_v<T, RouteResult>) route->_resultType = std::type_index(typeid(T));
    return typed<T>(pushReplacement(std::move(route), result));
  }
  // Replaces `oldRoute` by `newRoute` in place, without transitions.
  void replace(Route& oldRoute, RouteRef newRoute);
  void pop(const RouteResult& result = {});
  // Pops unless the top route (its pop scopes, its local history) refuses; resolves to
  // whether anything was popped or handled. A guard may answer later; a request made while
  // one is still waiting shares its answer instead of asking again.
  Future<bool> maybePop(const RouteResult& result = {});
  bool isPopPending() const { return _pendingPop.has_value(); }
  bool canPop() const;
  void removeRoute(Route& route);
  void popUntil(const std::function<bool(Route&)>& predicate);

  // A user gesture (a back swipe) drives a route; screens hold off work meanwhile.
  void didStartUserGesture();
  void didStopUserGesture();
  ValueNotifier<bool>& userGestureInProgressNotifier() { return _userGesture; }
  bool userGestureInProgress() const { return _userGesture.value(); }
  bool isRouteMoving() const;

  Route* currentRoute() const;
  RouteEntryState stateOf(const Route& route) const;
  std::vector<Route*> routes() const;  // present routes, bottom first
  OverlayState* overlay() const;

  // Called by a route whose exit transition has finished.
  void finalizeRoute(Route& route);

  void initState() override;
  void didUpdateWidget(const Widget& oldWidget) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

 private:
  friend class Route;
  template <class T>
  static Future<std::optional<T>> typed(Future<RouteResult> f) {
    Completer<std::optional<T>> c;
    f.then([c](const RouteResult& r) mutable { c.complete(routeResultAs<T>(r)); });
    return c.future();
  }
  // Refuses a result that the route's typed push cannot read.
  static void checkResult(const Route& route, const RouteResult& result);
  void actOnPop(Route& top, RoutePopDisposition d, const RouteResult& result, Completer<bool> done);
  struct Entry {
    RouteRef route;
    RouteEntryState state = RouteEntryState::staging;
    PageRef page;
  };
  Entry* entryOf(const Route& r);
  const Entry* entryOf(const Route& r) const;
  Route* previousPresent(const Route& r) const;
  Route* nextPresent(const Route& r) const;
  const OverlayEntry* topOverlayEntryBelow(const Route& r) const;
  void installAndInsert(Entry& e, const Route* below);
  void applyFocusEdgeBehaviors(Route& r) const;
  void addInitial(RouteRef route, PageRef page);
  void remove(Entry& e);
  void syncPages(const std::vector<PageRef>& pages);

  std::vector<Entry> _history;
  GlobalKeyRef _overlayKey = makeGlobalKey();
  std::vector<OverlayEntryRef> _pendingOverlay;
  ValueNotifier<bool> _userGesture{false};
  bool _built = false;
  std::optional<Future<bool>> _pendingPop;
  // Cleared when the state goes, so answers that arrive later touch nothing.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace tk

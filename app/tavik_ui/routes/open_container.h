#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/routes/card_route.h"
#include "app/tavik_ui/routes/deferred_push.h"
#include "app/tavik_ui/routes/drag_back.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/render_object_widget.h"

#include <functional>
#include <memory>
#include <optional>

// A closed element (a row, a card) that opens a full page out of itself. With the container
// transition the element's rectangle grows into the page while the element fades out and the
// page fades in; the open page can be dragged back, and a drag that closes it shrinks the page
// back into the element keeping the finger's momentum.
namespace tavik {

// `push` grows the page out of the element through the container route; `container` opens an
// ordinary card page. The open action only tells the first value from the rest.
enum class OpenContainerTransition { container, push };

// Opens the page; completes once the page has closed.
using OpenContainerAction = std::function<tk::Future<tk::Unit>()>;
// Closes the page with a result (an empty result for none).
using CloseContainerAction = std::function<void(const tk::RouteResult&)>;
using ClosedContainerBuilder = std::function<tk::WidgetRef(tk::BuildContext&, const OpenContainerAction&)>;
using OpenContainerPageBuilder = std::function<tk::WidgetRef(tk::BuildContext&, const CloseContainerAction&)>;

// The kit themes between an element and its navigator, applied again around the element where
// it is shown inside the route.
struct ClosedThemes {
  ThemeDataRef theme;
  SurfaceLevel level = SurfaceLevel::page;
  static ClosedThemes capture(tk::BuildContext& context);
  tk::WidgetRef wrap(tk::WidgetRef child) const;
  bool operator==(const ClosedThemes&) const = default;
};

// Holds the closed element on the source page: a box of `placeholderSize` while the element is
// inside the route, else the element, hidden (state kept, no space, no paint, no input, tickers
// muted) while not `isVisible`.
class _Hideable final : public tk::StatefulWidget {
 public:
  _Hideable(tk::WidgetRef child, tk::KeyRef key) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _HideableState final : public tk::State<_Hideable> {
 public:
  std::optional<QSizeF> placeholderSize() const { return _placeholder; }
  bool isVisible() const { return _visible; }
  void setPlaceholderSize(std::optional<QSizeF> s);
  void setVisible(bool v);
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  std::optional<QSizeF> _placeholder;
  bool _visible = true;
};

// Drives the route's controller backward once a drag back has popped the container route: the
// progress falls on the morph spring while the page's scale and centre chase the closed
// element on bouncy springs of their own, integrated lazily in steps of at most 1/480 s.
class _DragDismiss final : public tk::Simulation {
 public:
  struct Target {
    double scale;
    QPointF center;
  };
  using ChaseTarget = std::function<Target(double progress)>;
  _DragDismiss(std::shared_ptr<tk::SpringSimulation> morph, ChaseTarget chaseTarget, double scale,
               double scaleVelocity, QPointF center, QPointF centerVelocity);
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;
  // The chase as integrated so far.
  double scale() const { return _scale; }
  QPointF center() const { return _center; }
  double scaleVelocity() const { return _scaleVelocity; }
  QPointF centerVelocity() const { return _centerVelocity; }

 private:
  void advance(double t) const;
  std::shared_ptr<tk::SpringSimulation> _morph;
  ChaseTarget _chaseTarget;
  mutable double _scale, _scaleVelocity;
  mutable QPointF _center, _centerVelocity;
  mutable double _time = 0;
};

class _OpenContainerRoute;

// The container route's motion: its own settling springs and bar items.
class _ContainerRouteMotion final : public CardRouteMotion {
 public:
  _ContainerRouteMotion(_OpenContainerRoute& route);
  tk::TickerFuture settleTo(double target, std::optional<double> velocity = std::nullopt) override;
  BarItems computeBarItems() const override;

 private:
  _OpenContainerRoute& _container;
};

// The route that grows the page out of the closed element. Its page is a _ContainerTransition
// holding the element (moved in from the source page, state and all) and the open page.
class _OpenContainerRoute final : public CardRouteMixin<DeferredPushRouteMixin<DragBackRouteMixin<tk::ModalRoute>>> {
 public:
  using Base = CardRouteMixin<DeferredPushRouteMixin<DragBackRouteMixin<tk::ModalRoute>>>;
  _OpenContainerRoute(ClosedContainerBuilder closedBuilder, tk::GlobalKeyRef closedKey, tk::BorderRadius closedRadius,
                      tk::GlobalKeyRef hideableKey, OpenContainerPageBuilder openBuilder);

  // 340 ms without bounce: settling toward open.
  static const tk::SpringDescription& openSpring();
  // 340 ms, bounce 0.08: settling toward closed.
  static const tk::SpringDescription& closeSpring();
  // The speed of an opening settle per unit of distance left: 0.016 of the open spring's
  // stiffness.
  static double openSpeed();
  static const tk::SpringDescription& firstFollowSpring();  // 200 ms
  static const tk::SpringDescription& returnSpring();       // 250 ms
  static const tk::SpringDescription& morphSpring();        // 400 ms
  static const tk::SpringDescription& chasePlaceSpring();   // 450 ms, bounce 0.18
  static const tk::SpringDescription& chaseScaleSpring();   // 420 ms, bounce 0.2

  // ---- fields read by the transition
  const tk::BorderRadius closedRadius;
  tk::ModalRoute* sourceRoute() const;
  bool sourceRecedes() const { return _sourceRecedes; }
  const std::shared_ptr<tk::ValueNotifier<QPointF>>& dragOffset() const { return _dragOffset; }
  const _DragDismiss* dismissal() const { return _dismissal.get(); }
  const std::shared_ptr<tk::ValueNotifier<std::optional<QRectF>>>& closedRect() const { return _closedRect; }
  const ObservableBool& hasClosed() const { return _hasClosed; }
  // Whether the open page may be drawn from a snapshot: exactly while the route moves.
  const tk::SnapshotControllerRef& openSnapshot() const { return _openSnapshot; }
  // The closed element inside the route may always be drawn from a snapshot.
  const tk::SnapshotControllerRef& closedSnapshot() const { return _closedSnapshot; }

  bool settled() const;
  double sourceCovered() const;
  // Where the closed element is drawn now: on the receding source page when it recedes.
  std::optional<QRectF> closedRectIn(QSizeF size) const;
  // The closed rectangle (the whole page without one) on a source page receded by x.
  QRectF closedRectAt(QSizeF size, double x) const;
  double openOpacity() const;
  double closedOpacity() const;
  // ---- drag values
  double dragProgress() const;
  struct Placement {
    double scale;
    QPointF center;
  };
  Placement draggedTransform(QSizeF size, tk::TextDirection direction) const;
  bool followsDrag() const { return dragBackHeld() && !_dismissal; }

  // The close action given to the page.
  void closeContainer(const tk::RouteResult& returnValue = {});

  // ---- route
  bool opaque() const override { return false; }
  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
  tk::WidgetRef buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                 tk::AnimationRef<double> secondaryAnimation, tk::WidgetRef child) override;
  void install() override;
  tk::TickerFuture didPush() override;
  bool didPop(const tk::RouteResult& result) override;
  void dispose() override;
  // Runs before the navigator's handling, which removes (and frees) the route once dismissed:
  // the element goes back to its page while the route's page still holds it.
  void onAnimationStatus(tk::AnimationStatus s) override;
  bool recede() const override { return true; }
  std::optional<double> barItemsUncovering() const override;

  // ---- drag back
  bool dragBackLocksAxis() const override { return true; }
  double dragBackSlopOf(tk::PointerDeviceKind, const std::optional<tk::DeviceGestureSettings>&) const override {
    return 10;
  }
  QPointF dragBackTargetOf(QPointF offset) const override;
  tk::SpringDescription dragBackFollowSpring(bool firstMove) const override;
  void didStartDragBack() override;
  void didFollowDragBack(QPointF position) override;
  bool dragBackPops(QPointF offset, QPointF velocity) const override;
  std::optional<tk::Future<tk::Unit>> settleDragBack(bool pops, QPointF velocity) override;
  void didEndDragBack() override;

 private:
  friend class _ContainerRouteMotion;
  double along(QPointF o) const { return dragBackAxis() == tk::Axis::horizontal ? o.x() : o.y(); }
  double extent() const;
  void takeMeasurements(tk::BuildContext* context, bool delayForSourceRoute);
  void measure();
  void handleOpenStatus(tk::AnimationStatus status);
  void returnClosedChild();
  void updateOpenSnapshot();
  void dismissFromDrag();
  tk::WidgetRef closedChild();
  tk::WidgetRef openPage();

  ClosedContainerBuilder _closedBuilder;
  OpenContainerPageBuilder _openBuilder;
  tk::GlobalKeyRef _hideableKey, _closedKey;
  std::weak_ptr<tk::Route> _source;
  tk::ModalRoute* _sourceRaw = nullptr;
  bool _sourceRecedes = false;
  std::shared_ptr<tk::ValueNotifier<QPointF>> _dragOffset = std::make_shared<tk::ValueNotifier<QPointF>>(QPointF());
  std::shared_ptr<_DragDismiss> _dismissal;
  std::shared_ptr<tk::ValueNotifier<std::optional<QRectF>>> _closedRect =
      std::make_shared<tk::ValueNotifier<std::optional<QRectF>>>(std::nullopt);
  ObservableBool _hasClosed = std::make_shared<tk::ValueNotifier<bool>>(false);
  std::shared_ptr<tk::ValueNotifier<std::optional<ClosedThemes>>> _closedThemes =
      std::make_shared<tk::ValueNotifier<std::optional<ClosedThemes>>>(std::nullopt);
  // Bumped whenever closedRect, hasClosed or the themes change; shared with the page, which may
  // outlive the route by a frame.
  std::shared_ptr<tk::ValueNotifier<int>> _closedChanges = std::make_shared<tk::ValueNotifier<int>>(0);
  tk::SnapshotControllerRef _openSnapshot = std::make_shared<tk::SnapshotController>(false);
  tk::SnapshotControllerRef _closedSnapshot = std::make_shared<tk::SnapshotController>(true);
  tk::WidgetRef _closedChild, _openPage;
  tk::ListenerId _snapshotOffsetId = 0;
  bool _pushed = false;
  ViewGuard _guard;
};

// The page of the container route: a frame travelling between the closed element's rectangle
// and the full page, the element and the open page cross-fading inside it over a fill, with a
// soft shadow below it in light schemes. Settled open, it fills itself and shows the page.
class _ContainerTransition final : public tk::MultiChildRenderObjectWidget {
 public:
  // `closed` may be null (no element inside the route).
  _ContainerTransition(_OpenContainerRoute* route, QColor color, QColor settledColor, tk::WidgetRef closed,
                       tk::WidgetRef open);
  _OpenContainerRoute* route;
  QColor color, settledColor;
  bool hasClosed;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// One drawn state of the frame.
struct _ZoomFrame {
  QRectF rect;
  tk::BorderRadius radius;
  double shadowBlur = 0, shadowDrop = 0;
  // Each value plus (to − from)·t.
  _ZoomFrame movedBy(const _ZoomFrame& from, const _ZoomFrame& to, double t) const;
  bool operator==(const _ZoomFrame&) const = default;
};

class _RenderContainerTransition final : public tk::RenderBoxContainer {
 public:
  ~_RenderContainerTransition() override;
  QString debugName() const override { return QStringLiteral("_RenderContainerTransition"); }
  void setRoute(_OpenContainerRoute* route);
  void setColor(QColor c);
  void setSettledColor(QColor c);
  void setCastsShadow(bool b);
  void setTextDirection(tk::TextDirection d);
  void setHasClosed(bool b);

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void performLayout() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override;
  void applyPaintTransform(const tk::RenderObject& child, QTransform& transform) const override;

  // ---- geometry (for tests)
  struct Ends {
    QRectF open, closed;
    tk::BorderRadius closedRadius;
  };
  Ends ends() const;
  std::optional<_ZoomFrame> frame() const;
  _ZoomFrame openingFrame(double x) const;
  _ZoomFrame closingFrame(double x) const;
  _ZoomFrame draggedFrame() const;
  _ZoomFrame dismissalFrame(const _DragDismiss& d) const;
  std::optional<QTransform> closedTransform(const QRectF& frame) const;
  QTransform childTransform(const QRectF& frame) const;
  bool hasCut() const { return _cut.has_value(); }
  // Retained layers in use: clip, open transform, open opacity, closed transform, closed opacity.
  int retainedLayers() const;

 private:
  tk::RenderBox* closedChild() const { return _hasClosed && _children.size() > 1 ? _children[0] : nullptr; }
  tk::RenderBox* openChild() const { return _children.empty() ? nullptr : _children.back(); }
  void listen();
  void unlisten();
  void handleChange();
  void handleStatus(tk::AnimationStatus s);
  void cutOpening();
  void dropLayers();
  void paintShadow(tk::Canvas& canvas, QPointF offset, const _ZoomFrame& f, double x) const;
  void paintClosed(tk::PaintingContext& context, QPointF offset, const _ZoomFrame& f, double a);
  void paintOpen(tk::PaintingContext& context, QPointF offset, const _ZoomFrame& f, double a);

  // The route below, while it lives: it is freed in the status change that removes it, before
  // its page goes.
  _OpenContainerRoute* route() const { return _routeAlive.expired() ? nullptr : _route; }
  _OpenContainerRoute* _route = nullptr;
  std::weak_ptr<tk::Route> _routeAlive;
  std::shared_ptr<tk::ValueNotifier<QPointF>> _dragOffset;
  QColor _color = Qt::white, _settledColor = Qt::white;
  bool _castsShadow = true, _hasClosed = false;
  tk::TextDirection _textDirection = tk::TextDirection::ltr;
  tk::ContainerLayerRef _clipLayer, _openTransformLayer, _openOpacityLayer, _closedTransformLayer, _closedOpacityLayer;
  bool _openVisible = false;
  struct Cut {
    double progress;
    _ZoomFrame closing, opening;
  };
  std::optional<Cut> _cut;
  bool _attached = false;
  tk::AnimationRef<double> _animation;
  tk::ListenerId _valueId = 0, _statusId = 0, _offsetId = 0;
};

// The stateful view behind OpenContainer<T>, with the result type erased.
class _OpenContainerBase : public tk::StatefulWidget {
 public:
  using Pusher = std::function<tk::Future<tk::RouteResult>(tk::NavigatorState&, tk::RouteRef)>;
  std::shared_ptr<const tk::RoundedSuperellipseBorder> closedShape;
  std::function<void(const tk::RouteResult&)> onClosed;
  ClosedContainerBuilder closedBuilder;
  OpenContainerPageBuilder openBuilder;
  tk::Clip clipBehavior = tk::Clip::antiAlias;
  OpenContainerTransition transition = OpenContainerTransition::push;
  std::unique_ptr<tk::StateBase> createState() const override;

 protected:
  _OpenContainerBase(ClosedContainerBuilder closedBuilder, OpenContainerPageBuilder openBuilder, Pusher pusher,
                     tk::KeyRef key)
      : tk::StatefulWidget(std::move(key)), closedBuilder(std::move(closedBuilder)),
        openBuilder(std::move(openBuilder)), _pusher(std::move(pusher)) {}

 private:
  friend class _OpenContainerState;
  Pusher _pusher;
};

class _OpenContainerState final : public tk::State<_OpenContainerBase> {
 public:
  // The open action.
  tk::Future<tk::Unit> openContainer();
  tk::WidgetRef build(tk::BuildContext& context) override;
  const tk::GlobalKeyRef& hideableKey() const { return _hideableKey; }

 private:
  tk::RouteRef makeRoute();
  tk::GlobalKeyRef _hideableKey = tk::makeGlobalKey(), _closedKey = tk::makeGlobalKey();
  ViewGuard _guard{this};
};

// A closed element that opens a page giving a T when it closes (see the top of this file).
template <class T>
class OpenContainer final : public _OpenContainerBase {
 public:
  using Close = std::function<void(std::optional<T>)>;
  OpenContainer(ClosedContainerBuilder closed, std::function<tk::WidgetRef(tk::BuildContext&, const Close&)> open,
                tk::KeyRef key = nullptr)
      : _OpenContainerBase(
            std::move(closed),
            [open](tk::BuildContext& context, const CloseContainerAction& close) {
              return open(context, [close](std::optional<T> v) { close(v ? tk::RouteResult(*v) : tk::RouteResult()); });
            },
            [](tk::NavigatorState& nav, tk::RouteRef route) {
              tk::Completer<tk::RouteResult> done;
              nav.push<T>(std::move(route)).then([done](const std::optional<T>& v) mutable {
                done.complete(v ? tk::RouteResult(*v) : tk::RouteResult());
              });
              return done.future();
            },
            std::move(key)) {}
  // Typed access to the result.
  void setOnClosed(std::function<void(std::optional<T>)> f) {
    onClosed = [f = std::move(f)](const tk::RouteResult& r) { f(tk::routeResultAs<T>(r)); };
  }
};

}  // namespace tavik

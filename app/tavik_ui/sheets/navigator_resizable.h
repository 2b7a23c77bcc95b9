#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/animation/animation.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QSizeF>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavik {

// The measured content size of every route of one navigator and the size to show now: at rest
// the current route's, while a route is pushed, popped or dragged back a blend of two routes'
// sizes driven by that route's animation. Routes report their moments through
// ResizableNavigatorRouteMixin.
class _RouteSizes final : public tk::ChangeNotifier, public std::enable_shared_from_this<_RouteSizes> {
 public:
  ~_RouteSizes() override;
  // The size to show; the last finite one while the ends are not measured yet (infinite before
  // any was).
  QSizeF value();
  tk::Route* current() const { return _current; }
  bool interpolating() const { return bool(_running); }

  void _didInstall(tk::Route& route);
  void _didAdd(tk::Route& route);
  void _didPush(tk::TransitionRoute& route);
  void _didReplace(tk::Route& route, tk::Route* old);
  void _didChangePrevious(tk::Route& route, tk::Route* previous);
  void _didChangeNext(tk::Route& route, tk::Route* next);
  void _uncover(tk::Route& route, tk::Route* leaving);
  void _didStartDragBack(tk::TransitionRoute& route);
  void _didEndDragBack(tk::Route& route);
  void _didDispose(tk::Route& route);
  void _didChangeContentSize(tk::Route& route, QSizeF size);

  // The end e for which the blend from a to e at x gives b, per component; not finite at x 0.
  static QSizeF _lerpEndSize(QSizeF a, QSizeF b, double x);

 private:
  struct Tween {
    std::function<QSizeF()> begin, end;
    tk::AnimationRef<double> driver;
    tk::ListenerId id = 0;
  };
  struct Watch {
    tk::AnimationRef<double> animation;
    tk::ListenerId id = 0;
  };
  QSizeF sizeOf(const tk::Route* route) const;
  std::optional<QSizeF> blend() const;
  void _settle(tk::Route* route);
  void _interpolate(std::shared_ptr<Tween> tween);
  void _stopInterpolation();
  // Calls `onStatus` on each status change of `animation` until it answers true.
  void watch(tk::AnimationRef<double> animation, std::function<bool(tk::AnimationStatus)> onStatus);
  void unwatchAll();

  std::vector<std::pair<tk::Route*, QSizeF>> _sizes;  // in registration order
  std::map<tk::Route*, tk::Route*> _previous, _next;
  tk::Route* _current = nullptr;
  std::shared_ptr<Tween> _running;
  std::shared_ptr<Tween> _dragTween;
  tk::Route* _dragRoute = nullptr;
  std::optional<QSizeF> _lastFinite;
  std::vector<std::shared_ptr<Watch>> _watches;
};

// Sizes and clips a sheet's page navigator to the page on top, following pushes, pops and drags
// back smoothly.
class NavigatorResizable final : public tk::StatefulWidget {
 public:
  explicit NavigatorResizable(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;  // the sheet's page navigator
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _RouteSizesScope final : public tk::InheritedWidget {
 public:
  _RouteSizesScope(std::shared_ptr<_RouteSizes> sizes, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), sizes(std::move(sizes)) {}
  const std::shared_ptr<_RouteSizes> sizes;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const _RouteSizesScope&>(old).sizes != sizes;
  }
  // No dependency; null outside a NavigatorResizable.
  static std::shared_ptr<_RouteSizes> of(tk::BuildContext& context);
};

// Lays its child out with the incoming constraints and takes the size the route sizes show.
class _RenderResizableBox final : public tk::RenderShiftedBox {
 public:
  ~_RenderResizableBox() override;
  QString debugName() const override { return QStringLiteral("_RenderResizableBox"); }
  void setPreferredSize(std::shared_ptr<_RouteSizes> sizes);
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;

 private:
  void listen();
  void unlisten();
  void changed();
  std::shared_ptr<_RouteSizes> _sizes;
  tk::ListenerId _id = 0;
  ViewGuard _guard;
};

// Measures a route's content: lays it out loosely at the top left and reports its size.
class _RenderContentBoundary final : public tk::RenderShiftedBox {
 public:
  QString debugName() const override { return QStringLiteral("_RenderContentBoundary"); }
  std::weak_ptr<tk::Route> route;

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }
};

class _ContentBoundary final : public tk::SingleChildRenderObjectWidget {
 public:
  _ContentBoundary(std::weak_ptr<tk::Route> route, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), route(std::move(route)) {}
  std::weak_ptr<tk::Route> route;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// The route sizes a route reports to (none outside a NavigatorResizable).
std::shared_ptr<_RouteSizes> _routeSizesOf(const tk::Route& route);

// Reports a page route's moments to the route sizes of the NavigatorResizable around its
// navigator. Base must be a DragBackRouteMixin so drags back resize too.
template <class Base>
class ResizableNavigatorRouteMixin : public Base {
 public:
  template <class... A>
  explicit ResizableNavigatorRouteMixin(A&&... args) : Base(std::forward<A>(args)...) {}

  // Wraps the page's content so its size is measured for this route.
  tk::WidgetRef resizableContent(tk::WidgetRef child) { return tk::make<_ContentBoundary>(this->weak_from_this(), std::move(child)); }

  void install() override {
    Base::install();
    _sizes = _routeSizesOf(*this);
    if (_sizes) _sizes->_didInstall(*this);
  }
  void didAdd() override {
    Base::didAdd();
    if (_sizes) _sizes->_didAdd(*this);
  }
  tk::TickerFuture didPush() override {
    tk::TickerFuture f = Base::didPush();
    if (_sizes) _sizes->_didPush(*this);
    return f;
  }
  void didReplace(tk::Route* old) override {
    Base::didReplace(old);
    if (_sizes) _sizes->_didReplace(*this, old);
  }
  void didChangePrevious(tk::Route* previous) override {
    Base::didChangePrevious(previous);
    if (_sizes) _sizes->_didChangePrevious(*this, previous);
  }
  void didChangeNext(tk::Route* next) override {
    Base::didChangeNext(next);
    if (_sizes) _sizes->_didChangeNext(*this, next);
  }
  void didPopNext(tk::Route* next) override {
    Base::didPopNext(next);
    if (_sizes) _sizes->_uncover(*this, next);
  }
  void didStartDragBack() override {
    Base::didStartDragBack();
    if (_sizes) _sizes->_didStartDragBack(*this);
  }
  void didEndDragBack() override {
    Base::didEndDragBack();
    if (_sizes) _sizes->_didEndDragBack(*this);
  }
  void dispose() override {
    if (_sizes) _sizes->_didDispose(*this);
    _sizes.reset();
    Base::dispose();
  }

 private:
  std::shared_ptr<_RouteSizes> _sizes;
};

}  // namespace tavik

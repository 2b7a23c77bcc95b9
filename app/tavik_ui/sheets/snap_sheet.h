#pragma once
#include "app/tavik_ui/routes/deferred_push.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/sheets/snap_sheet_model.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QColor>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavik {

class _SheetScrollController;

// Shows a snap sheet over the current page: a dimming barrier and a sheet that slides up from
// the bottom edge, rests at its detents (fractions of the view's height), floats as an inset
// card at its lowest one, stacks over another snap sheet and rides above the keyboard. Both
// directions of its presentation run on a spring; the push waits for the sheet's first frame.
class SnapSheetRoute : public DeferredPushRouteMixin<tk::PopupRoute>, public SheetPresentation {
 public:
  // Builds the content; the controller hands the content's drags and wheel steps to the sheet.
  using ContentBuilder = std::function<tk::WidgetRef(tk::BuildContext&, std::shared_ptr<tk::ScrollController>)>;
  static constexpr tk::Duration kDuration = std::chrono::milliseconds(500);

  SnapSheetRoute(QString closeLabel, ContentBuilder builder, QColor barrierTint,
                 std::vector<double> detents = {0.5625, 0.9}, bool fitsContent = false);

  ContentBuilder builder;
  QColor barrierTint;
  const std::vector<double> detents;
  const bool fitsContent;
  QString closeLabel;
  const SheetDismissHandlerRef dismissHandler = std::make_shared<SheetDismissHandler>();
  // The reach of a snap sheet stacked directly above this one (0 when none is).
  const std::shared_ptr<tk::ValueNotifier<double>> coverReach = std::make_shared<tk::ValueNotifier<double>>(0.0);
  // The snap sheet route directly below this one.
  SnapSheetRoute* sheetBelow() const;
  // Fling velocity (presentation units per second) waiting for the exit spring.
  double closeVelocity = 0;

  // A barrier tap, Escape or a fling close: the dismiss handler decides when it holds a
  // callback, else the navigator's maybePop (pop guards apply).
  tk::Future<tk::Unit> _dismiss();
  // The current sheet model (null before the sheet is built and after it goes).
  _SheetModel* model() const { return _model; }

  // ---- the route
  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
  // Push and pop run on the presentation spring instead of the timed curve; the push's spring
  // waits, still, for the sheet's first frame and its arrival holds.
  tk::TickerFuture didPush() override;
  bool didPop(const tk::RouteResult& result) override;
  // A pop request (barrier, Escape, maybePop) is the dismiss handler's to decide while it holds
  // a callback; the callback pops the route itself when it agrees.
  tk::Future<tk::RoutePopDisposition> willPop() override;
  void didChangeNext(tk::Route* next) override;
  void didPopNext(tk::Route* next) override;
  void didChangePrevious(tk::Route* previous) override;
  void dispose() override;

  // ---- what the model asks of it
  tk::AnimationRef<double> presentation() const override { return animation(); }
  double _drag(double value) override;
  void _restore(double velocity) override;
  void _close(double velocity) override;

 private:
  friend class _SnapSheetState;
  tk::SimulationRef _presentation(double target, double velocity) const;
  tk::SimulationRef transitionSimulation(bool forward);
  void _syncBarrier();
  std::weak_ptr<tk::Route> _below;
  _SheetModel* _model = nullptr;
  SheetCoverBinding _cover;
};

// The sheet's state view: owns the model and the content's scroll controller, wires the sheet's
// own drags and wheel steps to the model.
class _SnapSheet final : public tk::StatefulWidget {
 public:
  explicit _SnapSheet(SnapSheetRoute* route) : route(route) {}
  SnapSheetRoute* route;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _SnapSheetState final : public tk::State<_SnapSheet> {
 public:
  ~_SnapSheetState() override;
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  _SheetModel& model() { return *_model; }
  std::shared_ptr<tk::ScrollController> scrollController();

 private:
  void _handlePointerSignal(const tk::PointerEvent& event);
  std::unique_ptr<_SheetModel> _model;
  std::shared_ptr<_SheetScrollController> _scrollController;
  SheetScrollControllerFactory _factory;
  std::optional<tk::Duration> _lastSignalTime;
  std::weak_ptr<tk::Route> _route;
  tk::AnimationRef<double> _animation;
  tk::ListenerId _status = 0;
};

// Places, scales, clips and hit-tests the sheet within the whole view.
class _RenderSheetViewport final : public tk::RenderBoxWithChild {
 public:
  QString debugName() const override { return QStringLiteral("_RenderSheetViewport"); }
  void setModel(_SheetModel* model);
  _SheetModel* model() const { return _model; }
  void setKeyboard(double keyboard);
  void setDisplay(const tk::BorderRadius& display);
  void setPresentation(tk::AnimationRef<double> a);
  void setCover(tk::AnimationRef<double> a);
  void setCoverReach(std::shared_ptr<tk::ValueNotifier<double>> reach);
  void setSheetBelowReach(std::shared_ptr<tk::ValueNotifier<double>> reach) { _belowReach = std::move(reach); }

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  bool sizedByParent() const override { return true; }
  // The sheet's placement: child coordinates to the viewport's, and the child's visible height.
  QTransform placement(double* visibleHeight = nullptr);
  double sheetHeight() const { return _sheetHeight; }

 protected:
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }
  void performLayout() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override;
  void applyPaintTransform(const tk::RenderObject& child, QTransform& transform) const override;

 private:
  void _layoutSheet(double h);
  void _listen();
  void _unlisten();
  _SheetModel* _model = nullptr;
  double _keyboard = 0;
  tk::AnimationRef<double> _presentation, _cover;
  std::shared_ptr<tk::ValueNotifier<double>> _coverReach, _belowReach;
  tk::ListenerHandle _modelListener, _presentationListener, _coverListener, _reachListener;
  tk::ContainerLayerRef _clipLayer;
  double _sheetHeight = 0;
  bool _presented = false;
  tk::BorderRadius _display;
};

class _SheetViewport final : public tk::SingleChildRenderObjectWidget {
 public:
  _SheetViewport(_SheetModel* model, double keyboard, std::optional<tk::BorderRadius> display,
                 tk::AnimationRef<double> presentation, tk::AnimationRef<double> cover,
                 std::shared_ptr<tk::ValueNotifier<double>> coverReach, std::shared_ptr<tk::ValueNotifier<double>> belowReach,
                 tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), model(model), keyboard(keyboard), display(display),
        presentation(std::move(presentation)), cover(std::move(cover)), coverReach(std::move(coverReach)),
        belowReach(std::move(belowReach)) {}
  _SheetModel* model;
  double keyboard;
  std::optional<tk::BorderRadius> display;
  tk::AnimationRef<double> presentation, cover;
  std::shared_ptr<tk::ValueNotifier<double>> coverReach, belowReach;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// Lays the sheet's content out in the room the model grants.
class _RenderSheetContent final : public tk::RenderBoxWithChild {
 public:
  QString debugName() const override { return QStringLiteral("_RenderSheetContent"); }
  void setModel(_SheetModel* model);
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  std::optional<double> layoutHeight() const { return _layoutHeight; }
  // Lays itself out again at once, with the constraints it had, when it was marked dirty from
  // the viewport's layout and nothing above it passed that on.
  void layoutIfDirty();

 protected:
  void performLayout() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override;

 private:
  void _register();
  void _leave();
  _SheetModel* _model = nullptr;
  tk::ListenerHandle _listener;
  std::optional<double> _layoutHeight;
};

class _SheetContent final : public tk::SingleChildRenderObjectWidget {
 public:
  _SheetContent(_SheetModel* model, tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)), model(model) {}
  _SheetModel* model;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

}  // namespace tavik

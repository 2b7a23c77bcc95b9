#pragma once
#include "app/tavik_ui/routes/drag_back.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QColor>
#include <functional>
#include <memory>
#include <optional>

namespace tavik {

// Pushes a side sheet over the page on the navigator that pushes over sheets and completes with
// what it is popped with. The barrier dims with `scrimColor`; the panel takes
// `backgroundColor`, or the page surface colour of the elevated scheme.
tk::Future<tk::RouteResult> showModalSideSheet(tk::BuildContext& context, tk::RoutePageBuilder builder, QColor scrimColor,
                                               std::optional<QColor> backgroundColor = std::nullopt);

// A full-height panel sliding in from the right edge of the window over a tinted barrier: 300 ms
// in, 200 ms out. A tap on the barrier, Escape or a drag toward the end side closes it.
class ModalSideSheetRoute final : public DragBackRouteMixin<tk::PopupRoute> {
 public:
  ModalSideSheetRoute(tk::RoutePageBuilder builder, QColor scrimColor, std::optional<QColor> backgroundColor, QString scrimLabel,
                      QString scrimTapHint);
  std::optional<QColor> backgroundColor;  // none: the page surface colour
  QColor scrimColor;
  QString scrimTapHint;
  QString scrimLabel;
  // The part of the barrier the panel covers (its width on the right), for the barrier's
  // accessibility area; changes only when the panel's size does.
  const std::shared_ptr<tk::ValueNotifier<tk::EdgeInsets>> _scrimClip =
      std::make_shared<tk::ValueNotifier<tk::EdgeInsets>>(tk::EdgeInsets{});
  // Stores `insets` as the barrier's clip; false when they are the ones held already.
  bool _didChangeBarrierSemanticsClip(const tk::EdgeInsets& insets);
  // The barrier's tint: clear to `scrimColor` along the ease curve of the route's animation
  // (none for a clear scrim, whose barrier still blocks and dismisses).
  tk::AnimationRef<QColor> scrimTint();

  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
  tk::WidgetRef buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                 tk::AnimationRef<double> secondaryAnimation, tk::WidgetRef child) override;
  void didChangePrevious(tk::Route* previous) override;
  void dispose() override;

 private:
  tk::AnimationRef<QColor> _tint;
  SheetCoverBinding _cover;
};

// The panel's surface: square, unclipped, absorbing hits.
class SideSheet final : public tk::StatefulWidget {
 public:
  SideSheet(tk::RoutePageBuilder builder, QColor color) : builder(std::move(builder)), color(color) {}
  tk::RoutePageBuilder builder;
  QColor color;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr tk::Duration kForwardDuration = std::chrono::milliseconds(300);
  static constexpr tk::Duration kReverseDuration = std::chrono::milliseconds(200);
  // The panel's width in a window `windowWidth` wide: 0.4 of it within [360, 560]; the layout
  // narrows it further to the width available.
  static double widthFor(double windowWidth);
};

class _SideSheetState final : public tk::State<SideSheet> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  const tk::GlobalKeyRef _childKey = tk::makeGlobalKey();
};

// Animates the panel of its route: slides it in and out along the decelerating curve, or one to
// one with the finger while dragged back.
class _ModalSideSheet final : public tk::StatefulWidget {
 public:
  _ModalSideSheet(ModalSideSheetRoute* route, QColor color) : route(route), color(color) {}
  ModalSideSheetRoute* route;
  QColor color;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ModalSideSheetState final : public tk::State<_ModalSideSheet> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
};

// Fills its room and places the panel at the right edge, `progress` of its width in view (0
// just beyond the edge, 1 flush with it) whatever the text direction; tells when the panel's
// size changes.
class _SideSheetLayoutWithSizeListener final : public tk::SingleChildRenderObjectWidget {
 public:
  _SideSheetLayoutWithSizeListener(std::function<void(QSizeF)> onChildSizeChanged, double progress, double width,
                                   tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), onChildSizeChanged(std::move(onChildSizeChanged)),
        progress(progress), width(width) {}
  std::function<void(QSizeF)> onChildSizeChanged;
  double progress;
  double width;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

class _RenderSideSheetLayoutWithSizeListener final : public tk::RenderShiftedBox {
 public:
  QString debugName() const override { return QStringLiteral("_RenderSideSheetLayoutWithSizeListener"); }
  bool sizedByParent() const override { return true; }
  // The callback is replaced without a layout: it is a new closure at every build, and the
  // size it reports does not depend on it.
  void setOnChildSizeChanged(std::function<void(QSizeF)> f) { _onChildSizeChanged = std::move(f); }
  void setProgress(double p);
  void setWidth(double w);
  double progress() const { return _progress; }
  QSizeF lastSize() const { return _lastSize; }

 protected:
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }
  void performLayout() override;
  // Intrinsic sizes stay the base's 0: along the asked axis the box would be unbounded.

 private:
  QSizeF _lastSize{0, 0};
  std::function<void(QSizeF)> _onChildSizeChanged;
  double _progress = 0;
  double _width = 0;
};

}  // namespace tavik

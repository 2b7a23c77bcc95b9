#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/compositing/layer.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/render_object_widget.h"

#include <optional>

namespace tavik {

// A row's trailing slot in and out of sort mode, driven by one animation (0 normal, 1 sorting):
// entering, the trailing part shrinks away about its centre, the width moves to the handle's
// and the handle springs in from the end edge; leaving plays a calmer choreography back.
// Children: the trailing part, then the handle when present.
class RenderSortableSlot final : public tk::RenderBoxContainer {
 public:
  ~RenderSortableSlot() override;
  void setAnimation(tk::AnimationRef<double> a);
  void setSorting(bool v);
  void setTextDirection(tk::TextDirection v);
  bool sorting() const { return _sorting; }

  // Progress of the three movements at animation value `t`, heading for sort mode or not.
  static double widthProgress(double t, bool sorting);
  static double trailingScale(double t, bool sorting);
  static double handleProgress(double t, bool sorting);
  // The slot's width between the two children's widths (the trailing width without a handle).
  double lerpWidth(std::optional<double> handleWidth, double trailingWidth) const;
  // Child space to slot space, for painting and hit testing.
  QTransform childTransform(const tk::RenderBox& child) const;
  // Layouts asked for by animation ticks (the width still moving), for tests and benchmarks.
  int tickLayouts() const { return _tickLayouts; }

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const tk::RenderObject& child, QTransform& t) const override;
  QString debugName() const override { return QStringLiteral("RenderSortableSlot"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override;

 private:
  tk::RenderBox* trailing() const { return _children.empty() ? nullptr : _children[0]; }
  tk::RenderBox* handle() const { return _children.size() > 1 ? _children[1] : nullptr; }
  double t() const { return _animation ? _animation->value() : (_sorting ? 1.0 : 0.0); }
  void onTick();
  void listen();
  tk::AnimationRef<double> _animation;
  tk::ListenerHandle _listener;
  bool _sorting = false;
  tk::TextDirection _direction = tk::TextDirection::ltr;
  std::optional<double> _lastWidthProgress;
  tk::ContainerLayerRef _trailingLayer, _handleLayer;
  int _tickLayouts = 0;
};

class SortableSlot final : public tk::MultiChildRenderObjectWidget {
 public:
  SortableSlot(tk::AnimationRef<double> animation, bool sorting, std::vector<tk::WidgetRef> children)
      : tk::MultiChildRenderObjectWidget(std::move(children)), animation(std::move(animation)), sorting(sorting) {}
  tk::AnimationRef<double> animation;
  bool sorting;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override {
    return tk::createConfigured<RenderSortableSlot>(*this, context);
  }
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& ro) const override;
};

}  // namespace tavik

#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/sliver.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {
class Canvas;
}

namespace tavik {

// A scroll section that unfolds its child section downward as `motion` runs (0 folded, 1
// unfolded): its scroll extent grows from 0 to `unfoldingExtent` (the child's full extent)
// while the child is drawn pulled up by the part not yet unfolded (laid out that much further
// along its own scroll offset), so the content slides out from under what lies above; the child
// builds only what the viewport's cache reaches of the unfolded part. Once `motion` has completed it reports the child's own geometry.
// It paints `decoration` behind the content, reaching `reach` above the section while it
// unfolds, and clips the content to the unfolded part.
class RenderUnfoldSliver final : public tk::RenderSliver, public tk::SingleChildRenderHost {
 public:
  RenderUnfoldSliver(tk::BoxDecoration decoration, tk::AnimationRef<double> motion, double reach,
                     double unfoldingExtent);
  ~RenderUnfoldSliver() override;

  const tk::BoxDecoration& decoration() const { return _decoration; }
  void setDecoration(const tk::BoxDecoration& d);
  const tk::AnimationRef<double>& motion() const { return _motion; }
  void setMotion(tk::AnimationRef<double> m);
  double reach() const { return _reach; }
  void setReach(double r);
  double unfoldingExtent() const { return _unfoldingExtent; }
  void setUnfoldingExtent(double u);

  // The part of the child still folded away above (0 once unfolded), and the part shown.
  double hidden() const;
  double shown() const;
  // Where the child's content starts along the scroll axis (−hidden at the last layout).
  double childOffset() const { return _childOffset; }
  tk::RenderSliver* child() const { return _child; }

  SingleChildRenderHost* singleChildHost() override { return this; }
  void setChildRenderObject(tk::RenderObject* child) override;
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void visitChildren(const std::function<void(tk::RenderObject&)>& visit) const override {
    if (_child) visit(*_child);
  }
  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderUnfoldSliver"); }

 protected:
  void performLayout() override;
  bool hitTestChildren(tk::BoxHitTestResult& result, double main, double cross) override;

 private:
  bool completed() const { return _motion && _motion->status() == tk::AnimationStatus::completed; }
  double value() const { return _motion ? _motion->value() : 0; }
  void listen();
  void unlisten();
  void paintDecoration(tk::Canvas& canvas, QPointF offset);

  tk::ContainerLayerRef _clipLayer;  // retained across frames of the unfolding
  tk::AnimationRef<double> _motion;
  double _unfoldingExtent;
  double _reach;
  tk::BoxDecoration _decoration;
  tk::RenderSliver* _child = nullptr;
  double _childOffset = 0;
  tk::ListenerId _valueId = 0, _statusId = 0;
};

// The view of RenderUnfoldSliver: a proxy group's rows unfolding under its header.
class UnfoldSliver final : public tk::SingleChildRenderObjectWidget {
 public:
  UnfoldSliver(tk::AnimationRef<double> motion, double unfoldingExtent, tk::BoxDecoration decoration, double reach,
               tk::WidgetRef sliver, tk::KeyRef key = nullptr)
      : tk::SingleChildRenderObjectWidget(std::move(sliver), std::move(key)), motion(std::move(motion)),
        unfoldingExtent(unfoldingExtent), decoration(std::move(decoration)), reach(reach) {}
  tk::AnimationRef<double> motion;
  double unfoldingExtent;
  tk::BoxDecoration decoration;
  double reach;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override;
};

}  // namespace tavik

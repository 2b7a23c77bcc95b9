#pragma once
#include "toolkit/compositing/magnifier_layer.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

// Shows, across its box (clipped to a rounded rectangle of `borderRadius`), what lies beneath
// it magnified by `magnification` about the point `focalPointOffset` away from its centre, with
// its child painted over the copy.
class RenderRawMagnifier final : public RenderProxyBox {
 public:
  void setFocalPointOffset(QPointF p);
  void setMagnification(double m);
  void setBorderRadius(double r);
  QPointF focalPointOffset() const { return _focal; }
  double magnification() const { return _magnification; }
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderRawMagnifier"); }

 private:
  QPointF _focal;
  double _magnification = 1;
  double _radius = 0;
};

class RawMagnifier final : public SingleChildRenderObjectWidget {
 public:
  explicit RawMagnifier(WidgetRef child = nullptr, KeyRef key = nullptr) : SingleChildRenderObjectWidget(std::move(child), std::move(key)) {}
  QPointF focalPointOffset;
  double magnification = 1;
  double borderRadius = 0;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk

#pragma once
#include "toolkit/rendering/box.h"

namespace tk {

enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
enum class MainAxisSize { min, max };
enum class FlexFit { tight, loose };

struct FlexParentData : BoxParentData {
  int flex = 0;
  FlexFit fit = FlexFit::tight;
};

// Row and Column: children in a line; flexible children share the remaining space.
// Open for rows that add their own event handling or paint order on top of this layout.
class RenderFlex : public RenderBoxContainer {
 public:
  explicit RenderFlex(Axis direction = Axis::horizontal) : _direction(direction) {}
  void setDirection(Axis a);
  void setMainAxisAlignment(MainAxisAlignment a);
  void setCrossAxisAlignment(CrossAxisAlignment a);
  void setMainAxisSize(MainAxisSize s);
  void setSpacing(double s);
  void setTextDirection(TextDirection d);
  Axis direction() const { return _direction; }
  TextDirection textDirection() const { return _textDirection; }
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, QPointF offset) override { defaultPaint(context, offset); }
  QString debugName() const override { return QStringLiteral("RenderFlex"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  bool hitTestChildren(BoxHitTestResult& result, QPointF position) override {
    return defaultHitTestChildren(result, position);
  }
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;

 private:
  struct Sizes {
    double main = 0, cross = 0, allocated = 0;
  };
  // Lays out (or measures, when dry) the children; returns the sizes.
  Sizes computeSizes(const BoxConstraints& c, bool dry, std::vector<QSizeF>* childSizes);
  double intrinsic(Axis sizingAxis, double extent, bool max);
  Axis _direction;
  MainAxisAlignment _main = MainAxisAlignment::start;
  CrossAxisAlignment _cross = CrossAxisAlignment::center;
  MainAxisSize _mainSize = MainAxisSize::max;
  TextDirection _textDirection = TextDirection::ltr;
  double _spacing = 0;
};

}  // namespace tk

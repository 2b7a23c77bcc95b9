/*
 * Supplies the drag handles of a text selection, chosen by platform. A touch handle's size, anchor
 * and picture all follow from the line height and HandlePainter's constants, so a change to one
 * has to be carried through the others. The painter draws just the start's handle, and the end's
 * is that picture turned round.
 */
#include "app/tavik_ui/selection/text_selection_controls.h"

#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"

#include <numbers>

namespace tavik {

void HandlePainter::paint(tk::Canvas& canvas, QSizeF size) {
  const QPointF knob(kKnobRadius, kKnobRadius);
  tk::Paint shadow;
  shadow.color = QColor(0, 0, 0, 0x4D);
  shadow.maskBlurSigma = 4;
  canvas.drawCircle(knob + QPointF(0, 2), kKnobRadius, shadow);
  tk::Paint stem;
  stem.color = color;
  stem.style = tk::PaintingStyle::stroke;
  stem.strokeWidth = 2;
  stem.strokeCap = Qt::RoundCap;
  // The round cap adds 1 beyond the line's end, so a stem stopping 1 short reaches the bottom edge
  // exactly. The knob is drawn afterwards and covers the stem's upper end.
  canvas.drawLine(knob, QPointF(kKnobRadius, size.height() - 1), stem);
  tk::Paint fill;
  fill.color = color;
  canvas.drawCircle(knob, kKnobRadius, fill);
}

namespace {

class PointerControls final : public TextSelectionControls {
 public:
  QSizeF handleSize(double) const override { return {0, 0}; }
  QPointF handleAnchor(TextSelectionHandleType, double) const override { return {}; }
  tk::WidgetRef buildHandle(tk::BuildContext&, TextSelectionHandleType, double) const override { return tk::SizedBox::shrink(); }
};

class TouchControls final : public TextSelectionControls {
 public:
  QSizeF handleSize(double lineHeight) const override { return {HandlePainter::kWidth, lineHeight + HandlePainter::kExtraHeight}; }
  // For a line of 20 the box is 33.5 high and the anchors lie at 33.5 for the start, 20 for the
  // end and 26.75 for the caret. Set on the line's bottom, the start's box rises 13.5 above the
  // line and the end's hangs 13.5 below it.
  QPointF handleAnchor(TextSelectionHandleType type, double lineHeight) const override {
    switch (type) {
      case TextSelectionHandleType::left: return {HandlePainter::kKnobRadius, lineHeight + HandlePainter::kExtraHeight};
      case TextSelectionHandleType::right: return {HandlePainter::kKnobRadius, lineHeight};
      case TextSelectionHandleType::collapsed: break;
    }
    return {HandlePainter::kKnobRadius, lineHeight + HandlePainter::kExtraHeight / 2};
  }
  tk::WidgetRef buildHandle(tk::BuildContext& context, TextSelectionHandleType type, double lineHeight) const override {
    const QSizeF size = handleSize(lineHeight);
    // The collapsed caret's handle is invisible but keeps its area for drags.
    if (type == TextSelectionHandleType::collapsed) return tk::make<tk::SizedBox>(size.width(), size.height());
    auto painted = tk::make<tk::CustomPaint>(std::make_shared<HandlePainter>(Theme::of(context)->colorScheme.primary), nullptr, size);
    tk::WidgetRef handle = tk::make<tk::SizedBox>(size.width(), size.height(), painted);
    // The end's knob hangs below the line: the start's handle turned about its centre.
    if (type == TextSelectionHandleType::right) handle = tk::Transform::rotate(std::numbers::pi, handle);
    return handle;
  }
};

}  // namespace

// The returned controls are function statics shared by all callers, who must not delete them. Null
// comes back only for a value outside the listed platforms.
const TextSelectionControls* textSelectionControlsFor(tk::TargetPlatform platform) {
  static const PointerControls pointer;
  static const TouchControls touch;
  switch (platform) {
    case tk::TargetPlatform::android:
    case tk::TargetPlatform::iOS:
    case tk::TargetPlatform::fuchsia: return &touch;
    case tk::TargetPlatform::linuxOS:
    case tk::TargetPlatform::macOS:
    case tk::TargetPlatform::windows: return &pointer;
  }
  return nullptr;
}

}  // namespace tavik

#pragma once
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/render_object_widget.h"

#include <functional>
#include <optional>

namespace tk {

enum class TextSelectionHandleType { left, right, collapsed };

// The look of the drag handles at the ends of a touch selection, given to the editable text by
// the kit: a handle's widget, the size of its box and the point of that box placed on the
// selection's end point (the bottom of the end's line), for a line `lineHeight` high.
class TextSelectionControls {
 public:
  virtual ~TextSelectionControls() = default;
  virtual QSizeF handleSize(double lineHeight) const = 0;
  virtual QPointF handleAnchor(TextSelectionHandleType type, double lineHeight) const = 0;
  virtual WidgetRef buildHandle(BuildContext& context, TextSelectionHandleType type, double lineHeight) const = 0;
};

// Why a user's action set the selection (it may have left it where it was).
enum class SelectionChangedCause { tap, doubleTap, longPress, drag, keyboard, toolbar };

// Where a touch drag of a selection handle or of the caret stands, in window coordinates: the
// finger, and the caret at the offset the drag moves.
struct TextMagnifierInfo {
  QPointF globalGesturePosition;
  QRectF caretRect;
  bool operator==(const TextMagnifierInfo&) const = default;
};

// One handle in an overlay that fills its parent: placed at paint time, when every box has its
// place, with the top left of the child at `place()` (window coordinates; none: not shown, nor
// hit), so it follows its text without a rebuild. A move of the text that repaints nothing here
// is caught after the frame. Only the child is hit.
class RenderTextSelectionHandle final : public RenderShiftedBox {
 public:
  void setPlace(std::function<std::optional<QPointF>()> place);
  bool shown() const { return _shown; }
  bool isRepaintBoundary() const override { return true; }
  void attach(PipelineOwner* owner) override;
  void detach() override;
  void paint(PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderTextSelectionHandle"); }

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, QPointF position) override;

 private:
  std::optional<QPointF> localPlace() const;
  std::function<std::optional<QPointF>()> _place;
  std::optional<QPointF> _painted;
  bool _shown = false;
  int _frameCheck = -1;
};

class TextSelectionHandle final : public SingleChildRenderObjectWidget {
 public:
  TextSelectionHandle(TextSelectionHandleType type, std::function<std::optional<QPointF>()> place, WidgetRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), type(type), place(std::move(place)) {}
  TextSelectionHandleType type;
  std::function<std::optional<QPointF>()> place;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
};

}  // namespace tk

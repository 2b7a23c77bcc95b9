#pragma once
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/render_object_widget.h"

#include <functional>
#include <optional>

namespace tk {

class GestureDetector;

enum class TextSelectionHandleType { left, right, collapsed };

// The ends of a selection that carry handles: its start and its end, or the caret alone.
enum class SelectionEnd { start, end, caret };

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

// The handle an end shows: the start's knob stands on the side the text starts from.
TextSelectionHandleType selectionHandleType(SelectionEnd end, TextDirection direction = TextDirection::ltr);

// The window point where a handle's box goes, for an end whose caret is `caret` in `box`'s
// coordinates: the end's point (the bottom of its line) less the handle's `anchor`; none while
// that end lies outside the box.
std::optional<QPointF> selectionHandlePlace(const RenderBox& box, const QRectF& caret, QPointF anchor);

// What a handle's drag tells its owner, at window points; `onEnd` learns whether the drag ended
// (false: it was cancelled).
struct SelectionHandleDrag {
  std::function<void(SelectionEnd end, QPointF global)> onStart;
  std::function<void(QPointF global)> onUpdate;
  std::function<void(bool completed)> onEnd;
};

// The gesture detector of one end's handle: the controls' look in a box of their size for a line
// `lineHeight` high, hit in all that box, outside semantics, taking a drag from the press on. The
// owner may add to it (a tap) and wrap it before placing it.
std::shared_ptr<GestureDetector> selectionHandleDetector(BuildContext& context, const TextSelectionControls& controls, SelectionEnd end,
                                                         double lineHeight, TextSelectionHandleType type, const SelectionHandleDrag& drag);

// A handle (its detector, or what wraps it) placed where `place` says in an overlay that fills its
// parent, keyed by its end, so it keeps its drag while the selection moves under it.
WidgetRef placedSelectionHandle(SelectionEnd end, TextSelectionHandleType type, std::function<std::optional<QPointF>()> place, WidgetRef child);

// The handles of a selection in one stack over the overlay: the caret's alone when `collapsed`,
// else the start's and the end's, each built by `handleOf`; none without controls.
WidgetRef selectionHandleStack(const TextSelectionControls* controls, bool collapsed, const std::function<WidgetRef(SelectionEnd)>& handleOf);

}  // namespace tk

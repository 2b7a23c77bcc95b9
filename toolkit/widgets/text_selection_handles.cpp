/*
 * Places the drag handles of a text selection over the text they belong to. A handle's render box
 * fills its overlay and asks a callback for a window point when it paints; the converted point
 * becomes the child's offset and is remembered. A check on each frame compares it with a fresh
 * answer and repaints on a difference. The free functions work out that point, pick the handle's
 * side, wire the drag callbacks and stack the handles.
 */
#include "toolkit/widgets/text_selection_handles.h"

#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tk {

void RenderTextSelectionHandle::setPlace(std::function<std::optional<QPointF>()> place) {
  _place = std::move(place);
  // A new place comes with every change of the text or its selection: paint it in this frame.
  markNeedsPaint();
}

// The callback answers in window coordinates, and the conversion goes through this box's
// ancestors, so a detached box has no place.
std::optional<QPointF> RenderTextSelectionHandle::localPlace() const {
  if (!_place || !attached()) return std::nullopt;
  const std::optional<QPointF> at = _place();
  if (!at) return std::nullopt;
  return globalToLocal(*at);
}

void RenderTextSelectionHandle::attach(PipelineOwner* owner) {
  RenderShiftedBox::attach(owner);
  // The lambda captures this, so detach has to remove it before the box can go away. Comparing
  // optionals catches a handle that appears or vanishes as well as one that moves.
  _frameCheck = Scheduler::instance().addPersistentFrameCallback([this](Duration) {
    if (localPlace() != _painted) markNeedsPaint();
  });
}

void RenderTextSelectionHandle::detach() {
  if (_frameCheck >= 0) Scheduler::instance().removePersistentFrameCallback(_frameCheck);
  _frameCheck = -1;
  RenderShiftedBox::detach();
}

void RenderTextSelectionHandle::performLayout() {
  // Loosened, so the child keeps its own size while this box takes all the room. Its offset is
  // left to paint, when the text's position is settled.
  if (_child) _child->layoutBox(boxConstraints().loosen());
  setSize(boxConstraints().biggest());
}

void RenderTextSelectionHandle::paint(PaintingContext& context, QPointF offset) {
  // Both fields are set before the early return: a hidden handle must also stop being hit and must
  // match the next frame's check.
  _painted = localPlace();
  _shown = _painted.has_value() && _child;
  if (!_shown) return;
  setChildOffset(*_painted);
  RenderShiftedBox::paint(context, offset);
}

bool RenderTextSelectionHandle::hitTestChildren(BoxHitTestResult& result, QPointF position) {
  return _shown && RenderShiftedBox::hitTestChildren(result, position);
}

std::unique_ptr<RenderObject> TextSelectionHandle::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderTextSelectionHandle>(*this, c);
}

void TextSelectionHandle::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderTextSelectionHandle&>(r).setPlace(place);
}

TextSelectionHandleType selectionHandleType(SelectionEnd end, TextDirection direction) {
  if (end == SelectionEnd::caret) return TextSelectionHandleType::collapsed;
  // In ltr the start is left (true == true) and the end right (false == true is false); in rtl the
  // start is right and the end left.
  const bool leading = (end == SelectionEnd::start) == (direction == TextDirection::ltr);
  return leading ? TextSelectionHandleType::left : TextSelectionHandleType::right;
}

std::optional<QPointF> selectionHandlePlace(const RenderBox& box, const QRectF& caret, QPointF anchor) {
  // Half a pixel of slack: an end on the box's very edge still shows its handle.
  const QRectF visible = QRectF(QPointF(), box.size()).adjusted(-0.5, -0.5, 0.5, 0.5);
  // Tests the middle of the line's height. In a box 40 high, a caret 20 high at top 30 has its
  // middle at 40 and passes; at top 31 the middle is 41, past 40.5, and the handle hides.
  if (!visible.contains(QPointF(caret.left(), caret.center().y()))) return std::nullopt;
  return box.localToGlobal(caret.bottomLeft()) - anchor;
}

std::shared_ptr<GestureDetector> selectionHandleDetector(BuildContext& context, const TextSelectionControls& controls, SelectionEnd end,
                                                         double lineHeight, TextSelectionHandleType type, const SelectionHandleDrag& drag) {
  const QSizeF size = controls.handleSize(lineHeight);
  auto detector = make<GestureDetector>(make<SizedBox>(size.width(), size.height(), controls.buildHandle(context, type, lineHeight)));
  detector->behavior = HitTestBehavior::opaque;
  detector->excludeFromSemantics = true;
  detector->dragStartBehavior = DragStartBehavior::down;
  // The callbacks are copied into the detector, so `drag` need not outlive this call. They are
  // called without a test, so each must be set.
  detector->onPanStart = [start = drag.onStart, end](const DragStartDetails& d) { start(end, d.globalPosition); };
  detector->onPanUpdate = [update = drag.onUpdate](const DragUpdateDetails& d) { update(d.globalPosition); };
  detector->onPanEnd = [done = drag.onEnd](const DragEndDetails&) { done(true); };
  detector->onPanCancel = [done = drag.onEnd] { done(false); };
  return detector;
}

WidgetRef placedSelectionHandle(SelectionEnd end, TextSelectionHandleType type, std::function<std::optional<QPointF>()> place, WidgetRef child) {
  return Positioned::fill(make<TextSelectionHandle>(type, std::move(place), std::move(child), valueKey(int(end))));
}

WidgetRef selectionHandleStack(const TextSelectionControls* controls, bool collapsed, const std::function<WidgetRef(SelectionEnd)>& handleOf) {
  std::vector<WidgetRef> handles;
  if (controls) {
    if (collapsed) {
      handles.push_back(handleOf(SelectionEnd::caret));
    } else {
      handles.push_back(handleOf(SelectionEnd::start));
      handles.push_back(handleOf(SelectionEnd::end));
    }
  }
  auto stack = make<Stack>(std::move(handles));
  stack->fit = StackFit::expand;
  stack->clipBehavior = Clip::none;
  return stack;
}

}  // namespace tk

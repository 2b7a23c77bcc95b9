#include "toolkit/widgets/text_selection_handles.h"

#include "toolkit/scheduler/scheduler.h"

namespace tk {

void RenderTextSelectionHandle::setPlace(std::function<std::optional<QPointF>()> place) {
  _place = std::move(place);
  // A new place comes with every change of the text or its selection: paint it in this frame.
  markNeedsPaint();
}

std::optional<QPointF> RenderTextSelectionHandle::localPlace() const {
  if (!_place || !attached()) return std::nullopt;
  const std::optional<QPointF> at = _place();
  if (!at) return std::nullopt;
  return globalToLocal(*at);
}

void RenderTextSelectionHandle::attach(PipelineOwner* owner) {
  RenderShiftedBox::attach(owner);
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
  if (_child) _child->layoutBox(boxConstraints().loosen());
  setSize(boxConstraints().biggest());
}

void RenderTextSelectionHandle::paint(PaintingContext& context, QPointF offset) {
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

}  // namespace tk

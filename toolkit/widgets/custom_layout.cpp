/*
 * Lays out one child by asking a delegate for the box's size, the child's constraints and the
 * child's position, in that order.
 */
#include "toolkit/widgets/custom_layout.h"

#include <typeinfo>

namespace tk {

void RenderCustomSingleChildLayoutBox::setDelegate(SingleChildLayoutDelegateRef d) {
  if (d == _delegate) return;
  // Named operands: typeid of a call's result would make clang warn that the call runs.
  const auto sameType = [](const auto& a, const auto& b) { return typeid(a) == typeid(b); };
  // The null checks come first because both delegates are dereferenced after them, and the type
  // check precedes shouldRelayout, which expects an old delegate of its own type.
  const bool relayout = !_delegate || !d || !sameType(*d, *_delegate) || d->shouldRelayout(*_delegate);
  _delegate = std::move(d);
  if (relayout) markNeedsLayout();
}

QSizeF RenderCustomSingleChildLayoutBox::computeDryLayout(const BoxConstraints& c) {
  return c.constrain(_delegate ? _delegate->getSize(c) : c.smallest());
}

void RenderCustomSingleChildLayoutBox::performLayout() {
  const BoxConstraints& c = boxConstraints();
  // Set before the child is laid out, so the box's size can't depend on the child's.
  setSize(computeDryLayout(c));
  if (!_child || !_delegate) return;
  _child->layoutBox(_delegate->getConstraintsForChild(c), true);
  setChildOffset(_delegate->getPositionForChild(size(), _child->size()));
}

std::unique_ptr<RenderObject> CustomSingleChildLayout::createRenderObject(BuildContext& context) const {
  return createConfigured<RenderCustomSingleChildLayoutBox>(*this, context);
}

void CustomSingleChildLayout::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderCustomSingleChildLayoutBox&>(r).setDelegate(delegate);
}

}  // namespace tk

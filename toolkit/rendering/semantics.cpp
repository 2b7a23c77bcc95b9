#include "toolkit/rendering/semantics.h"

namespace tk {

const SemanticsNode* SemanticsNode::findByLabel(const QString& l) const {
  if (label == l) return this;
  for (const SemanticsNode& c : children)
    if (const SemanticsNode* f = c.findByLabel(l)) return f;
  return nullptr;
}

namespace {

void merge(SemanticsNode& into, const SemanticsConfiguration& c) {
  auto join = [](QString& a, const QString& b) {
    if (b.isEmpty()) return;
    a = a.isEmpty() ? b : a + QLatin1Char('\n') + b;
  };
  join(into.label, c.label);
  join(into.value, c.value);
  join(into.hint, c.hint);
  into.isButton |= c.isButton;
  into.isSelected |= c.isSelected;
  into.isFocusable |= c.isFocusable;
  into.isEnabled &= c.isEnabled;
  if (c.onTap && !into.onTap) into.onTap = c.onTap;
  if (c.onDismiss && !into.onDismiss) into.onDismiss = c.onDismiss;
}

void collect(RenderObject& object, RenderObject& root, SemanticsNode& parent) {
  SemanticsConfiguration c;
  object.describeSemanticsConfiguration(c);
  if (c.isHidden) return;
  SemanticsNode* target = &parent;
  if (c.isSemanticBoundary) {
    SemanticsNode n;
    n.rect = object.getTransformTo(&root).mapRect(object.semanticBounds());
    parent.children.push_back(std::move(n));
    target = &parent.children.back();
  }
  merge(*target, c);
  if (c.excludeChildren) return;
  // Children are collected into a local list first: push_back may move `target`'s storage.
  SemanticsNode holder = std::move(*target);
  object.visitChildren([&](RenderObject& child) { collect(child, root, holder); });
  *target = std::move(holder);
}

}  // namespace

SemanticsNode buildSemanticsTree(RenderObject& root) {
  SemanticsNode top;
  top.rect = root.semanticBounds();
  collect(root, root, top);
  return top;
}

}  // namespace tk

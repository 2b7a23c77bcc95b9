#pragma once
#include "toolkit/rendering/object.h"

#include <QRectF>
#include <vector>

namespace tk {

// One node of the semantics tree: what a screen reader (or a test) sees of a region.
struct SemanticsNode : SemanticsProperties {
  QRectF rect;  // in the root's coordinates
  std::vector<SemanticsNode> children;

  bool hasTap() const { return bool(onTap); }
  // Depth-first search by label; null when none matches.
  const SemanticsNode* findByLabel(const QString& label) const;
  // Depth-first search for the first node that matches; null when none does.
  const SemanticsNode* find(const std::function<bool(const SemanticsNode&)>& matches) const;
};

// Builds the tree from the render objects' configurations: a semantic boundary starts a node;
// what lies below without a boundary merges into it (texts joined by a new line, flags or-ed,
// enabled and-ed, the more urgent live region, the first state and the first action of each kind
// kept); hidden subtrees and children of an excluding node are left out, and so is what a
// blocking object (a modal barrier) finds collected before it within its scope (the nearest
// boundary or blocking scope above it).
SemanticsNode buildSemanticsTree(RenderObject& root);

}  // namespace tk

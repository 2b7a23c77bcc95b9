#pragma once
#include "toolkit/rendering/object.h"

#include <QRectF>
#include <vector>

namespace tk {

// One node of the semantics tree: what a screen reader (or a test) sees of a region.
struct SemanticsNode {
  QString label, value, hint;
  bool isButton = false, isEnabled = true, isSelected = false, isFocusable = false;
  std::function<void()> onTap, onDismiss;
  QRectF rect;  // in the root's coordinates
  std::vector<SemanticsNode> children;

  bool hasTap() const { return bool(onTap); }
  // Depth-first search by label; null when none matches.
  const SemanticsNode* findByLabel(const QString& label) const;
};

// Builds the tree from the render objects' configurations: a semantic boundary starts a node;
// what lies below without a boundary merges into it (labels joined by a new line); hidden
// subtrees and children of an excluding node are left out.
SemanticsNode buildSemanticsTree(RenderObject& root);

}  // namespace tk

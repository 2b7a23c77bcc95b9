#pragma once
#include "toolkit/focus/focus_node.h"

namespace tk {

// Decides where Tab and the arrow keys move focus inside a scope.
class FocusTraversalPolicy {
 public:
  virtual ~FocusTraversalPolicy() = default;
  // Traversable descendants of the scope in traversal order.
  virtual std::vector<FocusNode*> sortDescendants(FocusScopeNode& scope) const;
  bool next(FocusNode& current);
  bool previous(FocusNode& current);
  virtual bool inDirection(FocusNode& current, TraversalDirection d);
  static std::vector<FocusNode*> traversalDescendants(FocusScopeNode& scope);

 protected:
  bool move(FocusNode& current, bool forward);
};

// Reading order: rows of nodes that overlap vertically, top to bottom; left to right in a row.
class ReadingOrderTraversalPolicy : public FocusTraversalPolicy {
 public:
  std::vector<FocusNode*> sortDescendants(FocusScopeNode& scope) const override;
};

// The nearest node in a direction from `from`: among those ahead, ones within the band of
// `from` (overlapping it across the direction) first, by distance along the direction;
// otherwise the nearest by centre distance. Null when none lies ahead.
FocusNode* nearestInDirection(const QRectF& from, const std::vector<FocusNode*>& candidates, TraversalDirection d);

}  // namespace tk

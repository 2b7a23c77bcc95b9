#pragma once
#include "toolkit/focus/focus_node.h"
#include "toolkit/scrolling/scroll_alignment.h"

#include <map>

namespace tk {

// Decides where Tab and the arrow keys move focus inside a scope, and what happens at the
// scope's edges (its traversal edge behaviours).
class FocusTraversalPolicy {
 public:
  // Moves focus to a node found by traversal and brings it into view.
  using RequestFocusCallback =
      std::function<void(FocusNode& node, ScrollPositionAlignmentPolicy alignmentPolicy, double alignment)>;

  virtual ~FocusTraversalPolicy() = default;
  // Requests focus on the node, then reveals what took focus in every enclosing scroll view
  // with the given alignment policy and alignment, without animation.
  static void defaultRequestFocus(FocusNode& node, ScrollPositionAlignmentPolicy alignmentPolicy, double alignment);
  // Every move this policy makes goes through it, with alignment 1.0.
  RequestFocusCallback requestFocusCallback = &FocusTraversalPolicy::defaultRequestFocus;

  // Traversable descendants of the scope in traversal order. The members of a traversal group
  // stay together, ordered by the group's policy; the group takes its place among the rest as
  // one item, ordered by the policy governing the scope.
  virtual std::vector<FocusNode*> sortDescendants(FocusScopeNode& scope) const;
  // Orders one level of items (nodes, or group nodes standing for their members); the base
  // keeps tree order.
  virtual std::vector<FocusNode*> sortNodes(std::vector<FocusNode*> nodes) const { return nodes; }
  bool next(FocusNode& current);
  bool previous(FocusNode& current);
  // The directional move: called with the focused node, true when focus moved. Searches the
  // traversable descendants of the node's nearest scope, returns along the last move when it
  // is reversed, and at the scope's edge does what its directional edge behaviour says.
  // Overrides may call this base form and add to it.
  virtual bool inDirection(FocusNode& current, TraversalDirection d);
  // Descendants of `node` that can take focus and are not skipped by traversal, in tree order;
  // the members of nested scopes count, the scope nodes themselves do not.
  static std::vector<FocusNode*> traversalDescendants(FocusNode& node);

  // Forgets the directional moves made inside `scope` (so the next move searches afresh).
  // A scope's history is also forgotten on Tab, and all of it whenever focus changes by
  // other means than this policy.
  void clearDirectionalHistory(const FocusScopeNode& scope);
  bool hasDirectionalHistory(const FocusScopeNode& scope) const;

 protected:
  bool move(FocusNode& current, bool forward);
  // Focuses `node` through requestFocusCallback, revealing it at the edge it was approached
  // from, and notes the focus change as this policy's own.
  void focusByTraversal(FocusNode& node, ScrollPositionAlignmentPolicy alignmentPolicy);

 private:
  struct Step {
    TraversalDirection direction;
    FocusNode* from;
    FocusNode* to;
  };
  FocusNode* leaveScope(FocusScopeNode& scope, FocusNode& current, bool forward);
  FocusNode* atDirectionalEdge(FocusScopeNode& scope, FocusNode& current, TraversalDirection d);
  void forgetIfFocusMovedElsewhere(FocusNode& current);
  // Moves recorded per scope (the scope of the node moved to), most recent last. Pointers are
  // only compared, and used after checking they are still in the focus tree.
  std::map<const FocusScopeNode*, std::vector<Step>> _history;
  const FocusManager* _historyManager = nullptr;
  quint64 _historySerial = 0;
};

// Reading order: rows of nodes that overlap vertically, top to bottom; left to right in a row.
class ReadingOrderTraversalPolicy : public FocusTraversalPolicy {
 public:
  std::vector<FocusNode*> sortNodes(std::vector<FocusNode*> nodes) const override;
};

// The policy governing `node` (its nearest traversal group's, then its scopes', then the
// manager's default), or null for a node outside any manager's tree.
FocusTraversalPolicy* traversalPolicyOf(FocusNode& node);
// The policy set by the nearest traversal group or scope around `node` (itself included), or
// null when none sets one.
FocusTraversalPolicy* declaredTraversalPolicy(FocusNode& node);

// The nearest node in a direction from `from`: among those ahead, ones within the band of
// `from` (overlapping it across the direction) first, by distance along the direction;
// otherwise the nearest by centre distance. Null when none lies ahead.
FocusNode* nearestInDirection(const QRectF& from, const std::vector<FocusNode*>& candidates, TraversalDirection d);

}  // namespace tk

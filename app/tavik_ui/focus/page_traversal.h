#pragma once
#include "toolkit/focus/traversal.h"
#include "toolkit/widgets/component.h"

#include <optional>
#include <vector>

namespace tavik {

// Reading order for Tab; for the arrows, when nothing lies ahead inside the focused node's
// scope, the enclosing scopes are searched outward for the nearest node in that direction
// (never the root scope's own descendants), so a page's edge leads to the bar or sidebar beside it.
class PageTraversalPolicy final : public tk::ReadingOrderTraversalPolicy {
 public:
  bool inDirection(tk::FocusNode& current, tk::TraversalDirection d) override;

  // The nearest node outside `scope` in direction `d` from `rect`, or none.
  tk::FocusNode* findOutside(tk::FocusScopeNode& scope, const QRectF& rect, tk::TraversalDirection d) const;

 private:
  void focusAcross(tk::FocusScopeNode& from, tk::FocusNode& target, tk::TraversalDirection d);
};

namespace page_focus {
// Whether `candidate` may be reached from `scope` while `searched` (an enclosing scope) is
// searched: neither inside nor around the scope, and on no page or layer traversal skips.
bool isOutside(const tk::FocusNode& candidate, const tk::FocusNode& scope, const tk::FocusNode& searched);
bool isUncovered(const tk::FocusNode& candidate, const tk::FocusNode& searched);
// Among the candidates whose centre lies beyond `origin`'s edge in `d` (inclusive), those
// overlapping it across `d` (strictly) first, by the gap along `d` then the centres' distance
// across; otherwise, for left and right only, the nearest across, then along. Up and down never
// jump sideways to a node that does not overlap.
tk::FocusNode* nearestInDirection(const QRectF& origin, const std::vector<tk::FocusNode*>& candidates, tk::TraversalDirection d);
}  // namespace page_focus

// The focus scope around one page: Tab and the arrows at its edges continue in the enclosing
// scope. Its node lives as long as the state.
class PageFocusScope final : public tk::StatefulWidget {
 public:
  explicit PageFocusScope(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PageFocusScopeState final : public tk::State<PageFocusScope> {
 public:
  PageFocusScopeState();
  tk::WidgetRef build(tk::BuildContext& context) override;
  tk::FocusScopeNode& node() { return _node; }

 private:
  tk::FocusScopeNode _node{QStringLiteral("PageFocusScope")};
};

// A node that takes focus by pointer or direct request but that traversal never lands on.
class SkipTraversalFocusNode final : public tk::FocusNode {
 public:
  using tk::FocusNode::FocusNode;
  bool skipTraversal() const override { return true; }
};

}  // namespace tavik

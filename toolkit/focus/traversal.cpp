/*
 * Chooses where focus goes for Tab, Shift+Tab and the arrow keys, and moves it there. Tab moves
 * sort the scope's reachable nodes into one order and step along it; arrow moves compare
 * rectangles and ignore that order. When a scope has nothing further to offer, its edge behaviour
 * decides between wrapping, searching the enclosing scope and staying put. Both kinds of move
 * finish in `focusByTraversal`, which notes the manager's focus change serial. Arrow moves also
 * keep a history of steps per scope so that reversing retraces them, and a serial that no longer
 * matches shows that focus was moved by other means and the history is void.
 */
#include "toolkit/focus/traversal.h"

#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/framework.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tk {

namespace {

TraversalDirection opposite(TraversalDirection d) {
  switch (d) {
    case TraversalDirection::up: return TraversalDirection::down;
    case TraversalDirection::down: return TraversalDirection::up;
    case TraversalDirection::left: return TraversalDirection::right;
    default: return TraversalDirection::left;
  }
}

bool isVertical(TraversalDirection d) { return d == TraversalDirection::up || d == TraversalDirection::down; }

// Up and left reveal a node at the start of its scroll view, down and right at the end.
ScrollPositionAlignmentPolicy alignmentFor(TraversalDirection d) {
  return d == TraversalDirection::up || d == TraversalDirection::left ? ScrollPositionAlignmentPolicy::keepVisibleAtStart
                                                                      : ScrollPositionAlignmentPolicy::keepVisibleAtEnd;
}

// The scope counts as within itself.
bool within(const FocusNode* n, const FocusNode& scope) { return n == &scope || n->isDescendantOf(&scope); }

// Compares addresses and never reads through `n`, so it may be asked about a node that no longer
// exists.
bool contains(const std::vector<FocusNode*>& v, const FocusNode* n) { return std::find(v.begin(), v.end(), n) != v.end(); }

}  // namespace

// Lists the reachable nodes below `node`, parents before children, without `node` itself. Listing
// a node and entering it are separate tests: one that can't be focused may still have reachable
// children, while one that bars its descendants is listed alone.
std::vector<FocusNode*> FocusTraversalPolicy::traversalDescendants(FocusNode& node) {
  std::vector<FocusNode*> out;
  std::function<void(FocusNode&)> walk = [&](FocusNode& n) {
    for (FocusNode* c : n.children()) {
      // A nested scope is no stop of its own; its members are.
      if (c->isTraversable() && !c->isScope()) out.push_back(c);
      if (c->descendantsAreFocusable() && c->descendantsAreTraversable()) walk(*c);
    }
  };
  walk(node);
  return out;
}

// Orders the scope level by level so that a group's members stay together. With A, a group G
// holding B and C, and D in a scope, the policy sorts the units A, G and D, then G is replaced by
// its own sorted members: A, B, C, D if both sorts keep that order.
std::vector<FocusNode*> FocusTraversalPolicy::sortDescendants(FocusScopeNode& scope) const {
  const auto members = traversalDescendants(scope);
  // Each member's unit at the level of `container`: the outermost group between them, or the
  // member itself.
  auto unitIn = [](FocusNode* n, const FocusNode* container) {
    FocusNode* unit = n;
    // Keeps overwriting `unit` on the way up, so the outermost group wins. A group inside another
    // becomes a unit one level down, when the outer group is the container. Nested scopes form no
    // unit; their members are sorted among the container's.
    for (FocusNode* a = n->parent(); a && a != container; a = a->parent())
      if (a->isTraversalGroup()) unit = a;
    return unit;
  };
  std::function<void(const FocusNode*, const FocusTraversalPolicy&, const std::vector<FocusNode*>&,
                     std::vector<FocusNode*>&)>
      sortLevel = [&](const FocusNode* container, const FocusTraversalPolicy& policy,
                      const std::vector<FocusNode*>& nodes, std::vector<FocusNode*>& out) {
        std::vector<FocusNode*> units;
        // Used for lookup only, as its order depends on addresses. `units` keeps the order of
        // first appearance, which gives a stable sort a predictable order for ties.
        std::map<FocusNode*, std::vector<FocusNode*>> inGroup;
        for (FocusNode* n : nodes) {
          FocusNode* u = unitIn(n, container);
          if (u != n) inGroup[u].push_back(n);
          if (!contains(units, u)) units.push_back(u);
        }
        for (FocusNode* u : policy.sortNodes(units)) {
          auto g = inGroup.find(u);
          if (g == inGroup.end()) {
            out.push_back(u);
            continue;
          }
          // The cast holds because `inGroup` has entries only for units that differ from their
          // member, and `unitIn` returns such a unit only for a traversal group.
          auto& group = static_cast<FocusTraversalGroupNode&>(*u);
          // A group without a policy is sorted by the one in force around it. The recursion ends
          // because each container lies below the one before.
          sortLevel(u, group.traversalPolicy ? *group.traversalPolicy : policy, g->second, out);
        }
      };
  // The scope's own level is ordered by the policy that governs the scope.
  const FocusTraversalPolicy* top = this;
  // `this` orders the top level only when the scope has no manager.
  if (FocusManager* m = scope.manager()) top = &m->policyFor(scope);
  std::vector<FocusNode*> out;
  sortLevel(&scope, *top, members, out);
  return out;
}

void FocusTraversalPolicy::defaultRequestFocus(FocusNode& node, ScrollPositionAlignmentPolicy alignmentPolicy,
                                               double alignment) {
  // Must come before the primary focus is read below, or the node being left would be scrolled
  // into view.
  node.requestFocus();
  // A scope hands focus on; reveal what took it.
  FocusManager* m = node.manager();
  FocusNode* shown = m && m->primaryFocus() ? m->primaryFocus() : &node;
  // Nodes made by hand have no context, and an element may be out of the tree; neither can be
  // scrolled to.
  if (shown->context && shown->context->mounted())
    Scrollable::ensureVisible(*shown->context, alignment, Duration(0), nullptr, alignmentPolicy);
}

void FocusTraversalPolicy::focusByTraversal(FocusNode& node, ScrollPositionAlignmentPolicy alignmentPolicy) {
  // Fetched before the request, so that `node` isn't touched again after the callback and
  // listeners have run.
  FocusManager* m = node.manager();
  if (requestFocusCallback) requestFocusCallback(node, alignmentPolicy, 1.0);
  else defaultRequestFocus(node, alignmentPolicy, 1.0);
  if (m) {
    _historyManager = m;
    // Read after the move, so the stored number includes it. If the move takes the serial from 7
    // to 8, 8 is stored; a later click that makes it 9 no longer matches, and the next arrow key
    // drops the history.
    _historySerial = m->focusChangeSerial();
  }
}

void FocusTraversalPolicy::clearDirectionalHistory(const FocusScopeNode& scope) { _history.erase(&scope); }

bool FocusTraversalPolicy::hasDirectionalHistory(const FocusScopeNode& scope) const {
  auto it = _history.find(&scope);
  // An entry can be present but empty, since `inDirection` pops and clears steps without erasing
  // the entry.
  return it != _history.end() && !it->second.empty();
}

// Drops the steps of all scopes, not just the current one's. `inDirection` has to call this before
// it reads the history.
void FocusTraversalPolicy::forgetIfFocusMovedElsewhere(FocusNode& current) {
  const FocusManager* m = current.manager();
  if (m != _historyManager || (m && m->focusChangeSerial() != _historySerial)) _history.clear();
}

// Shared by `next` and `previous`. Returns false when there is no scope or no other node to go to,
// and focus then stays where it is.
bool FocusTraversalPolicy::move(FocusNode& current, bool forward) {
  FocusScopeNode* scope = current.nearestScope();
  if (!scope) return false;
  // Tab starts the directional moves afresh.
  clearDirectionalHistory(*scope);
  auto order = sortDescendants(*scope);
  FocusNode* target = nullptr;
  auto it = std::find(order.begin(), order.end(), &current);
  // True only for a node that is in the order. One that is not, such as the scope itself or a
  // skipped node, enters at the first or last node further down.
  const bool atEdge = it != order.end() && (forward ? std::next(it) == order.end() : it == order.begin());
  // An empty order is treated as an edge too, so a scope with no reachable nodes can still be left
  // through `parentScope`.
  if (order.empty() || atEdge) {
    switch (scope->traversalEdgeBehavior) {
      case TraversalEdgeBehavior::closedLoop:
        if (!order.empty()) target = forward ? order.front() : order.back();
        break;
      case TraversalEdgeBehavior::parentScope: target = leaveScope(*scope, current, forward); break;
      case TraversalEdgeBehavior::leaveView:
      case TraversalEdgeBehavior::stop: break;
    }
  } else if (it == order.end()) {
    target = forward ? order.front() : order.back();
  } else {
    target = forward ? *std::next(it) : *std::prev(it);
  }
  // In a closed loop with a single node the wrap leads back to that node, which doesn't count as a
  // move.
  if (!target || target == &current) return false;
  focusByTraversal(*target, forward ? ScrollPositionAlignmentPolicy::keepVisibleAtEnd
                                    : ScrollPositionAlignmentPolicy::keepVisibleAtStart);
  return true;
}

// The node after (before) `scope` in the enclosing scope's order, skipping the scope's own
// members; at the enclosing scope's edge its own edge behaviour applies.
FocusNode* FocusTraversalPolicy::leaveScope(FocusScopeNode& scope, FocusNode& current, bool forward) {
  FocusScopeNode* parent = scope.enclosingScope();
  // The outermost scope has nothing around it to continue in, so it wraps.
  if (!parent) {
    auto order = sortDescendants(scope);
    return order.empty() ? nullptr : forward ? order.front() : order.back();
  }
  FocusManager* m = parent->manager();
  const auto order = (m ? m->policyFor(*parent) : *this).sortDescendants(*parent);
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  // Start from the focused node; failing that, from the scope's last (first) member.
  std::ptrdiff_t at = std::find(order.begin(), order.end(), &current) - order.begin();
  if (at == n) {
    // With no member listed, these values make the search below start at the first node going
    // forward and at the last going back.
    at = forward ? -1 : n;
    // Forward, each match overwrites the one before, leaving the last member; backward, only the
    // first match is kept. In the order A, s1, s2, B, with s1 and s2 in the scope, `at` becomes 2
    // or 1, and the search finds B or A.
    for (std::ptrdiff_t i = 0; i < n; ++i)
      if (within(order[i], scope) && (forward || at == n)) at = i;
  }
  // Tests each node rather than stepping once, because the enclosing order may place further
  // members of the scope next.
  for (std::ptrdiff_t i = at + (forward ? 1 : -1); i >= 0 && i < n; i += forward ? 1 : -1)
    if (!within(order[i], scope)) return order[i];
  switch (parent->traversalEdgeBehavior) {
    case TraversalEdgeBehavior::closedLoop:
      // The end wrapped to may be a member of `scope` itself.
      return order.empty() ? nullptr : forward ? order.front() : order.back();
    // Goes one scope further out with the same focused node; the recursion stops at the latest at
    // a scope with no parent.
    case TraversalEdgeBehavior::parentScope: return leaveScope(*parent, current, forward);
    case TraversalEdgeBehavior::leaveView:
    case TraversalEdgeBehavior::stop: break;
  }
  return nullptr;
}

bool FocusTraversalPolicy::next(FocusNode& current) { return move(current, true); }
bool FocusTraversalPolicy::previous(FocusNode& current) { return move(current, false); }

// Called when nothing inside `scope` lies ahead. Returns the node to go to instead, or null to
// stay.
FocusNode* FocusTraversalPolicy::atDirectionalEdge(FocusScopeNode& scope, FocusNode& current, TraversalDirection d) {
  switch (scope.directionalTraversalEdgeBehavior) {
    case TraversalEdgeBehavior::closedLoop: {
      // Wrap: search from just beyond the scope's far side, back in the same direction.
      auto candidates = traversalDescendants(scope);
      std::erase(candidates, &current);
      if (candidates.empty()) return nullptr;
      QRectF bounds;
      for (FocusNode* c : candidates) bounds |= c->globalRect();
      QRectF from = current.globalRect();
      // The rectangle keeps its size and its position on the other axis, so nodes in the same row
      // or column are still preferred. Moving right in a scope whose other nodes start at x = 0, a
      // node 40 wide is placed from -41 to -1, and the whole scope then lies ahead of it.
      switch (d) {
        case TraversalDirection::up: from.moveTop(bounds.bottom() + 1); break;
        case TraversalDirection::down: from.moveBottom(bounds.top() - 1); break;
        case TraversalDirection::left: from.moveLeft(bounds.right() + 1); break;
        case TraversalDirection::right: from.moveRight(bounds.left() - 1); break;
      }
      return nearestInDirection(from, candidates, d);
    }
    case TraversalEdgeBehavior::parentScope: {
      FocusScopeNode* parent = scope.enclosingScope();
      // Unlike Tab, which wraps at the outermost scope, an arrow key stays put here.
      if (!parent) return nullptr;
      auto candidates = traversalDescendants(*parent);
      std::erase_if(candidates, [&](FocusNode* c) { return c == &current || within(c, scope); });
      if (FocusNode* t = nearestInDirection(current.globalRect(), candidates, d)) return t;
      // Nothing ahead in the parent either, so the parent's own edge behaviour decides, still
      // measured from the focused node.
      return atDirectionalEdge(*parent, current, d);
    }
    case TraversalEdgeBehavior::leaveView:
    case TraversalEdgeBehavior::stop: break;
  }
  return nullptr;
}

bool FocusTraversalPolicy::inDirection(FocusNode& current, TraversalDirection d) {
  FocusScopeNode* scope = current.nearestScope();
  if (!scope) return false;
  forgetIfFocusMovedElsewhere(current);
  auto candidates = traversalDescendants(*scope);
  std::erase(candidates, &current);
  // The scope itself has focus, so there is no node to measure from. The first reachable node in
  // tree order is taken whatever the direction, and no step is recorded.
  if (&current == scope) {
    if (candidates.empty()) return false;
    focusByTraversal(*candidates.front(), alignmentFor(d));
    return true;
  }
  // Reversing the last move returns to the node it came from.
  if (auto h = _history.find(scope); h != _history.end() && !h->second.empty()) {
    // A copy, because `pop_back` below destroys the stored step.
    const Step last = h->second.back();
    // After Down from A to B the last step is down, A, B. Up at B then returns to A even if
    // another node above is nearer.
    if (last.to == &current && last.direction == opposite(d)) {
      // Only a node still reachable from here may be focused: the pointer may be stale.
      FocusScopeNode* reach = scope;
      // The step may have begun in an enclosing scope, so the check covers as many scopes as an
      // arrow key could leave from here.
      while (reach->directionalTraversalEdgeBehavior == TraversalEdgeBehavior::parentScope && reach->enclosingScope())
        reach = reach->enclosingScope();
      if (contains(traversalDescendants(*reach), last.from)) {
        // Removed before focus moves, as the callback and listeners run during the move. The step
        // below it ends at the node being returned to, so a second reversal can go on retracing.
        h->second.pop_back();
        focusByTraversal(*last.from, alignmentFor(d));
        return true;
      }
      // With the origin gone the trail is broken, and the search by position below takes over.
      h->second.clear();
    } else if (last.to != &current || isVertical(last.direction) != isVertical(d)) {
      h->second.clear();
    }
  }
  FocusNode* target = nearestInDirection(current.globalRect(), candidates, d);
  if (!target) target = atDirectionalEdge(*scope, current, d);
  if (!target || target == &current) return false;
  // Steps are filed under the scope of the node landed on, because that is where the next arrow
  // key looks them up.
  FocusScopeNode* landing = target->nearestScope();
  focusByTraversal(*target, alignmentFor(d));
  // Recorded only if focus really ended on the target; a request callback may have put it
  // elsewhere, and the step would then be false.
  if (landing && current.manager() && current.manager()->primaryFocus() == target)
    _history[landing].push_back(Step{d, &current, target});
  return true;
}

std::vector<FocusNode*> ReadingOrderTraversalPolicy::sortNodes(std::vector<FocusNode*> nodes) const {
  // Rows: a node joins the row whose vertical band it overlaps; rows go top to bottom.
  std::stable_sort(nodes.begin(), nodes.end(), [](FocusNode* a, FocusNode* b) {
    return a->globalRect().top() < b->globalRect().top();
  });
  std::vector<std::vector<FocusNode*>> rows;
  std::vector<std::pair<double, double>> bands;
  for (FocusNode* n : nodes) {
    const QRectF r = n->globalRect();
    bool placed = false;
    // A row keeps the band of its first node and doesn't grow. With nodes spanning 0 to 20, 15 to
    // 40 and 30 to 50, the second joins the first, but the third starts a new row although it
    // overlaps the second. Bands that merely touch don't overlap.
    for (size_t i = 0; i < rows.size() && !placed; ++i)
      if (r.top() < bands[i].second && r.bottom() > bands[i].first) {
        rows[i].push_back(n);
        placed = true;
      }
    if (!placed) {
      rows.push_back({n});
      bands.emplace_back(r.top(), r.bottom());
    }
  }
  std::vector<FocusNode*> out;
  for (auto& row : rows) {
    // Stable, so nodes with the same left edge stay in order of their tops.
    std::stable_sort(row.begin(), row.end(), [](FocusNode* a, FocusNode* b) {
      return a->globalRect().left() < b->globalRect().left();
    });
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

FocusTraversalPolicy* traversalPolicyOf(FocusNode& node) {
  if (FocusManager* m = node.manager()) return &m->policyFor(node);
  return declaredTraversalPolicy(node);
}

// Walks up from the node, itself included, and takes the first policy met, on a group or a scope
// alike; those without one are passed over. The policy remains owned by the node that holds it.
// Null when none is declared.
FocusTraversalPolicy* declaredTraversalPolicy(FocusNode& node) {
  for (FocusNode* a = &node; a; a = a->parent()) {
    if (a->isTraversalGroup() && static_cast<FocusTraversalGroupNode*>(a)->traversalPolicy)
      return static_cast<FocusTraversalGroupNode*>(a)->traversalPolicy.get();
    if (a->isScope() && static_cast<FocusScopeNode*>(a)->traversalPolicy)
      return static_cast<FocusScopeNode*>(a)->traversalPolicy.get();
  }
  return nullptr;
}

FocusNode* nearestInDirection(const QRectF& from, const std::vector<FocusNode*>& candidates, TraversalDirection d) {
  const bool vertical = d == TraversalDirection::up || d == TraversalDirection::down;
  // The half unit of slack lets neighbours overlap slightly through rounding. The centre test
  // still requires a candidate to lie ahead.
  auto ahead = [&](const QRectF& r) {
    switch (d) {
      case TraversalDirection::up: return r.center().y() < from.center().y() && r.bottom() <= from.top() + 0.5;
      case TraversalDirection::down: return r.center().y() > from.center().y() && r.top() >= from.bottom() - 0.5;
      case TraversalDirection::left: return r.center().x() < from.center().x() && r.right() <= from.left() + 0.5;
      default: return r.center().x() > from.center().x() && r.left() >= from.right() - 0.5;
    }
  };
  auto inBand = [&](const QRectF& r) {
    return vertical ? r.left() < from.right() && r.right() > from.left()
                    : r.top() < from.bottom() && r.bottom() > from.top();
  };
  // The distance between facing edges, used for nodes in the band; the others are scored by the
  // distance between centres.
  auto gap = [&](const QRectF& r) {
    switch (d) {
      case TraversalDirection::up: return from.top() - r.bottom();
      case TraversalDirection::down: return r.top() - from.bottom();
      case TraversalDirection::left: return from.left() - r.right();
      default: return r.left() - from.right();
    }
  };
  FocusNode* best = nullptr;
  double bestScore = std::numeric_limits<double>::infinity();
  bool bestInBand = false;
  for (FocusNode* c : candidates) {
    const QRectF r = c->globalRect();
    if (!ahead(r)) continue;
    const bool band = inBand(r);
    const QPointF dc = r.center() - from.center();
    const double score = band ? gap(r) : std::hypot(dc.x(), dc.y());
    // A node in the band beats one outside it whatever the scores. Going down from a 100 by 20
    // rectangle at the origin, a node straight below with its top at 200 scores 180 and still wins
    // over one to the side that scores 114. On equal scores the earlier candidate stays.
    if ((band && !bestInBand) || (band == bestInBand && score < bestScore)) {
      best = c;
      bestScore = score;
      bestInBand = band;
    }
  }
  // Null when no candidate lies ahead, which sends `inDirection` to the scope's edge behaviour.
  return best;
}

}  // namespace tk

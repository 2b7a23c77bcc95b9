/*
 * Carries arrow navigation past the edge of a focus scope. The inherited reading-order policy gets
 * the first try; when it finds nothing, the enclosing scopes are walked outward, their nodes
 * filtered by ancestry and ranked by geometry, and the winner is focused. The helpers compare
 * global rectangles, with y growing downward, so nodes of different scopes can be measured against
 * each other. PageFocusScope supplies scopes whose edges hand over to the parent scope.
 */
#include "app/tavik_ui/focus/page_traversal.h"

#include "toolkit/widgets/focus_widgets.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace page_focus {

namespace {

bool vertical(tk::TraversalDirection d) { return d == tk::TraversalDirection::up || d == tk::TraversalDirection::down; }

// Measures between the facing edges and clamps overlap to zero: going right from an origin that
// ends at x 100, a node starting at 130 scores 30 and one starting at 90 scores 0.
double along(const QRectF& o, const QRectF& r, tk::TraversalDirection d) {
  double gap = 0;
  switch (d) {
    case tk::TraversalDirection::up: gap = o.top() - r.bottom(); break;
    case tk::TraversalDirection::right: gap = r.left() - o.right(); break;
    case tk::TraversalDirection::down: gap = r.top() - o.bottom(); break;
    case tk::TraversalDirection::left: gap = o.left() - r.right(); break;
  }
  return std::max(0.0, gap);
}

double across(const QRectF& o, const QRectF& r, tk::TraversalDirection d) {
  return vertical(d) ? std::abs(r.center().x() - o.center().x()) : std::abs(r.center().y() - o.center().y());
}

// The centre decides, not the near edge, so a node may overlap the origin and still be ahead:
// below an origin ending at y 50, a node from 40 to 70 counts, its centre being 55.
bool isAhead(const QRectF& o, const QRectF& r, tk::TraversalDirection d) {
  const QPointF c = r.center();
  switch (d) {
    case tk::TraversalDirection::up: return c.y() <= o.top();
    case tk::TraversalDirection::right: return c.x() >= o.right();
    case tk::TraversalDirection::down: return c.y() >= o.bottom();
    case tk::TraversalDirection::left: return c.x() <= o.left();
  }
  return false;
}

bool isInBand(const QRectF& o, const QRectF& r, tk::TraversalDirection d) {
  if (vertical(d)) return r.right() > o.left() && r.left() < o.right();
  return r.bottom() > o.top() && r.top() < o.bottom();
}

}  // namespace

// The searched scope is tested before the skip check, so its own skipTraversal() never rules out
// its nodes. Only scopes between it and the candidate do.
bool isUncovered(const tk::FocusNode& candidate, const tk::FocusNode& searched) {
  for (const tk::FocusNode* a = candidate.parent(); a; a = a->parent()) {
    if (a == &searched) return true;
    // A page or layer that traversal must not enter.
    if (a->isScope() && a->skipTraversal()) return false;
  }
  return true;
}

bool isOutside(const tk::FocusNode& candidate, const tk::FocusNode& scope, const tk::FocusNode& searched) {
  if (candidate.isDescendantOf(&scope)) return false;
  // A node around the scope contains the origin rather than lying beside it, so it is no target
  // either.
  if (scope.isDescendantOf(&candidate)) return false;
  return isUncovered(candidate, searched);
}

tk::FocusNode* nearestInDirection(const QRectF& origin, const std::vector<tk::FocusNode*>& candidates, tk::TraversalDirection d) {
  struct Scored {
    tk::FocusNode* node;
    double along, across;
    bool band;
  };
  std::vector<Scored> ahead;
  for (tk::FocusNode* c : candidates) {
    const QRectF r = c->globalRect();
    if (!isAhead(origin, r, d)) continue;
    ahead.push_back({c, along(origin, r, d), across(origin, r, d), isInBand(origin, r, d)});
  }
  std::vector<Scored> band;
  std::copy_if(ahead.begin(), ahead.end(), std::back_inserter(band), [](const Scored& s) { return s.band; });
  if (!band.empty()) {
    // A gap of 10 beats one of 20 however far off centre the nearer node is. The sort is stable,
    // so full ties keep the candidates' order.
    std::stable_sort(band.begin(), band.end(),
                     [](const Scored& a, const Scored& b) { return a.along != b.along ? a.along < b.along : a.across < b.across; });
    return band.front().node;
  }
  if (vertical(d) || ahead.empty()) return nullptr;
  // Here the order is reversed: going right, a node 40 off centre and 200 away beats one 60 off
  // centre and 10 away.
  std::stable_sort(ahead.begin(), ahead.end(),
                   [](const Scored& a, const Scored& b) { return a.across != b.across ? a.across < b.across : a.along < b.along; });
  return ahead.front().node;
}

}  // namespace page_focus

bool PageTraversalPolicy::inDirection(tk::FocusNode& current, tk::TraversalDirection d) {
  // A focused scope node counts as its own scope, so the outward search starts from it and not
  // from its parent.
  tk::FocusScopeNode* scope = current.isScope() ? static_cast<tk::FocusScopeNode*>(&current) : current.enclosingScope();
  if (!scope) return ReadingOrderTraversalPolicy::inDirection(current, d);
  if (ReadingOrderTraversalPolicy::inDirection(current, d)) return true;
  tk::FocusNode* target = findOutside(*scope, current.globalRect(), d);
  if (!target) return false;
  focusAcross(*scope, *target, d);
  return true;
}

tk::FocusNode* PageTraversalPolicy::findOutside(tk::FocusScopeNode& scope, const QRectF& rect, tk::TraversalDirection d) const {
  // The root scope itself is never searched.
  tk::FocusNode* root = &scope;
  while (root->parent()) root = root->parent();
  // `from` trails one scope behind `a`, so holdsFocus is checked on the scope being left before
  // the one around it is searched. With root, shell and page nested, a search from the page covers
  // the shell and stops at the root.
  for (tk::FocusScopeNode *from = &scope, *a = scope.enclosingScope(); a && a != root; from = a, a = a->enclosingScope()) {
    if (from->holdsFocus) break;  // a sheet or dialog keeps the arrows inside it
    std::vector<tk::FocusNode*> kept;
    // A scope that cannot take focus adds no candidates, but the walk still goes on to the scope
    // around it.
    if (a->canRequestFocus() && a->descendantsAreFocusable())
      for (tk::FocusNode* c : traversalDescendants(*a))
        if (c != &scope && page_focus::isOutside(*c, scope, *a)) kept.push_back(c);
    // The innermost scope with a match wins, even if a scope further out has a nearer node.
    if (tk::FocusNode* found = page_focus::nearestInDirection(rect, kept, d)) return found;
  }
  return nullptr;
}

void PageTraversalPolicy::focusAcross(tk::FocusScopeNode& from, tk::FocusNode& target, tk::TraversalDirection d) {
  // A later move back starts afresh on both sides.
  clearDirectionalHistory(from);
  // The target may be under another policy, so its history is cleared through that one.
  if (tk::FocusScopeNode* targetScope = target.enclosingScope())
    if (tk::FocusTraversalPolicy* policy = tk::traversalPolicyOf(target)) policy->clearDirectionalHistory(*targetScope);
  const bool towardStart = d == tk::TraversalDirection::up || d == tk::TraversalDirection::left;
  focusByTraversal(target, towardStart ? tk::ScrollPositionAlignmentPolicy::keepVisibleAtStart
                                       : tk::ScrollPositionAlignmentPolicy::keepVisibleAtEnd);
}

std::unique_ptr<tk::StateBase> PageFocusScope::createState() const { return std::make_unique<PageFocusScopeState>(); }

PageFocusScopeState::PageFocusScopeState() {
  _node.traversalEdgeBehavior = tk::TraversalEdgeBehavior::parentScope;
  _node.directionalTraversalEdgeBehavior = tk::TraversalEdgeBehavior::parentScope;
}

tk::WidgetRef PageFocusScopeState::build(tk::BuildContext&) {
  auto scope = tk::make<tk::FocusScope>(widget().child, &_node);
  // These repeat the constructor's settings on the node; change both together so that widget and
  // node agree.
  scope->traversalEdgeBehavior = tk::TraversalEdgeBehavior::parentScope;
  scope->directionalTraversalEdgeBehavior = tk::TraversalEdgeBehavior::parentScope;
  return scope;
}

}  // namespace tavik

#include "toolkit/focus/traversal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tk {

std::vector<FocusNode*> FocusTraversalPolicy::traversalDescendants(FocusScopeNode& scope) {
  std::vector<FocusNode*> out;
  std::function<void(FocusNode&)> walk = [&](FocusNode& n) {
    for (FocusNode* c : n.children()) {
      // A nested scope is no stop of its own; its members are.
      if (c->isTraversable() && !c->isScope()) out.push_back(c);
      if (c->descendantsAreFocusable()) walk(*c);
    }
  };
  walk(scope);
  return out;
}

std::vector<FocusNode*> FocusTraversalPolicy::sortDescendants(FocusScopeNode& scope) const {
  return traversalDescendants(scope);
}

bool FocusTraversalPolicy::move(FocusNode& current, bool forward) {
  FocusScopeNode* scope = current.nearestScope();
  if (!scope) return false;
  auto order = sortDescendants(*scope);
  if (order.empty()) return false;
  auto it = std::find(order.begin(), order.end(), &current);
  FocusNode* target;
  if (it == order.end()) target = forward ? order.front() : order.back();
  else if (forward) target = std::next(it) == order.end() ? order.front() : *std::next(it);
  else target = it == order.begin() ? order.back() : *std::prev(it);
  if (target == &current) return false;
  target->requestFocus();
  return true;
}

bool FocusTraversalPolicy::next(FocusNode& current) { return move(current, true); }
bool FocusTraversalPolicy::previous(FocusNode& current) { return move(current, false); }

bool FocusTraversalPolicy::inDirection(FocusNode& current, TraversalDirection d) {
  FocusScopeNode* scope = current.isScope() ? static_cast<FocusScopeNode*>(&current) : current.enclosingScope();
  if (!scope) return false;
  auto candidates = traversalDescendants(*scope);
  candidates.erase(std::remove(candidates.begin(), candidates.end(), &current), candidates.end());
  if (&current == scope) {
    if (candidates.empty()) return false;
    candidates.front()->requestFocus();
    return true;
  }
  FocusNode* target = nearestInDirection(current.globalRect(), candidates, d);
  if (!target) return false;
  target->requestFocus();
  return true;
}

std::vector<FocusNode*> ReadingOrderTraversalPolicy::sortDescendants(FocusScopeNode& scope) const {
  auto nodes = traversalDescendants(scope);
  // Rows: a node joins the row whose vertical band it overlaps; rows go top to bottom.
  std::stable_sort(nodes.begin(), nodes.end(), [](FocusNode* a, FocusNode* b) {
    return a->globalRect().top() < b->globalRect().top();
  });
  std::vector<std::vector<FocusNode*>> rows;
  std::vector<std::pair<double, double>> bands;
  for (FocusNode* n : nodes) {
    const QRectF r = n->globalRect();
    bool placed = false;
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
    std::stable_sort(row.begin(), row.end(), [](FocusNode* a, FocusNode* b) {
      return a->globalRect().left() < b->globalRect().left();
    });
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

FocusNode* nearestInDirection(const QRectF& from, const std::vector<FocusNode*>& candidates, TraversalDirection d) {
  const bool vertical = d == TraversalDirection::up || d == TraversalDirection::down;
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
    if ((band && !bestInBand) || (band == bestInBand && score < bestScore)) {
      best = c;
      bestScore = score;
      bestInBand = band;
    }
  }
  return best;
}

}  // namespace tk

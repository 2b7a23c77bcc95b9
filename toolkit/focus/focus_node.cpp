/*
 * Keeps the focus tree and routes keys through it. Nodes link to one another by raw pointers and
 * find their manager by walking to the top, where the root scope holds it, so a node outside that
 * tree has no manager and can't take focus. A new focus is set through the manager's setPrimary,
 * which updates the history of the scopes above before it tells listeners. Key events bubble up
 * from the focused node, and Tab or arrow presses that nothing takes on the way move the focus.
 */
#include "toolkit/focus/focus_node.h"

#include "toolkit/focus/actions.h"
#include "toolkit/focus/traversal.h"

#include <algorithm>

namespace tk {

bool SingleActivator::accepts(const KeyEvent& e) const {
  if (e.type == KeyEvent::Type::up || (e.type == KeyEvent::Type::repeat && !includeRepeats)) return false;
  const auto relevant = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  // Just the four listed modifiers count, and they must match exactly: an activator for Alt+Left
  // rejects Ctrl+Alt+Left, yet a keypad flag in the event makes no difference.
  return e.key == key && (e.modifiers & relevant) == (modifiers & relevant);
}

FocusNode::FocusNode(QString label) : debugLabel(std::move(label)) {}

FocusNode::~FocusNode() {
  // Must come before any unlinking, because the manager finds the fallback scope through this
  // node's parents. The loop below runs over a copy, since setParent erases from _children.
  if (FocusManager* m = manager()) m->nodeGone(this);
  for (FocusNode* c : std::vector<FocusNode*>(_children)) c->setParent(nullptr);
  setParent(nullptr);
}

void FocusNode::setParent(FocusNode* parent) {
  if (parent == _parent) return;
  if (_parent) {
    // Runs while the old parent is still linked, since manager() and the fallback scope are both
    // found through it. The histories are purged before _parent changes for the same reason, and
    // lose the whole subtree, which moves along with the node.
    if (FocusManager* m = manager(); m && hasFocus()) m->nodeGone(this);
    auto& v = _parent->_children;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    for (FocusNode* a : ancestors())
      if (a->isScope()) {
        auto& h = static_cast<FocusScopeNode*>(a)->focusHistory;
        h.erase(std::remove_if(h.begin(), h.end(), [this](FocusNode* n) { return n == this || n->isDescendantOf(this); }),
                h.end());
      }
  }
  _parent = parent;
  if (parent) parent->_children.push_back(this);
}

std::vector<FocusNode*> FocusNode::ancestors() const {
  std::vector<FocusNode*> out;
  for (FocusNode* p = _parent; p; p = p->_parent) out.push_back(p);
  return out;
}

std::vector<FocusNode*> FocusNode::descendants() const {
  std::vector<FocusNode*> out;
  for (FocusNode* c : _children) {
    out.push_back(c);
    auto d = c->descendants();
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

// Strict: a node isn't its own descendant, so callers that mean the whole subtree test equality as
// well.
bool FocusNode::isDescendantOf(const FocusNode* n) const {
  for (FocusNode* p = _parent; p; p = p->_parent)
    if (p == n) return true;
  return false;
}

bool FocusNode::skipTraversal() const {
  if (_skipTraversal) return true;
  for (FocusNode* a = _parent; a; a = a->_parent)
    if (!a->_descendantsAreTraversable) return true;
  return false;
}

bool FocusNode::canRequestFocus() const {
  if (!_canRequestFocus) return false;
  for (FocusNode* a = _parent; a; a = a->_parent)
    if (!a->_descendantsAreFocusable) return false;
  return true;
}

void FocusNode::setDescendantsAreFocusable(bool v) {
  _descendantsAreFocusable = v;
  if (!v)
    if (FocusManager* m = manager(); m && m->primaryFocus() && m->primaryFocus()->isDescendantOf(this))
      m->primaryFocus()->unfocus();
}

FocusManager* FocusNode::manager() const {
  const FocusNode* top = this;
  while (top->_parent) top = top->_parent;
  return top->_ownerManager;
}

bool FocusNode::hasPrimaryFocus() const {
  FocusManager* m = manager();
  return m && m->primaryFocus() == this;
}

bool FocusNode::hasFocus() const {
  FocusManager* m = manager();
  return m && m->primaryFocus() && (m->primaryFocus() == this || m->primaryFocus()->isDescendantOf(this));
}

FocusScopeNode* FocusNode::enclosingScope() const {
  for (FocusNode* p = _parent; p; p = p->_parent)
    if (p->isScope()) return static_cast<FocusScopeNode*>(p);
  return nullptr;
}

FocusScopeNode* FocusNode::nearestScope() { return isScope() ? static_cast<FocusScopeNode*>(this) : enclosingScope(); }

// Does nothing outside a managed tree, and the request isn't remembered. A scope passes the
// request down to its last usable child, possibly through several scopes; a scope can hold focus
// itself even when canRequestFocus() is false.
void FocusNode::requestFocus() {
  FocusManager* m = manager();
  if (!m) return;
  if (isScope()) {
    // A scope hands focus to the descendant that had it last; one that can no longer take it
    // (disabled meanwhile) leaves it with the scope, so keys still reach what the scope holds.
    FocusNode* c = static_cast<FocusScopeNode*>(this)->focusedChild();
    if (c && c != this && (c->isScope() || c->canRequestFocus())) {
      c->requestFocus();
      return;
    }
  }
  if (!canRequestFocus() && !isScope()) return;
  m->setPrimary(this);
}

void FocusNode::unfocus() {
  FocusManager* m = manager();
  if (!m || !hasFocus()) return;
  FocusScopeNode* scope = enclosingScope();
  // Uses setPrimary and not requestFocus, because the scope would otherwise hand focus straight
  // back to the node it remembers last. That history entry stays, so a later requestFocus on the
  // scope can return to it.
  m->setPrimary(scope ? static_cast<FocusNode*>(scope) : &m->rootScope());
}

FocusNode* FocusScopeNode::focusedChild() const { return focusHistory.empty() ? nullptr : focusHistory.back(); }

void FocusScopeNode::setFirstFocus(FocusNode* n) {
  // Removes an earlier entry first, so a node occurs once and the back of the list is the most
  // recent.
  focusHistory.erase(std::remove(focusHistory.begin(), focusHistory.end(), n), focusHistory.end());
  focusHistory.push_back(n);
}

// Groups nodes for traversal without being a stop itself. Nodes below are unaffected, as they
// consult the descendant flags of their ancestors and not these two.
FocusTraversalGroupNode::FocusTraversalGroupNode(QString label) : FocusNode(std::move(label)) {
  _canRequestFocus = false;
  _skipTraversal = true;
}

// ---- manager

FocusManager::FocusManager() : _root(std::make_unique<FocusScopeNode>(QStringLiteral("root"))) {
  _root->_ownerManager = this;
  _root->traversalPolicy = std::make_shared<ReadingOrderTraversalPolicy>();
}

FocusManager::~FocusManager() {
  // Cleared first so that detaching the children finds no focus to move. The owner pointer is
  // cleared last, so the root's own destructor finds no manager to call back.
  _primary = nullptr;
  for (FocusNode* c : std::vector<FocusNode*>(_root->children())) c->setParent(nullptr);
  _root->_ownerManager = nullptr;
}

FocusManager& FocusManager::instance() {
  static FocusManager m;
  return m;
}

void FocusManager::setPrimary(FocusNode* n) {
  if (n == _primary) return;
  FocusNode* old = _primary;
  _primary = n;
  ++_serial;
  // Each scope on the way up remembers the focused node or the scope below it that holds it,
  // never a plain node in between: handing focus back follows scope by scope to this node.
  if (n) {
    // With a field in a page's scope below the root, the page's scope records the field and the
    // root records the page's scope; a later requestFocus on the root then goes to the page's
    // scope and on to the field.
    FocusNode* holder = n;
    for (FocusScopeNode* s = n->enclosingScope(); s; s = s->enclosingScope()) {
      s->setFirstFocus(holder);
      holder = s;
    }
  }
  std::vector<FocusNode*> touched;
  for (FocusNode* x : {old, n}) {
    if (!x) continue;
    touched.push_back(x);
    for (FocusNode* a : x->ancestors()) touched.push_back(a);
  }
  // Old and new focus can share ancestors; removing duplicates notifies a shared one once.
  // Listeners run after _primary is updated, so hasFocus() gives them the new state.
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (FocusNode* t : touched) t->notifyListeners();
  _focusChanged.call(old, n);
}

void FocusManager::nodeGone(FocusNode* n) {
  for (FocusNode* a : n->ancestors())
    if (a->isScope()) {
      auto& h = static_cast<FocusScopeNode*>(a)->focusHistory;
      h.erase(std::remove_if(h.begin(), h.end(), [n](FocusNode* x) { return x == n || x->isDescendantOf(n); }), h.end());
    }
  if (_primary && (_primary == n || _primary->isDescendantOf(n))) {
    FocusScopeNode* scope = n->enclosingScope();
    // Cleared so that setPrimary doesn't take the departing node for the old focus: that node gets
    // no notification, and the focus-changed callback receives null for it.
    _primary = nullptr;
    setPrimary(scope ? static_cast<FocusNode*>(scope) : _root.get());
  }
}

FocusTraversalPolicy& FocusManager::policyFor(FocusNode& n) {
  FocusTraversalPolicy* declared = declaredTraversalPolicy(n);
  return declared ? *declared : *_root->traversalPolicy;
}

bool FocusManager::nextFocus() {
  FocusNode& from = _primary ? *_primary : *_root;
  return policyFor(from).next(from);
}
bool FocusManager::previousFocus() {
  FocusNode& from = _primary ? *_primary : *_root;
  return policyFor(from).previous(from);
}
bool FocusManager::focusInDirection(TraversalDirection d) {
  FocusNode& from = _primary ? *_primary : *_root;
  return policyFor(from).inDirection(from, d);
}

void FocusManager::handlePointerDown() { _movedByKey.setValue(false); }

KeyEventResult FocusManager::handleKeyEvent(const KeyEvent& e) {
  // Bubble: each node's own handler, then its shortcuts, from the focused node to the root.
  // An intent is carried out by the action nearest the focused node, wherever the shortcut sat.
  FocusNode* focus = _primary ? _primary : _root.get();
  for (FocusNode* n = focus; n; n = n->parent()) {
    if (n->onKeyEvent) {
      const KeyEventResult r = n->onKeyEvent(*n, e);
      if (r == KeyEventResult::handled) return r;
      if (r == KeyEventResult::skipRemainingHandlers) return KeyEventResult::ignored;
    }
    // A shortcut whose action is absent or disabled doesn't end the search; the loop goes on to
    // the next shortcut and then to the parent.
    for (auto& [activator, intent] : n->shortcuts)
      if (activator.accepts(e) && maybeInvoke(focus, *intent)) return KeyEventResult::handled;
  }
  if (e.type == KeyEvent::Type::up) return KeyEventResult::ignored;
  // Shift isn't in the mask, so Shift+Tab still gets through to move backwards.
  const bool plain = (e.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
  if (!plain) return KeyEventResult::ignored;
  bool moved = false;
  switch (e.key) {
    case Qt::Key_Tab: moved = (e.modifiers & Qt::ShiftModifier) ? previousFocus() : nextFocus(); break;
    case Qt::Key_Backtab: moved = previousFocus(); break;
    case Qt::Key_Up: moved = focusInDirection(TraversalDirection::up); break;
    case Qt::Key_Down: moved = focusInDirection(TraversalDirection::down); break;
    case Qt::Key_Left: moved = focusInDirection(TraversalDirection::left); break;
    case Qt::Key_Right: moved = focusInDirection(TraversalDirection::right); break;
    default: return KeyEventResult::ignored;
  }
  // Tab marks keyboard use even when there is nowhere to go, while an arrow key does so only if it
  // moved the focus.
  if (moved || e.key == Qt::Key_Tab || e.key == Qt::Key_Backtab) _movedByKey.setValue(true);
  return moved ? KeyEventResult::handled : KeyEventResult::ignored;
}

// ---- actions

Action* findAction(FocusNode* from, const Intent& intent) {
  // typeid on a polymorphic reference gives the dynamic type, so an action is found under the
  // exact intent class it was registered for. The nearest non-null entry wins even if its action
  // is disabled; maybeInvoke then returns false without trying further up.
  const std::type_index t(typeid(intent));
  for (FocusNode* n = from; n; n = n->parent())
    if (auto it = n->actions.find(t); it != n->actions.end() && it->second) return it->second.get();
  return nullptr;
}

bool maybeInvoke(FocusNode* from, const Intent& intent) {
  Action* a = findAction(from, intent);
  if (!a || !a->isEnabled(intent)) return false;
  a->invoke(intent);
  return true;
}

}  // namespace tk

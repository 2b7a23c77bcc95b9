#pragma once
#include "toolkit/foundation/listenable.h"

#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace tk {

struct KeyEvent {
  enum class Type { down, repeat, up };
  Type type = Type::down;
  int key = 0;  // Qt::Key
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text;
};

enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

class Intent;
class Action;
class FocusScopeNode;
class FocusManager;
class Element;

// A key with required modifiers; other modifiers must be up. Repeats count when asked.
struct SingleActivator {
  int key = 0;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  bool includeRepeats = true;
  bool accepts(const KeyEvent& e) const;
};

// A place in the focus tree. Nodes are owned by whoever creates them (a state, a test);
// destroying a node detaches it and its children and moves focus away from it.
class FocusNode : public ChangeNotifier {
 public:
  explicit FocusNode(QString debugLabel = {});
  ~FocusNode() override;
  FocusNode(const FocusNode&) = delete;
  FocusNode& operator=(const FocusNode&) = delete;

  QString debugLabel;
  std::function<KeyEventResult(FocusNode&, const KeyEvent&)> onKeyEvent;
  // The node's rectangle in global coordinates, used by traversal (set by its widget).
  std::function<QRectF()> rect;
  // The element of the widget that placed the node in the tree (null for nodes made by hand).
  Element* context = nullptr;
  // Shortcuts map keys to intents; actions carry them out. Both are looked up along the
  // chain from the focused node to the root.
  std::vector<std::pair<SingleActivator, std::shared_ptr<Intent>>> shortcuts;
  std::map<std::type_index, std::shared_ptr<Action>> actions;

  void setParent(FocusNode* parent);
  FocusNode* parent() const { return _parent; }
  const std::vector<FocusNode*>& children() const { return _children; }
  std::vector<FocusNode*> ancestors() const;
  std::vector<FocusNode*> descendants() const;
  bool isDescendantOf(const FocusNode* n) const;

  virtual bool canRequestFocus() const;
  // Notifies only on a change: widgets set the flag on every build, and listeners that
  // rebuild on a notification would otherwise never settle.
  void setCanRequestFocus(bool v) {
    if (v == _canRequestFocus) return;
    _canRequestFocus = v;
    notifyListeners();
  }
  // True when the node's own flag says so or an ancestor keeps its descendants out of
  // traversal. A skipped node still takes focus by a direct request.
  virtual bool skipTraversal() const;
  void setSkipTraversal(bool v) { _skipTraversal = v; }
  bool descendantsAreFocusable() const { return _descendantsAreFocusable; }
  void setDescendantsAreFocusable(bool v);
  // False keeps every descendant out of Tab and arrow traversal; they stay focusable.
  bool descendantsAreTraversable() const { return _descendantsAreTraversable; }
  void setDescendantsAreTraversable(bool v) { _descendantsAreTraversable = v; }
  // Whether the node may be reached by traversal: focusable and not skipped.
  bool isTraversable() const { return canRequestFocus() && !skipTraversal(); }

  bool hasFocus() const;
  bool hasPrimaryFocus() const;
  FocusScopeNode* enclosingScope() const;
  FocusScopeNode* nearestScope();
  FocusManager* manager() const;
  void requestFocus();
  void unfocus();
  QRectF globalRect() const { return rect ? rect() : QRectF(); }
  virtual bool isScope() const { return false; }
  virtual bool isTraversalGroup() const { return false; }

 protected:
  FocusNode* _parent = nullptr;
  std::vector<FocusNode*> _children;
  bool _canRequestFocus = true, _skipTraversal = false, _descendantsAreFocusable = true,
       _descendantsAreTraversable = true;
  FocusManager* _ownerManager = nullptr;  // set on a manager's root scope only
  friend class FocusManager;
};

class FocusTraversalPolicy;

// What traversal does at the edge of a scope: wrap to the other end (closedLoop), stay
// (stop; leaveView acts the same, the view being the whole window), or continue in the
// enclosing scope's traversal past this scope (parentScope).
enum class TraversalEdgeBehavior { closedLoop, leaveView, parentScope, stop };

// A group of nodes that remembers which of its descendants had focus last; focusing the scope
// focuses that one. Traversal stays inside the scope unless its edge behaviours say otherwise.
class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  bool isScope() const override { return true; }
  FocusNode* focusedChild() const;
  std::shared_ptr<FocusTraversalPolicy> traversalPolicy;
  // Tab and Shift+Tab at the first or last node.
  TraversalEdgeBehavior traversalEdgeBehavior = TraversalEdgeBehavior::closedLoop;
  // An arrow key with nothing ahead inside the scope.
  TraversalEdgeBehavior directionalTraversalEdgeBehavior = TraversalEdgeBehavior::stop;
  // A modal layer (a route over a barrier): no traversal, by Tab or by the arrows, leaves it.
  bool holdsFocus = false;
  // Descendants in focus order of the last ones focused, most recent last.
  std::vector<FocusNode*> focusHistory;
  void setFirstFocus(FocusNode* n);
};

// A node that takes no focus and carries the traversal policy for the nodes below it (the
// nearest group's policy governs a node, before any scope's).
class FocusTraversalGroupNode final : public FocusNode {
 public:
  explicit FocusTraversalGroupNode(QString debugLabel = {});
  bool isTraversalGroup() const override { return true; }
  std::shared_ptr<FocusTraversalPolicy> traversalPolicy;
};

enum class TraversalDirection { up, right, down, left };

// Owns the root scope and the primary focus; dispatches key events from the focused node to
// the root. Tab, Shift+Tab and the arrow keys move focus when no one handles them.
class FocusManager final {
 public:
  FocusManager();
  ~FocusManager();
  static FocusManager& instance();

  FocusScopeNode& rootScope() { return *_root; }
  FocusNode* primaryFocus() const { return _primary; }
  KeyEventResult handleKeyEvent(const KeyEvent& e);
  // Pointer input clears the "moved by key" flag.
  void handlePointerDown();
  bool nextFocus();
  bool previousFocus();
  bool focusInDirection(TraversalDirection d);
  // The policy that governs `n`: its nearest traversal group's, else its nearest scope's that
  // has one, else the root scope's.
  FocusTraversalPolicy& policyFor(FocusNode& n);
  // Counts changes of the primary focus; a policy compares it to tell its own moves from others.
  quint64 focusChangeSerial() const { return _serial; }
  // True while focus was last moved by a key (Tab, an arrow, a select key).
  ValueNotifier<bool>& focusMovedByKey() { return _movedByKey; }
  // Called after every change of the primary focus, in the order added; a listener may add or
  // remove listeners while called (those added are first called at the next change).
  ListenerId addFocusChangedListener(std::function<void(FocusNode* from, FocusNode* to)> listener) {
    return _focusChanged.add(std::move(listener));
  }
  void removeFocusChangedListener(ListenerId id) { _focusChanged.remove(id); }
  size_t focusChangedListenerCount() const { return _focusChanged.size(); }

 private:
  friend class FocusNode;
  void setPrimary(FocusNode* n);
  void nodeGone(FocusNode* n);
  std::unique_ptr<FocusScopeNode> _root;
  FocusNode* _primary = nullptr;
  quint64 _serial = 0;
  ValueNotifier<bool> _movedByKey{false};
  CallbackList<FocusNode*, FocusNode*> _focusChanged;
};

}  // namespace tk

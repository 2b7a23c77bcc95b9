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
  void setCanRequestFocus(bool v) { _canRequestFocus = v; notifyListeners(); }
  virtual bool skipTraversal() const { return _skipTraversal; }
  void setSkipTraversal(bool v) { _skipTraversal = v; }
  bool descendantsAreFocusable() const { return _descendantsAreFocusable; }
  void setDescendantsAreFocusable(bool v);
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

 protected:
  FocusNode* _parent = nullptr;
  std::vector<FocusNode*> _children;
  bool _canRequestFocus = true, _skipTraversal = false, _descendantsAreFocusable = true;
  FocusManager* _ownerManager = nullptr;  // set on a manager's root scope only
  friend class FocusManager;
};

class FocusTraversalPolicy;

// A group of nodes that remembers which of its descendants had focus last; focusing the scope
// focuses that one. Traversal stays inside the scope.
class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  bool isScope() const override { return true; }
  FocusNode* focusedChild() const;
  std::shared_ptr<FocusTraversalPolicy> traversalPolicy;
  // Descendants in focus order of the last ones focused, most recent last.
  std::vector<FocusNode*> focusHistory;
  void setFirstFocus(FocusNode* n);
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
  // True while focus was last moved by a key (Tab, an arrow, a select key).
  ValueNotifier<bool>& focusMovedByKey() { return _movedByKey; }
  std::function<void(FocusNode* from, FocusNode* to)> onFocusChanged;

 private:
  friend class FocusNode;
  void setPrimary(FocusNode* n);
  void nodeGone(FocusNode* n);
  FocusTraversalPolicy& policyFor(FocusNode* n);
  std::unique_ptr<FocusScopeNode> _root;
  FocusNode* _primary = nullptr;
  ValueNotifier<bool> _movedByKey{false};
};

}  // namespace tk

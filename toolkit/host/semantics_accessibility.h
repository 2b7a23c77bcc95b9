#pragma once
#include "toolkit/rendering/semantics.h"

#include <QAccessible>
#include <QPointer>
#include <QWindow>
#include <map>
#include <vector>

namespace tk {

class ViewRoot;

// Publishes one view's semantics tree through Qt's accessibility, so that the desktop's
// accessibility bus (and any Qt accessibility client) reads and operates it. The top-level
// window that shows the view becomes a Window whose children are the tree's nodes; each node is
// an interface of its own, keyed by its path of child indices, that tells its role, name, value,
// states, bounds and actions, and the text of editable fields. Text that no node below the root
// holds (it merged into the root) is the window's first child, a static text at `kRootText`.
//
// The tree is rebuilt after each frame while accessibility is active (on demand otherwise), and
// what changed between two trees is announced: names, values, states, focus, added and removed
// children, and a live region's changed text as a change of its name (an assertive one with an
// alert), which is what Qt's accessibility carries of live regions.
class SemanticsAccessibility final {
 public:
  using Path = std::vector<int>;
  // The path of the root's own text.
  static inline const Path kRootText{-1};

  // `window` shows the view; its top-level ancestor is the window clients see.
  SemanticsAccessibility(ViewRoot& view, QWindow& window);
  ~SemanticsAccessibility();
  SemanticsAccessibility(const SemanticsAccessibility&) = delete;
  SemanticsAccessibility& operator=(const SemanticsAccessibility&) = delete;

  // Called after a frame: rebuilds and announces when accessibility is active.
  void frameDone();

  // The current tree (built first when stale).
  const SemanticsNode& tree();
  const SemanticsNode* node(const Path& path);
  // Whether the root holds text of its own (then shown as the window's first child).
  bool hasRootText();
  // The interface of the node at `path`, made on first use; null when no node is there.
  QAccessibleInterface* interfaceAt(const Path& path);
  // The window clients see (the top-level ancestor of the view's window).
  QWindow* frame() const;
  QWindow* window() const { return _window; }
  QAccessibleInterface* frameInterface() const;
  // Runs a node's action and schedules the frame that shows its effect.
  void perform(const std::function<void()>& action);
  // The path of the node that holds keyboard focus; empty when none does.
  Path focusedPath();

  // Where changes are told: Qt's accessibility (which drops them while no client is active).
  std::function<void(QAccessibleEvent&)> sendEvent = [](QAccessibleEvent& e) { QAccessible::updateAccessibility(&e); };

  // The bridge that serves `frame`, if any.
  static SemanticsAccessibility* forFrame(const QWindow* frame);

 private:
  void rebuild();
  void announce(const SemanticsNode& before, const SemanticsNode& after, Path& path);
  void dropFrom(const Path& path);

  ViewRoot& _view;
  QPointer<QWindow> _window;
  SemanticsNode _tree;
  bool _stale = true;
  std::map<Path, QAccessible::Id> _ids;
  Path _focused;
};

// The role a node shows to accessibility clients.
QAccessible::Role accessibleRole(const SemanticsNode& node);
// The states a node shows to accessibility clients.
QAccessible::State accessibleState(const SemanticsNode& node);
// The name clients read: the label, or for a node without one (an icon-only button) its hint,
// which holds its tooltip.
QString accessibleName(const SemanticsNode& node);
// The description clients read: the hint of a labelled node; nothing when the hint is the name.
QString accessibleDescription(const SemanticsNode& node);
// The text of an editable field as clients read it: an obscured field's characters are hidden.
QString accessibleText(const SemanticsNode& node);

}  // namespace tk

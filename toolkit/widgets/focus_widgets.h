#pragma once
#include "toolkit/focus/actions.h"
#include "toolkit/focus/traversal.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/inherited.h"

#include <optional>
#include <typeindex>
#include <vector>

namespace tk {

class FocusState;

// Puts a focus node in the focus tree at its place in the widget tree: the node's parent is
// the node of the nearest Focus (or FocusScope, Actions, Shortcuts) above, else the focus
// manager's root scope. Without `focusNode` the widget owns a node of its own; a given node is
// attached while the widget is mounted and left to its owner afterwards.
class Focus : public StatefulWidget {
 public:
  explicit Focus(WidgetRef child, FocusNode* focusNode = nullptr, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), child(std::move(child)), focusNode(focusNode) {}
  WidgetRef child;
  FocusNode* focusNode;
  bool autofocus = false;
  std::function<void(bool)> onFocusChange;
  std::function<KeyEventResult(FocusNode&, const KeyEvent&)> onKeyEvent;
  // Applied to the node when set (an own node takes true, false, true, true by default).
  std::optional<bool> canRequestFocus, skipTraversal, descendantsAreFocusable, descendantsAreTraversable;
  QString debugLabel;

  std::unique_ptr<StateBase> createState() const override;
  // The node of the nearest Focus above `context` (registers a dependency: the caller
  // rebuilds when that node's focus changes), or null.
  static FocusNode* maybeOf(BuildContext& context, bool scopeOk = true);
  static bool isAt(BuildContext& context);  // the nearest node has focus
  // The parent a node placed at `context` takes.
  static FocusNode& parentNodeFor(BuildContext& context);

 protected:
  virtual std::unique_ptr<FocusNode> makeNode() const;
  friend class FocusState;
};

// A Focus whose node is a scope: it remembers which of its descendants had focus last and
// keeps Tab and the arrow keys inside unless its traversal policy says otherwise.
class FocusScope final : public Focus {
 public:
  explicit FocusScope(WidgetRef child, FocusScopeNode* node = nullptr, KeyRef key = nullptr)
      : Focus(std::move(child), node, std::move(key)) {}
  std::shared_ptr<FocusTraversalPolicy> traversalPolicy;
  // Applied to the node when set (an own node takes closedLoop and stop by default).
  std::optional<TraversalEdgeBehavior> traversalEdgeBehavior, directionalTraversalEdgeBehavior;
  // The scope node of the nearest FocusScope above (registers a dependency), or the root.
  static FocusScopeNode* of(BuildContext& context);

 protected:
  std::unique_ptr<FocusNode> makeNode() const override;
};

// Gives the subtree its own traversal policy: the nearest group's policy governs the nodes
// below it. The group's node takes no focus and is no stop of traversal.
class FocusTraversalGroup final : public StatefulWidget {
 public:
  explicit FocusTraversalGroup(WidgetRef child, std::shared_ptr<FocusTraversalPolicy> policy = nullptr,
                               KeyRef key = nullptr);
  WidgetRef child;
  std::shared_ptr<FocusTraversalPolicy> policy;  // reading order when none is given
  bool descendantsAreFocusable = true;
  bool descendantsAreTraversable = true;
  std::unique_ptr<StateBase> createState() const override;
  // The policy of the nearest group above `context` (registers a dependency), or null.
  static FocusTraversalPolicy* maybeOf(BuildContext& context);
};

// Takes the subtree out of focus: nothing below can take focus or be reached by traversal.
class ExcludeFocus final : public StatelessWidget {
 public:
  explicit ExcludeFocus(WidgetRef child, bool excluding = true) : child(std::move(child)), excluding(excluding) {}
  WidgetRef child;
  bool excluding;
  WidgetRef build(BuildContext& context) const override;
};

// Maps intent types to actions for the subtree. The actions sit on a node of the focus tree
// that takes no focus itself, so an intent raised by a key below finds them along the focus
// chain.
class Actions final : public StatefulWidget {
 public:
  using Map = std::vector<std::pair<std::type_index, std::shared_ptr<Action>>>;
  Actions(Map actions, WidgetRef child, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), actions(std::move(actions)), child(std::move(child)) {}
  Map actions;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;

  template <class I>
  static std::pair<std::type_index, std::shared_ptr<Action>> entry(std::shared_ptr<Action> a) {
    return {std::type_index(typeid(I)), std::move(a)};
  }
  // The nearest enabled action for the intent above `context`, or null.
  static Action* find(BuildContext& context, const Intent& intent);
  // Invokes it; false when there is none (or it is disabled).
  static bool maybeInvoke(BuildContext& context, const Intent& intent);
};

// Maps keys to intents for the subtree: a key the focused node below does not handle is
// looked up here on its way to the root, and the intent goes to the nearest action.
class Shortcuts final : public StatefulWidget {
 public:
  using Map = std::vector<std::pair<SingleActivator, std::shared_ptr<Intent>>>;
  Shortcuts(Map shortcuts, WidgetRef child, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), shortcuts(std::move(shortcuts)), child(std::move(child)) {}
  Map shortcuts;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

// Enter, Space and the numpad Enter raise ActivateIntent; Escape raises DismissIntent.
Shortcuts::Map defaultActivationShortcuts();

// Focus, hover, shortcuts and actions for one control: activation keys invoke its actions
// while it has focus, hover and focus highlights are reported, and a disabled detector takes
// no focus.
class FocusableActionDetector final : public StatefulWidget {
 public:
  explicit FocusableActionDetector(WidgetRef child, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  bool enabled = true;
  bool autofocus = false;
  bool descendantsAreFocusable = true;
  FocusNode* focusNode = nullptr;
  Actions::Map actions;
  Shortcuts::Map shortcuts;  // over the default activation keys
  std::function<void(bool)> onShowFocusHighlight, onShowHoverHighlight, onFocusChange;
  MouseCursor mouseCursor = MouseCursor::defer;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk

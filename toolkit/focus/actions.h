#pragma once
#include "toolkit/focus/focus_node.h"

namespace tk {

// What a key or a gesture means ("activate", "next focus"), apart from who carries it out.
class Intent {
 public:
  virtual ~Intent() = default;
};
class ActivateIntent final : public Intent {};
// Activation of a button by its own keys (as opposed to a generic select).
class ButtonActivateIntent final : public Intent {};
class NextFocusIntent final : public Intent {};
class PreviousFocusIntent final : public Intent {};
class DismissIntent final : public Intent {};
class DirectionalFocusIntent final : public Intent {
 public:
  explicit DirectionalFocusIntent(TraversalDirection d) : direction(d) {}
  TraversalDirection direction;
};

class Action {
 public:
  virtual ~Action() = default;
  virtual bool isEnabled(const Intent&) const { return true; }
  virtual void invoke(const Intent& intent) = 0;
};

// An action from a callback.
class CallbackAction final : public Action {
 public:
  explicit CallbackAction(std::function<void(const Intent&)> fn, std::function<bool()> enabled = nullptr)
      : _fn(std::move(fn)), _enabled(std::move(enabled)) {}
  bool isEnabled(const Intent&) const override { return !_enabled || _enabled(); }
  void invoke(const Intent& intent) override { _fn(intent); }

 private:
  std::function<void(const Intent&)> _fn;
  std::function<bool()> _enabled;
};

template <class I>
void setAction(FocusNode& node, std::shared_ptr<Action> action) {
  node.actions[std::type_index(typeid(I))] = std::move(action);
}

// The nearest enabled action for the intent's type from `from` up to the root, or null.
Action* findAction(FocusNode* from, const Intent& intent);
// Invokes it; false when there is none (or it is disabled).
bool maybeInvoke(FocusNode* from, const Intent& intent);

}  // namespace tk

#pragma once

// Actions are notifiers without a value: screens and managers read one through its provider and
// call its methods. Each action provider is kept alive, so reading it twice gives the same
// object for the life of the container.
//
//   class StoreAction final : public Action { public: using Action::Action; ... };
//   inline const ActionProvider<StoreAction> storeActionProvider = actionProvider<StoreAction>("storeActionProvider");
//   container.read(storeActionProvider)->savePreferences();

#include <memory>

#include "app/providers/state/container.h"

namespace ov {

// The base of every action: the container's Ref of the action's provider.
class Action {
 public:
  explicit Action(Ref& ref) : _ref(ref) {}
  virtual ~Action() = default;
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

 protected:
  Ref& ref() const { return _ref; }
  ProviderContainer& container() const { return _ref.container(); }

 private:
  Ref& _ref;
};

template <class A>
using ActionProvider = Provider<std::shared_ptr<A>>;

// A keep-alive provider that makes the action once with its constructor `A(Ref&)`.
template <class A>
ActionProvider<A> actionProvider(QString name) {
  return ActionProvider<A>(std::move(name), [](Ref& ref) { return std::make_shared<A>(ref); }, Lifetime::keepAlive);
}

}  // namespace ov

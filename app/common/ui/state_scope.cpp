/*
 * Gives each StateScope a ProviderContainer of its own and lets code below find it. The state
 * creates the container once, with the enclosing one as its parent, and each build publishes a
 * pointer to it in an inherited value. The lookups go from a context to the nearest published
 * pointer and fall back to the container held by globalState().
 */
#include "app/common/ui/state_scope.h"

#include "app/providers/global_state.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

namespace {

// What a scope publishes to its subtree: its container.
struct ScopeHandle {
  // Not owned: StateScopeState holds the container, and the pointer is valid only until that state
  // is disposed.
  ProviderContainer* container = nullptr;
  // Compares the pointers, so a rebuild of the same scope publishes an equal handle even when the
  // values inside the container have changed.
  bool operator==(const ScopeHandle&) const = default;
};
using ScopeValue = tk::InheritedValue<ScopeHandle>;

class StateScopeState final : public tk::State<StateScope> {
 public:
  void initState() override {
    // The parent is the scope above this one, found from this scope's own place in the tree.
    _container = std::make_unique<ProviderContainer>(widget().overrides, &StateScope::containerOf(context()));
  }
  void dispose() override { _container.reset(); }
  tk::WidgetRef build(tk::BuildContext&) override {
    return tk::make<ScopeValue>(ScopeHandle{_container.get()}, widget().child);
  }

 private:
  std::unique_ptr<ProviderContainer> _container;
};

}  // namespace

std::unique_ptr<tk::StateBase> StateScope::createState() const { return std::make_unique<StateScopeState>(); }

ProviderContainer* StateScope::maybeContainerOf(const tk::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<ScopeValue>();
  return scope ? scope->value.container : nullptr;
}

ProviderContainer& StateScope::containerOf(const tk::BuildContext& context) {
  ProviderContainer* scoped = maybeContainerOf(context);
  return scoped ? *scoped : globalState().container();
}

bool StateScope::hasContainerOf(const tk::BuildContext& context) {
  // containerOf returns a reference and cannot report that there is none, so a caller that may run
  // without a container asks here first.
  return maybeContainerOf(context) || hasRootContainer();
}

ProviderContainer& StateScope::rootContainer() { return globalState().container(); }

bool StateScope::hasRootContainer() { return globalState().hasContainer(); }

}  // namespace ov

#pragma once

// The view side of the state container's scopes. `StateScope` carries a child container whose
// overridden providers live in it for its subtree alone (a working copy edited in a sheet, say);
// every other provider is reached in the enclosing scope, the app's container at the root.
// `StateWatches` lets a view state read providers of the scope it sits in and rebuild when they
// change, or, through `select`, only when one field of a record changes.

#include <QList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "app/providers/state/container.h"
#include "toolkit/widgets/component.h"

namespace ov {

class StateScope final : public tk::StatefulWidget {
 public:
  // `overrides` seed the scope's container when it is created; a later rebuild with other
  // overrides keeps the container (and the values it holds) as it is.
  StateScope(QList<StateOverride> overrides, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), overrides(std::move(overrides)), child(std::move(child)) {}
  QList<StateOverride> overrides;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;

  // The container of the nearest enclosing scope, else the app's. A scope's container is fixed
  // for its life, so the lookup registers no dependency.
  static ProviderContainer& containerOf(const tk::BuildContext& context);
  // The nearest enclosing scope's container, none outside every scope.
  static ProviderContainer* maybeContainerOf(const tk::BuildContext& context);
};

class StateWatches final {
 public:
  explicit StateWatches(std::function<void()> onChange) : _onChange(std::move(onChange)) {}
  StateWatches(const StateWatches&) = delete;
  StateWatches& operator=(const StateWatches&) = delete;

  // The provider's value in the context's scope; the first read subscribes, and every change
  // calls onChange.
  template <class P>
  typename P::Value watch(const tk::BuildContext& context, const P& provider) {
    ProviderContainer& container = StateScope::containerOf(context);
    const Key key{&container, &provider, std::type_index(typeid(void))};
    if (!_subscriptions.contains(key))
      _subscriptions.emplace(key, container.listen(provider, [this](const auto&, const auto&) { _onChange(); }));
    return container.read(provider);
  }

  // `selector` of the provider's value; onChange is called only when a change of the value
  // changes what `selector` gives (by operator==). One subscription per provider and selector
  // type.
  template <class P, class F>
  auto select(const tk::BuildContext& context, const P& provider, F selector)
      -> std::decay_t<std::invoke_result_t<F&, const typename P::Value&>> {
    using Selected = std::decay_t<std::invoke_result_t<F&, const typename P::Value&>>;
    ProviderContainer& container = StateScope::containerOf(context);
    const Key key{&container, &provider, std::type_index(typeid(F))};
    auto it = _selections.find(key);
    if (it == _selections.end()) {
      auto last = std::make_shared<std::optional<Selected>>();
      Selection selection{last, {}};
      selection.subscription = container.listen(provider, [this, last, selector](const auto&, const auto& next) {
        Selected picked = selector(next);
        if (*last && **last == picked) return;
        *last = std::move(picked);
        _onChange();
      });
      it = _selections.emplace(key, std::move(selection)).first;
    }
    Selected value = selector(container.read(provider));
    *std::static_pointer_cast<std::optional<Selected>>(it->second.last) = value;
    return value;
  }

  void clear() {
    _subscriptions.clear();
    _selections.clear();
  }

 private:
  using Key = std::tuple<const ProviderContainer*, const void*, std::type_index>;
  struct Selection {
    std::shared_ptr<void> last;  // std::optional<Selected>: what the last read or change gave
    ProviderSubscription subscription;
  };
  std::function<void()> _onChange;
  std::map<Key, ProviderSubscription> _subscriptions;
  std::map<Key, Selection> _selections;
};

}  // namespace ov

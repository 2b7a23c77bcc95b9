#pragma once

// Replaced by `StateWatches` (state_scope.h), the one way a view reads state; no new user.
// Lets a view state rebuild when app state it read changes: `watch` reads a provider of the
// app's container and, the first time, subscribes to it; the subscriptions close with the
// object. The container must outlive it.

#include <functional>
#include <map>
#include <utility>

#include "app/providers/global_state.h"
#include "app/providers/state/container.h"

namespace ov {

class ProviderWatches final {
 public:
  explicit ProviderWatches(std::function<void()> onChange) : _onChange(std::move(onChange)) {}
  ProviderWatches(const ProviderWatches&) = delete;
  ProviderWatches& operator=(const ProviderWatches&) = delete;

  template <class P>
  typename P::Value watch(const P& provider) {
    ProviderContainer& container = globalState().container();
    if (!_subscriptions.contains(&provider))
      _subscriptions.emplace(&provider, container.listen(provider, [this](const auto&, const auto&) { _onChange(); }));
    return container.read(provider);
  }
  void clear() { _subscriptions.clear(); }

 private:
  std::function<void()> _onChange;
  std::map<const void*, ProviderSubscription> _subscriptions;
};

}  // namespace ov

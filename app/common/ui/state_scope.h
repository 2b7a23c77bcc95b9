#pragma once

// The view side of the state container's scopes. `StateScope` carries a child container whose
// overridden providers live in it for its subtree alone (a working copy edited in a sheet, say);
// every other provider is reached in the enclosing scope, the app's container at the root.
// `StateWatches` is the one way a view reads state (below).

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
  // Whether any container reaches the context: none before the app's is made (the init-error
  // app of a start that failed early).
  static bool hasContainerOf(const tk::BuildContext& context);
  // The container above every scope, the app's: for the work of a menu entry or a dialog that
  // outlives the view that opened it, and for a helper run with no view at all. None before the
  // app's is made or after it went (hasRootContainer).
  static ProviderContainer& rootContainer();
  static bool hasRootContainer();
};

// A view reads state one way: watch what build reads, select the one field it needs.
//  - Every value build shows comes through `watch` (the whole value) or `select` (one field of
//    it: the view rebuilds only when that field changes). A value build reads without a watch
//    goes stale on screen; a whole record watched for one field rebuilds on every other field.
//  - The provider is found from the view's context: inside a `StateScope` its working copy,
//    elsewhere the app's container. No view listens to the container by hand.
//  - Tap handlers and the work a view starts read the container without watching
//    (`StateScope::containerOf(context).read(p)`) and change state through the feature's logic
//    or an action, never by writing the database or the core.
//  - What the tree provides per context (text measurement: `tavik::MeasureScope::of`, the
//    theme, the media) is read from the context, not from a global.
// The watches close with the object; made with its view state, a change rebuilds the view while
// it is mounted and does nothing after.
class StateWatches final {
 public:
  explicit StateWatches(tk::StateBase* state) : _state(state), _onChange([state] { state->setState(); }) {}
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
      _subscriptions.emplace(key, container.listen(provider, [this](const auto&, const auto&) { changed(); }));
    return container.read(provider);
  }

  // For a change the view acts on rather than shows (moving to the page chosen, say):
  // `onChange(previous, next)` after each change from the first call on, while the view is
  // mounted. Later calls for the same provider and call site add nothing.
  template <class P, class F>
  void listen(const tk::BuildContext& context, const P& provider, F onChange) {
    ProviderContainer& container = StateScope::containerOf(context);
    const Key key{&container, &provider, std::type_index(typeid(F))};
    if (_subscriptions.contains(key)) return;
    _subscriptions.emplace(key, container.listen(provider, [this, onChange = std::move(onChange)](const auto& previous, const auto& next) mutable {
      if (live()) onChange(previous, next);
    }));
  }

  // `selector` of the provider's value; onChange is called only when a change of the value
  // changes what `selector` gives (by operator==). One selection per provider and call site
  // (selector type): the latest read's selector is the one compared, so a selector that
  // captures what the view shows (a proxy's name) follows it when the view is given another.
  // A build that needs a field of several items selects them together in one selector.
  template <class P, class F>
  auto select(const tk::BuildContext& context, const P& provider, F selector)
      -> std::decay_t<std::invoke_result_t<F&, const typename P::Value&>> {
    using Selected = std::decay_t<std::invoke_result_t<F&, const typename P::Value&>>;
    struct Held {
      std::optional<F> selector;
      std::optional<Selected> last;  // what the last read or change gave
    };
    ProviderContainer& container = StateScope::containerOf(context);
    const Key key{&container, &provider, std::type_index(typeid(F))};
    auto it = _selections.find(key);
    std::shared_ptr<Held> held;
    if (it == _selections.end()) {
      held = std::make_shared<Held>();
      held->selector.emplace(selector);
      Selection selection{held, {}};
      selection.subscription = container.listen(provider, [this, held](const auto&, const auto& next) {
        Selected picked = (*held->selector)(next);
        if (held->last && *held->last == picked) return;
        held->last = std::move(picked);
        changed();
      });
      _selections.emplace(key, std::move(selection));
    } else {
      held = std::static_pointer_cast<Held>(it->second.held);
    }
    held->selector.emplace(std::move(selector));
    Selected value = (*held->selector)(container.read(provider));
    held->last = value;
    return value;
  }

  void clear() {
    _subscriptions.clear();
    _selections.clear();
  }

 private:
  bool live() const { return !_state || _state->mounted(); }
  void changed() {
    if (live()) _onChange();
  }

  using Key = std::tuple<const ProviderContainer*, const void*, std::type_index>;
  struct Selection {
    std::shared_ptr<void> held;  // Held of select<P, F>: its selector and last selection
    ProviderSubscription subscription;
  };
  tk::StateBase* _state = nullptr;  // none: onChange decides
  std::function<void()> _onChange;
  std::map<Key, ProviderSubscription> _subscriptions;
  std::map<Key, Selection> _selections;
};

}  // namespace ov

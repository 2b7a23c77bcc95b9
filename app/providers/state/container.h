#pragma once

// The app's state container: providers, derived values, notifiers, asynchronous values and
// keyed families, read and watched through one ProviderContainer per scope.
//
//   inline const NotifierProvider<Counter> counterProvider("counterProvider");
//   inline const Provider<qint64> doubledProvider("doubledProvider",
//       [](Ref& ref) { return ref.watch(counterProvider) * 2; });
//
//   ProviderContainer container;
//   auto sub = container.listen(doubledProvider, [](const auto& prev, qint64 next) { ... },
//                               {.fireImmediately = true});
//   container.notifier(counterProvider).update([](qint64 v) { return v + 1; });
//
// Rules (see README.md beside this file):
// - A value replaced by an equal one (operator== of its type) is no change: no dependent is
//   recomputed and no listener called. Types without operator== always count as changed.
// - A change marks every dependent stale at once; values with listeners are recomputed before
//   the write returns, others on their next read. A derived value is recomputed only when one of
//   the values it watched really changed.
// - Auto-dispose values are dropped on a later turn of the loop once nothing listens to them,
//   watches them or keeps them alive; keep-alive values live as long as their container.
// - A build that watches itself through other providers fails with CircularDependencyError;
//   every value on the loop then holds that error.
// - A listener that throws is logged; the other listeners still run.
// Everything runs on the UI loop; nothing here is thread-safe.

#include <QList>
#include <QString>
#include <concepts>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/common/record.h"

namespace ov {

class ProviderContainer;
class Ref;
template <class T>
class Notifier;

enum class Lifetime { autoDispose, keepAlive };

// A build that reached itself again through the providers it watched. `path` names the loop,
// first and last the same provider.
class CircularDependencyError : public std::logic_error {
 public:
  explicit CircularDependencyError(QList<QString> path);
  const QList<QString>& path() const { return _path; }

 private:
  QList<QString> _path;
};

// Misuse of the container that no input can cause: a watch outside a build, a notifier used
// after its disposal, a scoped provider read where nobody overrode it.
class StateError : public std::logic_error {
 public:
  explicit StateError(const QString& message);
};

// The build of a provider that exists only inside a scope that overrides it.
[[noreturn]] void throwMustBeOverridden(const QString& providerName);

// Runs its release once: when closed or destroyed. A listener's registration (closing it stops
// the calls) and a keep-alive link (closing it lets an auto-dispose value go) are both one.
class ScopedRelease final {
 public:
  ScopedRelease() = default;
  explicit ScopedRelease(std::function<void()> release) : _release(std::move(release)) {}
  ScopedRelease(ScopedRelease&& other) noexcept : _release(std::exchange(other._release, {})) {}
  ScopedRelease& operator=(ScopedRelease&& other) noexcept {
    if (this != &other) {
      close();
      _release = std::exchange(other._release, {});
    }
    return *this;
  }
  ~ScopedRelease() { close(); }

  void close() {
    if (auto release = std::exchange(_release, {})) release();
  }
  bool isOpen() const { return static_cast<bool>(_release); }

 private:
  std::function<void()> _release;
};

using ProviderSubscription = ScopedRelease;
using KeepAliveLink = ScopedRelease;

namespace detail {

template <class T>
bool sameValue(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>)
    return a == b;
  else
    return false;
}

class ContainerCore;
class ElementBase;

class ProviderBase {
 public:
  ProviderBase(QString name, Lifetime lifetime) : _name(std::move(name)), _lifetime(lifetime) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;  // a provider is known by its address
  ProviderBase& operator=(const ProviderBase&) = delete;

  const QString& name() const { return _name; }
  Lifetime lifetime() const { return _lifetime; }
  virtual std::unique_ptr<ElementBase> createElement(ProviderContainer& container) const = 0;

 private:
  QString _name;
  Lifetime _lifetime;
};

// A provider's state inside one container.
class ElementBase {
 public:
  enum class Status { unbuilt, clean, check, dirty, building };

  ElementBase(ProviderContainer& container, const ProviderBase& provider);
  virtual ~ElementBase();
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  const ProviderBase& provider() const { return _provider; }
  ProviderContainer& container() const { return _container; }
  Ref& ref() { return *_ref; }
  bool isBuilding() const { return _status == Status::building; }
  bool isMounted() const { return _mounted; }

  // Brings the value up to date: rebuilds when never built, invalidated, or when a watched
  // value changed since the last build. Build failures are kept as the value's error.
  void refresh();
  // Records that the current build watches `dependency` (already refreshed).
  void addDependency(ElementBase& dependency);
  // Marks the value for a rebuild and its dependents stale.
  void invalidate();

  void addOnDispose(std::function<void()> callback) { _onDispose.push_back(std::move(callback)); }
  void ownSubscription(std::function<void()> close) { _ownedSubscriptions.push_back(std::move(close)); }
  void retainLink() { ++_keepAliveLinks; }
  void releaseLink();

  // A listener of the value. `previous` is a `const std::optional<T>*` (null: no previous
  // value), `next` a `const T*`, T the element's value type.
  struct Listener {
    std::function<void(const void* previous, const void* next)> onChange;
    std::function<void(std::exception_ptr)> onError;
    bool active = true;
  };
  // Adds a listener, called once at once when `fireImmediately`; closing the result removes it.
  ScopedRelease listen(std::function<void(const void*, const void*)> onChange,
                       std::function<void(std::exception_ptr)> onError, bool fireImmediately);
  bool hasListeners() const { return !_listeners.empty(); }
  bool hasError() const { return static_cast<bool>(_error); }
  // Calls the listeners of a change they have yet to hear of.
  virtual void firePending() = 0;

  // Called by typed elements.
  void valueChanged();  // the value was replaced by a different one

  bool pendingFire = false;
  bool queued = false;
  quint64 order = 0;  // completion order of the first build, for disposal at exit
  std::weak_ptr<bool> aliveToken() const { return _alive; }

 protected:
  virtual void performBuild() = 0;  // runs the build, stores the value or the error
  virtual void unmount() {}         // after the dispose callbacks, before destruction
  virtual const void* valueAddress() const = 0;  // the stored T, or null
  [[noreturn]] void failDisposed() const;
  // Tells each listener the error or the value (read again for each: a listener may write).
  void notifyListeners(const void* previous);

  std::exception_ptr _error;

 private:
  friend class ContainerCore;
  friend class ::ov::ProviderContainer;
  struct Dependency {
    ElementBase* element;
    quint64 seenChanges;
  };

  void refreshInner();
  void rebuild();
  void markDependentsStale();
  void runDisposeCallbacks();
  void dropDependencies(const std::vector<Dependency>& old);
  void removeDependent(ElementBase* dependent);
  void removeListener(const std::shared_ptr<Listener>& listener);
  void considerDisposal();
  bool isUnobserved() const;
  void dispose();  // unlinks and unmounts; the container destroys the object

  ProviderContainer& _container;
  const ProviderBase& _provider;
  std::unique_ptr<Ref> _ref;
  Status _status = Status::unbuilt;
  quint64 _changes = 0;
  std::vector<Dependency> _dependencies;
  const std::vector<Dependency>* _previousDependencies = nullptr;  // during a build
  std::vector<ElementBase*> _dependents;
  std::vector<std::function<void()>> _onDispose;
  std::vector<std::function<void()>> _ownedSubscriptions;
  std::vector<std::shared_ptr<Listener>> _listeners;
  int _keepAliveLinks = 0;
  bool _mounted = true;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

void reportListenerFailure(const QString& providerName, std::exception_ptr error);

// An element whose value is a T (or the error of its build). Only the value's storage and
// comparison are typed; listeners and the graph live in ElementBase.
template <class T>
class ValueElement : public ElementBase {
 public:
  using ElementBase::ElementBase;

  // The current value, brought up to date; rethrows the build's error.
  const T& current() {
    refresh();
    if (_error) std::rethrow_exception(_error);
    return *_value;
  }
  const std::optional<T>& stored() const { return _value; }

  // Replaces the value from outside a build (a notifier's write).
  void replace(T next) {
    if (!isMounted()) failDisposed();
    if (!_error && _value && sameValue(*_value, next)) return;
    store(std::move(next));
  }

  void firePending() override {
    if (!pendingFire) return;
    pendingFire = false;
    std::optional<T> previous = std::move(_previous);
    _previous.reset();
    // Changed and changed back before anyone heard: nothing to tell.
    if (!_error && previous && _value && sameValue(*previous, *_value)) return;
    notifyListeners(&previous);
  }

 protected:
  // Stores a build's result; the first value and every different one count as a change.
  void storeBuilt(T next) {
    if (!_error && _value && sameValue(*_value, next)) return;
    store(std::move(next));
  }
  void storeError(std::exception_ptr error) {
    if (hasListeners() && !pendingFire) _previous = _value;
    _error = std::move(error);
    valueChanged();
  }
  const void* valueAddress() const override { return _value ? &*_value : nullptr; }

 private:
  void store(T next) {
    if (hasListeners() && !pendingFire) _previous = _value;
    _value = std::move(next);
    _error = nullptr;
    valueChanged();
  }

  std::optional<T> _value;
  std::optional<T> _previous;  // the value before the change its listeners have yet to hear of
};

}  // namespace detail

// What a listener is told besides changes.
struct ListenOptions {
  bool fireImmediately = false;  // call once at once with no previous value
};


// One replacement of a provider inside a container (and the scopes below it).
class StateOverride final {
 public:
  using Create = std::function<std::unique_ptr<detail::ElementBase>(ProviderContainer&)>;
  StateOverride(const detail::ProviderBase& provider, Create create)
      : _provider(&provider), _create(std::move(create)) {}

  const detail::ProviderBase& provider() const { return *_provider; }
  std::unique_ptr<detail::ElementBase> create(ProviderContainer& container) const { return _create(container); }

 private:
  const detail::ProviderBase* _provider;
  Create _create;
};

// ---------------------------------------------------------------------------------------------
// Asynchronous values

template <class T>
class AsyncValue final {
 public:
  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v._value = std::move(previous);
    v._loading = true;
    return v;
  }
  static AsyncValue data(T value) {
    AsyncValue v;
    v._value = std::move(value);
    return v;
  }
  static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v._value = std::move(previous);
    v._error = std::move(error);
    return v;
  }

  bool isLoading() const { return _loading; }
  bool hasError() const { return static_cast<bool>(_error); }
  bool hasValue() const { return !_loading && !_error && _value.has_value(); }
  std::exception_ptr error() const { return _error; }
  // The settled value; rethrows the error; fails with StateError while loading.
  const T& value() const {
    if (_error) std::rethrow_exception(_error);
    if (_loading || !_value) throw StateError(QStringLiteral("the value is still loading"));
    return *_value;
  }
  // The settled value, or the previous one while loading or after an error.
  const std::optional<T>& valueOrPrevious() const { return _value; }

  friend bool operator==(const AsyncValue& a, const AsyncValue& b) {
    if (a._loading != b._loading || a._error != b._error || a._value.has_value() != b._value.has_value())
      return false;
    return !a._value || detail::sameValue(*a._value, *b._value);
  }

 private:
  std::optional<T> _value;
  std::exception_ptr _error;
  bool _loading = false;
};

// ---------------------------------------------------------------------------------------------
// The container

namespace detail {

// What the container and its child scopes share: the change queue, the build stack and the
// pending disposals.
class ContainerCore {
 public:
  explicit ContainerCore(Clock& clock) : _clock(clock) {}
  ~ContainerCore() { *_alive = false; }

  void enqueue(ElementBase& element);
  void forget(ElementBase& element);  // an element about to be destroyed
  // Refreshes queued values and calls their listeners, until nothing is left. Runs only at the
  // outermost level: inside a refresh or a running flush it returns at once, and the outer one
  // picks the changes up.
  void flush();
  void enterRefresh() { ++_depth; }
  void leaveRefresh() {
    if (--_depth == 0) flush();
  }

  void pushBuild(ElementBase& element) { _building.push_back(&element); }
  void popBuild() { _building.pop_back(); }
  [[noreturn]] void throwCycle(const ElementBase& reached) const;

  void scheduleDisposal(ElementBase& element);
  void sweep();

 private:
  Clock& _clock;
  std::deque<ElementBase*> _queue;
  bool _flushing = false;
  int _depth = 0;  // nested refreshes in progress
  std::vector<ElementBase*> _building;
  std::vector<std::weak_ptr<bool>> _candidateTokens;
  std::vector<ElementBase*> _candidates;
  bool _sweepPosted = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace detail

class ProviderContainer final {
 public:
  // `overrides` replace providers in this container; a child scope (with `parent`) holds its
  // overridden providers itself and reaches every other one in its parent. Timers of the
  // disposal sweep run on `clock` (the app clock when null).
  explicit ProviderContainer(QList<StateOverride> overrides = {}, ProviderContainer* parent = nullptr,
                             Clock* clock = nullptr);
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The current value (copied); rethrows the build's error.
  template <class P>
  typename P::Value read(const P& provider) {
    return element(provider).current();
  }
  // The notifier of a notifier provider, built.
  template <class P>
  typename P::NotifierType& notifier(const P& provider) {
    auto& element = this->element(provider);
    element.refresh();
    return element.notifierObject();
  }
  // The result of an asynchronous value's current build.
  template <class P>
  auto future(const P& provider) {
    auto& element = this->element(provider);
    element.refresh();
    return element.currentFuture();
  }

  // Calls `onChange(previous, next)` after every change of the value.
  template <class P, class F>
  ProviderSubscription listen(const P& provider, F onChange, ListenOptions options = {},
                              std::function<void(std::exception_ptr)> onError = {}) {
    using T = typename P::Value;
    auto& element = this->element(provider);
    // Built before the listener joins: a first value is no change to report.
    element.refresh();
    return element.listen(
        [change = std::move(onChange)](const void* previous, const void* next) mutable {
          const T& value = *static_cast<const T*>(next);
          if (previous)
            change(*static_cast<const std::optional<T>*>(previous), value);
          else
            change(std::optional<T>(), value);
        },
        std::move(onError), options.fireImmediately);
  }

  // Rebuilds the value on its next read (at once when something listens).
  void invalidate(const detail::ProviderBase& provider);
  // Whether the provider currently has a value in this container or a parent.
  bool exists(const detail::ProviderBase& provider) const;
  // Runs the pending disposals now instead of on the next turn of the loop.
  void disposeUnobserved() { _core->sweep(); }

  // Typed element of a provider, created (not built) when missing.
  template <class P>
  typename P::Element& element(const P& provider) {
    return static_cast<typename P::Element&>(elementOf(provider));
  }
  detail::ElementBase& elementOf(const detail::ProviderBase& provider);
  detail::ContainerCore& core() { return *_core; }

 private:
  friend class detail::ElementBase;
  friend class detail::ContainerCore;
  ProviderContainer* ownerOf(const detail::ProviderBase& provider);
  void destroyElement(detail::ElementBase& element);
  bool isClosing() const { return _closing; }

  ProviderContainer* _parent;
  std::shared_ptr<detail::ContainerCore> _core;
  std::unordered_map<const detail::ProviderBase*, const StateOverride*> _overrides;
  QList<StateOverride> _overrideList;
  std::unordered_map<const detail::ProviderBase*, std::unique_ptr<detail::ElementBase>> _elements;
  quint64 _nextOrder = 0;
  bool _closing = false;
};

// ---------------------------------------------------------------------------------------------
// Ref: what a build and a notifier see of the container

class Ref final {
 public:
  explicit Ref(detail::ElementBase& element) : _element(element) {}

  // The value, and a rebuild whenever it changes. Only during a build.
  template <class P>
  typename P::Value watch(const P& provider) {
    if (!_element.isBuilding())
      throw StateError(QStringLiteral("watch(") + provider.name() + QStringLiteral(") outside a build of ") +
                       _element.provider().name());
    auto& dependency = _element.container().element(provider);
    dependency.refresh();
    _element.addDependency(dependency);
    return dependency.current();
  }
  template <class P>
  typename P::Value read(const P& provider) {
    return _element.container().read(provider);
  }
  template <class P>
  typename P::NotifierType& notifier(const P& provider) {
    return _element.container().notifier(provider);
  }
  // A listener that lives until this value is rebuilt or disposed.
  template <class P, class F>
  void listen(const P& provider, F onChange, ListenOptions options = {}) {
    auto subscription =
        std::make_shared<ProviderSubscription>(_element.container().listen(provider, std::move(onChange), options));
    _element.ownSubscription([subscription] { subscription->close(); });
  }
  void onDispose(std::function<void()> callback) { _element.addOnDispose(std::move(callback)); }
  void invalidateSelf() { _element.invalidate(); }
  KeepAliveLink keepAlive();
  bool mounted() const { return _element.isMounted(); }
  ProviderContainer& container() const { return _element.container(); }

 private:
  detail::ElementBase& _element;
};

// ---------------------------------------------------------------------------------------------
// Provider kinds
//
// Elements are made as unique_ptr<ElementBase> straight from `new`: make_unique would
// instantiate a unique_ptr of every element type in every unit that defines a provider.

// A value computed from other values; recomputed when one of the watched values changes.
template <class T>
class Provider final : public detail::ProviderBase {
 public:
  using Value = T;
  using Build = std::function<T(Ref&)>;

  class Element final : public detail::ValueElement<T> {
   public:
    Element(ProviderContainer& container, const Provider& provider, Build build)
        : detail::ValueElement<T>(container, provider), _build(std::move(build)) {}

   protected:
    void performBuild() override {
      try {
        this->storeBuilt(_build(this->ref()));
      } catch (...) {
        this->storeError(std::current_exception());
      }
    }

   private:
    Build _build;
  };

  Provider(QString name, Build build, Lifetime lifetime = Lifetime::autoDispose)
      : ProviderBase(std::move(name), lifetime), _build(std::move(build)) {}

  std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override {
    return std::unique_ptr<detail::ElementBase>(new Element(container, *this, _build));
  }
  StateOverride overrideWith(Build build) const {
    return StateOverride(*this, [this, build](ProviderContainer& c) {
      return std::unique_ptr<detail::ElementBase>(new Element(c, *this, build));
    });
  }
  StateOverride overrideWithValue(T value) const {
    return overrideWith([value](Ref&) { return value; });
  }

 private:
  Build _build;
};

// The base of every notifier: a value with its own operations. `build` gives the value the
// notifier starts with (again after an invalidation or a change of what it watched).
template <class T>
class Notifier {
 public:
  using ValueType = T;
  virtual ~Notifier() = default;
  virtual T build(Ref& ref) = 0;

  // True while the notifier is its element's live instance.
  bool mounted() const { return _element && _element->isMounted(); }
  const QString& providerName() const { return _element->provider().name(); }

 protected:
  const T& state() const {
    if (!_element) throw StateError(QStringLiteral("a notifier was read before it was attached"));
    if (_element->isBuilding() && !_element->stored())
      throw StateError(_element->provider().name() + QStringLiteral(" read its state during its first build"));
    if (!_element->stored()) return _element->current();
    return *_element->stored();
  }
  bool hasState() const { return _element && _element->stored().has_value(); }
  // Replaces the value; an equal one changes nothing.
  void setState(T value) {
    if (!mounted()) throw StateError(QStringLiteral("a disposed notifier was written"));
    _element->replace(std::move(value));
  }
  Ref& ref() const { return _element->ref(); }

 private:
  template <class>
  friend class NotifierProvider;
  detail::ValueElement<T>* _element = nullptr;
};

// The three members every value notifier shares: read the value, write it, update it with a
// function. A written value equal to the current one changes nothing and notifies nobody.
template <class T>
class AutoDisposeNotifierMixin : public Notifier<T> {
 public:
  const T& value() const { return this->state(); }
  virtual void setValue(T value) { this->setState(std::move(value)); }
  template <class F>
  void update(F&& change) {
    T next = std::forward<F>(change)(value());
    if (detail::sameValue(next, value())) return;
    setValue(std::move(next));
  }
};

// A plain holder whose `build` gives the value type's default.
template <class T>
class ValueNotifier : public AutoDisposeNotifierMixin<T> {
 public:
  T build(Ref&) override { return T{}; }
};

template <class N>
class NotifierProvider final : public detail::ProviderBase {
 public:
  using NotifierType = N;
  using Value = typename N::ValueType;
  using Make = std::function<std::shared_ptr<N>()>;
  using Build = std::function<Value(Ref&, N&)>;

  class Element final : public detail::ValueElement<Value> {
   public:
    Element(ProviderContainer& container, const NotifierProvider& provider, Make make, Build build)
        : detail::ValueElement<Value>(container, provider), _notifier(make()), _build(std::move(build)) {
      _notifier->_element = this;
    }
    N& notifierObject() {
      if (!this->isMounted()) this->failDisposed();
      return *_notifier;
    }

   protected:
    void performBuild() override {
      try {
        this->storeBuilt(_build ? _build(this->ref(), *_notifier) : _notifier->build(this->ref()));
      } catch (...) {
        this->storeError(std::current_exception());
      }
    }
    void unmount() override { _notifier->_element = nullptr; }

   private:
    std::shared_ptr<N> _notifier;
    Build _build;
  };

  explicit NotifierProvider(QString name, Lifetime lifetime = Lifetime::autoDispose,
                            Make make = [] { return std::make_shared<N>(); })
      : ProviderBase(std::move(name), lifetime), _make(std::move(make)) {}

  std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override {
    return std::unique_ptr<detail::ElementBase>(new Element(container, *this, _make, Build{}));
  }
  // Keeps the notifier's class but starts it from `value` instead of its own build.
  StateOverride overrideWithValue(Value value) const {
    return overrideWithBuild([value](Ref&, N&) { return value; });
  }
  StateOverride overrideWithBuild(Build build) const {
    return StateOverride(*this, [this, build](ProviderContainer& c) {
      return std::unique_ptr<detail::ElementBase>(new Element(c, *this, _make, build));
    });
  }
  // Another notifier (a fake) in place of this one.
  StateOverride overrideWith(Make make) const {
    return StateOverride(*this, [this, make](ProviderContainer& c) {
      return std::unique_ptr<detail::ElementBase>(new Element(c, *this, make, Build{}));
    });
  }

 private:
  Make _make;
};

// A value that arrives later: `AsyncValue<T>` while watched; `future` awaits the current build.
template <class T>
class FutureProvider final : public detail::ProviderBase {
 public:
  using Value = AsyncValue<T>;
  using Build = std::function<QCoro::Task<T>(Ref&)>;

  class Element final : public detail::ValueElement<AsyncValue<T>> {
   public:
    Element(ProviderContainer& container, const FutureProvider& provider, Build build)
        : detail::ValueElement<AsyncValue<T>>(container, provider), _build(std::move(build)) {}
    SharedFuture<T> currentFuture() const { return _completer.future(); }

   protected:
    void performBuild() override {
      const quint64 generation = ++_generation;
      _completer = Completer<T>();
      std::optional<T> previous;
      if (this->stored()) previous = this->stored()->valueOrPrevious();
      try {
        QCoro::Task<T> task = _build(this->ref());
        this->storeBuilt(AsyncValue<T>::loading(previous));
        settle(std::move(task), generation, _completer, this->aliveToken(), this);
      } catch (...) {
        auto error = std::current_exception();
        _completer.completeError(error);
        this->storeBuilt(AsyncValue<T>::error(error, previous));
      }
    }

   private:
    static QCoro::Task<void> settle(QCoro::Task<T> task, quint64 generation, Completer<T> completer,
                                    std::weak_ptr<bool> alive, Element* self) {
      std::optional<T> result;
      std::exception_ptr error;
      try {
        T value = co_await task;
        result.emplace(std::move(value));
      } catch (...) {
        error = std::current_exception();
      }
      if (error)
        completer.completeError(error);
      else
        completer.complete(*result);
      auto token = alive.lock();
      if (!token || !*token || self->_generation != generation) co_return;
      if (error)
        self->replace(AsyncValue<T>::error(error));
      else
        self->replace(AsyncValue<T>::data(std::move(*result)));
    }

    Build _build;
    quint64 _generation = 0;
    Completer<T> _completer;
  };

  FutureProvider(QString name, Build build, Lifetime lifetime = Lifetime::autoDispose)
      : ProviderBase(std::move(name), lifetime), _build(std::move(build)) {}

  std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override {
    return std::unique_ptr<detail::ElementBase>(new Element(container, *this, _build));
  }
  StateOverride overrideWith(Build build) const {
    return StateOverride(*this, [this, build](ProviderContainer& c) {
      return std::unique_ptr<detail::ElementBase>(new Element(c, *this, build));
    });
  }

 private:
  Build _build;
};

// ---------------------------------------------------------------------------------------------
// Families: one provider per key, keys compared by value

template <class Key, class P>
class Family final {
 public:
  using Make = std::function<std::unique_ptr<P>(const Key&, QString memberName)>;

  Family(QString name, Make make) : _name(std::move(name)), _make(std::move(make)) {}
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  // The member of `key`; equal keys give the same member. Named "name(key)".
  const P& operator()(const Key& key) const {
    auto& bucket = _members[hashValue(key)];
    for (const auto& [memberKey, member] : bucket)
      if (memberKey == key) return *member;
    bucket.emplace_back(key, _make(key, _name + u'(' + textOf(key) + u')'));
    return *bucket.back().second;
  }
  const QString& name() const { return _name; }

 private:
  QString _name;
  Make _make;
  mutable std::unordered_map<size_t, std::vector<std::pair<Key, std::unique_ptr<P>>>> _members;
};

template <class Key, class T>
using ProviderFamily = Family<Key, Provider<T>>;
template <class Key, class N>
using NotifierFamily = Family<Key, NotifierProvider<N>>;

// A family of derived values: `build(ref, key)`.
template <class Key, class T>
typename ProviderFamily<Key, T>::Make providerMembers(std::function<T(Ref&, const Key&)> build,
                                                     Lifetime lifetime = Lifetime::autoDispose) {
  return [build, lifetime](const Key& key, QString name) {
    return std::make_unique<Provider<T>>(std::move(name), [build, key](Ref& ref) { return build(ref, key); }, lifetime);
  };
}
// A family of notifiers, each made with its key: `N(key)`.
template <class Key, class N>
typename NotifierFamily<Key, N>::Make notifierMembers(Lifetime lifetime = Lifetime::autoDispose) {
  return [lifetime](const Key& key, QString name) {
    return std::make_unique<NotifierProvider<N>>(std::move(name), lifetime, [key] { return std::make_shared<N>(key); });
  };
}

}  // namespace ov

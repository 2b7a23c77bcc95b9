/*
 * Runs the dependency graph behind the providers: each element caches one value, links to what its
 * build watched and to what watches it, and is rebuilt lazily. A change pushes staleness down to
 * the dependents and queues those with listeners; a refresh then pulls, comparing change counters
 * to decide whether a rebuild is needed. The core shared by a container and its child scopes
 * drains that queue once the outermost refresh ends, and sweeps unobserved auto-dispose elements
 * on a later turn of the loop. Containers own the elements, while graph links are raw pointers
 * that dispose must cut before an element is freed.
 */
#include "app/providers/state/container.h"

#include <algorithm>

#include "app/common/print.h"

namespace ov {

namespace {

QString cycleText(const QList<QString>& path) {
  return QStringLiteral("Circular dependency between providers: ") + path.join(QStringLiteral(" -> "));
}

}  // namespace

// The base class is initialized before _path, so the message is built from path before it is moved
// away.
CircularDependencyError::CircularDependencyError(QList<QString> path)
    : std::logic_error(cycleText(path).toStdString()), _path(std::move(path)) {}

StateError::StateError(const QString& message) : std::logic_error(message.toStdString()) {}

void throwMustBeOverridden(const QString& providerName) {
  throw StateError(providerName + QStringLiteral(" must be overridden before it is read"));
}

namespace detail {

void reportListenerFailure(const QString& providerName, std::exception_ptr error) {
  commonPrint().log(QStringLiteral("A listener of ") + providerName + QStringLiteral(" failed: ") +
                        compactError(error) + QStringLiteral(", ") + errorTrace(error),
                    LogLevel::warning);
}

// ---------------------------------------------------------------------------------------------
// ElementBase

ElementBase::ElementBase(ProviderContainer& container, const ProviderBase& provider)
    : _container(container), _provider(provider), _ref(std::make_unique<Ref>(*this)) {}

// Subscriptions, keep-alive links and queued disposals hold this flag weakly and test it before
// they touch the element.
ElementBase::~ElementBase() { *_alive = false; }

void ElementBase::failDisposed() const {
  throw StateError(_provider.name() + QStringLiteral(" was used after its disposal"));
}

void ElementBase::refresh() {
  if (_status == Status::clean) return;
  auto& core = _container.core();
  core.enterRefresh();
  // A guard rather than a plain call, because refreshInner can throw on a cycle and a depth left
  // above zero would stop every later flush.
  struct Leave {
    ContainerCore& core;
    ~Leave() { core.leaveRefresh(); }
  } leave{core};
  refreshInner();
}

void ElementBase::refreshInner() {
  switch (_status) {
    case Status::clean:
      return;
    case Status::building:
      _container.core().throwCycle(*this);
    case Status::check:
      // Rebuild only when a watched value really changed since the last build.
      for (const Dependency& dependency : _dependencies) {
        // Dependencies are checked in watch order, stopping at the first that changed, since the
        // new build may not watch the later ones. If a dependency was seen at change 3 and is
        // still at 3 after its refresh, it gives no reason to rebuild, even if it was itself
        // recomputed.
        dependency.element->refresh();
        if (dependency.element->_changes != dependency.seenChanges) {
          _status = Status::dirty;
          break;
        }
      }
      if (_status == Status::check) {
        _status = Status::clean;
        return;
      }
      rebuild();
      return;
    case Status::unbuilt:
    case Status::dirty:
      rebuild();
      return;
  }
}

// The old links stay in place while the build runs and are dropped only afterwards. If the last
// build watched A and B and this one watches B and C, C is linked during the build, B keeps its
// link and A is released at the end. Unlinking everything first would make B look unobserved for a
// moment and schedule it for disposal.
void ElementBase::rebuild() {
  runDisposeCallbacks();
  std::vector<Dependency> previous = std::move(_dependencies);
  _dependencies.clear();
  _previousDependencies = &previous;
  _status = Status::building;
  auto& core = _container.core();
  core.pushBuild(*this);
  performBuild();  // keeps its failure as the value's error
  core.popBuild();
  _previousDependencies = nullptr;
  _status = Status::clean;
  // Set once, at the end of the first build. Zero means never built, so numbering starts at 1.
  // What a first build watches is refreshed inside it and so gets a lower number.
  if (order == 0) order = ++_container._nextOrder;
  dropDependencies(previous);
}

void ElementBase::addDependency(ElementBase& dependency) {
  for (Dependency& known : _dependencies) {
    // Watching the same element twice in one build keeps a single entry and only updates the
    // counter seen.
    if (known.element == &dependency) {
      known.seenChanges = dependency._changes;
      return;
    }
  }
  _dependencies.push_back({&dependency, dependency._changes});
  // An element watched by the previous build still has this one among its dependents; adding it
  // again would leave a stale entry, since removeDependent erases just one.
  const bool linked = _previousDependencies &&
                      std::any_of(_previousDependencies->begin(), _previousDependencies->end(),
                                  [&](const Dependency& d) { return d.element == &dependency; });
  if (!linked) dependency._dependents.push_back(this);
}

void ElementBase::dropDependencies(const std::vector<Dependency>& old) {
  for (const Dependency& dependency : old) {
    const bool kept = std::any_of(_dependencies.begin(), _dependencies.end(),
                                  [&](const Dependency& d) { return d.element == dependency.element; });
    if (!kept) dependency.element->removeDependent(this);
  }
}

void ElementBase::removeDependent(ElementBase* dependent) {
  auto it = std::find(_dependents.begin(), _dependents.end(), dependent);
  if (it != _dependents.end()) _dependents.erase(it);
  considerDisposal();
}

ScopedRelease ElementBase::listen(std::function<void(const void*, const void*)> onChange,
                                 std::function<void(std::exception_ptr)> onError, bool fireImmediately) {
  auto listener = std::make_shared<Listener>();
  listener->onChange = std::move(onChange);
  listener->onError = std::move(onError);
  _listeners.push_back(listener);
  if (fireImmediately) {
    try {
      if (_error) {
        if (listener->onError) listener->onError(_error);
      } else if (const void* value = valueAddress()) {
        listener->onChange(nullptr, value);
      }
    } catch (...) {
      reportListenerFailure(_provider.name(), std::current_exception());
    }
  }
  // The returned handle may outlive the element, so it goes through the weak flag before using
  // this.
  std::weak_ptr<bool> alive = _alive;
  return ScopedRelease([alive, this, listener] {
    if (auto token = alive.lock(); token && *token) removeListener(listener);
  });
}

void ElementBase::removeListener(const std::shared_ptr<Listener>& listener) {
  // Cleared before the erase because notifyListeners may be walking its own copy of the list,
  // where this flag is what makes it skip a removed listener.
  listener->active = false;
  std::erase(_listeners, listener);
  considerDisposal();
}

void ElementBase::notifyListeners(const void* previous) {
  // A copy: listeners may subscribe or unsubscribe while being called.
  const auto listeners = _listeners;
  for (const auto& listener : listeners) {
    if (!listener->active) continue;
    try {
      if (_error) {
        if (listener->onError) listener->onError(_error);
      } else if (const void* value = valueAddress()) {
        listener->onChange(previous, value);
      }
    } catch (...) {
      reportListenerFailure(_provider.name(), std::current_exception());
    }
  }
}

// The counter goes up first, since dependents compare it with the count they saw. During a build
// the enclosing refresh triggers the flush later; for an outside write, the enter and leave pair
// brings the depth from 0 to 1 and back, which runs it here.
void ElementBase::valueChanged() {
  ++_changes;
  if (hasListeners()) {
    pendingFire = true;
    _container.core().enqueue(*this);
  }
  markDependentsStale();
  if (_status != Status::building) {
    // A write from outside a build: recompute what listens, now.
    auto& core = _container.core();
    core.enterRefresh();
    core.leaveRefresh();
  }
}

void ElementBase::invalidate() {
  // An unbuilt value will be built on its next read anyway, and a running build is not restarted.
  if (_status == Status::unbuilt || _status == Status::building) return;
  _status = Status::dirty;
  auto& core = _container.core();
  if (hasListeners()) core.enqueue(*this);
  markDependentsStale();
  core.enterRefresh();
  core.leaveRefresh();
}

void ElementBase::markDependentsStale() {
  auto& core = _container.core();
  // Iterative: a long chain of derived values must not recurse once per link.
  std::vector<ElementBase*> pending(_dependents.begin(), _dependents.end());
  while (!pending.empty()) {
    ElementBase* element = pending.back();
    pending.pop_back();
    if (element->_status != Status::clean) continue;  // already stale, its dependents too
    // Marked check, not dirty: whether a rebuild is needed is known only after its dependencies
    // have been refreshed, which refreshInner does.
    element->_status = Status::check;
    if (element->hasListeners()) core.enqueue(*element);
    pending.insert(pending.end(), element->_dependents.begin(), element->_dependents.end());
  }
}

// Runs before each rebuild and on disposal. Both lists are moved out first, so a callback that
// registers another one does not change the list being walked. The old build's subscriptions close
// before its callbacks run.
void ElementBase::runDisposeCallbacks() {
  auto subscriptions = std::move(_ownedSubscriptions);
  _ownedSubscriptions.clear();
  for (auto& close : subscriptions) close();
  auto callbacks = std::move(_onDispose);
  _onDispose.clear();
  for (auto& callback : callbacks) {
    try {
      callback();
    } catch (...) {
      commonPrint().log(QStringLiteral("Disposing ") + _provider.name() + QStringLiteral(" failed: ") +
                            compactError(std::current_exception()),
                        LogLevel::warning);
    }
  }
}

void ElementBase::releaseLink() {
  if (_keepAliveLinks > 0) --_keepAliveLinks;
  considerDisposal();
}

bool ElementBase::isUnobserved() const { return !hasListeners() && _dependents.empty() && _keepAliveLinks == 0; }

// Only schedules; the sweep checks again. A closing container skips this because its destructor
// disposes of every element itself.
void ElementBase::considerDisposal() {
  if (!_mounted || _container.isClosing()) return;
  if (_provider.lifetime() == Lifetime::autoDispose && isUnobserved()) _container.core().scheduleDisposal(*this);
}

void ElementBase::dispose() {
  if (!_mounted) return;
  runDisposeCallbacks();
  _mounted = false;
  *_alive = false;
  unmount();
  _container.core().forget(*this);
  // When a container closes, dependents can still be linked here. Their pointers to this element
  // are removed, and a clean dependent becomes dirty because its value can no longer be confirmed
  // by comparing counters.
  for (ElementBase* dependent : _dependents) {
    std::erase_if(dependent->_dependencies, [this](const Dependency& d) { return d.element == this; });
    if (dependent->_status == Status::clean) dependent->_status = Status::dirty;
  }
  _dependents.clear();
  auto dependencies = std::move(_dependencies);
  _dependencies.clear();
  // Releasing the dependencies may leave them unobserved in turn, which schedules them as well.
  for (const Dependency& dependency : dependencies) dependency.element->removeDependent(this);
}

// ---------------------------------------------------------------------------------------------
// ContainerCore

void ContainerCore::enqueue(ElementBase& element) {
  if (element.queued) return;
  element.queued = true;
  _queue.push_back(&element);
}

void ContainerCore::forget(ElementBase& element) {
  if (element.queued) {
    std::erase(_queue, &element);
    element.queued = false;
  }
}

void ContainerCore::flush() {
  // A nested call returns at once: the outer refresh or the running loop handles whatever has been
  // queued meanwhile.
  if (_flushing || _depth > 0) return;
  _flushing = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{_flushing};
  while (!_queue.empty()) {
    ElementBase* element = _queue.front();
    _queue.pop_front();
    // Reset before the refresh so that a change can queue the element again. A rebuild that
    // changes the value does so; the second visit then finds the value clean and pendingFire
    // already cleared, and does nothing.
    element->queued = false;
    if (!element->isMounted()) continue;
    try {
      element->refresh();
    } catch (const CircularDependencyError&) {
      // Kept as the error of the values on the loop; their listeners hear of it below.
    }
    element->firePending();
  }
}

void ContainerCore::throwCycle(const ElementBase& reached) const {
  QList<QString> path;
  // The build stack may start with elements that lead to the loop but are not on it. With X, A, B
  // building and A reached again, the path is A, B, A.
  auto it = std::find(_building.begin(), _building.end(), &reached);
  for (; it != _building.end(); ++it) path.append((*it)->provider().name());
  path.append(reached.provider().name());
  throw CircularDependencyError(path);
}

void ContainerCore::scheduleDisposal(ElementBase& element) {
  _candidates.push_back(&element);
  // Kept in step with _candidates: the same index in both lists belongs to the same element, which
  // may be listed more than once.
  _candidateTokens.push_back(element.aliveToken());
  if (_sweepPosted) return;
  _sweepPosted = true;
  std::weak_ptr<bool> alive = _alive;
  _clock.post([alive, this] {
    if (auto token = alive.lock(); token && *token) sweep();
  });
}

void ContainerCore::sweep() {
  _sweepPosted = false;
  // Destroying an element can schedule what it watched, so the loop repeats until a round adds
  // nothing. A chain of unobserved values thus goes in one sweep.
  while (!_candidates.empty()) {
    auto candidates = std::move(_candidates);
    auto tokens = std::move(_candidateTokens);
    _candidates.clear();
    _candidateTokens.clear();
    for (size_t i = 0; i < candidates.size(); ++i) {
      auto token = tokens[i].lock();
      // The token is tested before the pointer is used, because the element may have been
      // destroyed since it was scheduled, for instance by an earlier duplicate entry.
      if (!token || !*token) continue;
      ElementBase* element = candidates[i];
      // An element that gained a listener, a dependent or a keep-alive link in the meantime stays.
      if (element->provider().lifetime() != Lifetime::autoDispose || !element->isUnobserved()) continue;
      element->container().destroyElement(*element);
    }
  }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// ProviderContainer

ProviderContainer::ProviderContainer(QList<StateOverride> overrides, ProviderContainer* parent, Clock* clock)
    : _parent(parent),
      _core(parent ? parent->_core : std::make_shared<detail::ContainerCore>(clock ? *clock : appClock())),
      _overrideList(std::move(overrides)) {
  // Later overrides of one provider win.
  for (const StateOverride& override : _overrideList) _overrides[&override.provider()] = &override;
}

ProviderContainer::~ProviderContainer() {
  _closing = true;
  // Dependents before what they watch: the reverse of the order in which values were built.
  std::vector<detail::ElementBase*> elements;
  elements.reserve(_elements.size());
  for (auto& [provider, element] : _elements) elements.push_back(element.get());
  // If a value watched another in its first build, the two have, say, order 2 and 1, and the
  // watcher goes first. Elements never built have order 0 and come last.
  std::sort(elements.begin(), elements.end(),
            [](const detail::ElementBase* a, const detail::ElementBase* b) { return a->order > b->order; });
  for (detail::ElementBase* element : elements) element->dispose();
  _elements.clear();
}

// The nearest container that overrides the provider owns it, else the root. A derived value
// without an override thus lives in the root and watches from there, so it does not see overrides
// made in a child scope.
ProviderContainer* ProviderContainer::ownerOf(const detail::ProviderBase& provider) {
  if (_overrides.contains(&provider) || !_parent) return this;
  return _parent->ownerOf(provider);
}

detail::ElementBase& ProviderContainer::elementOf(const detail::ProviderBase& provider) {
  ProviderContainer* owner = ownerOf(provider);
  auto it = owner->_elements.find(&provider);
  if (it != owner->_elements.end()) return *it->second;
  auto override = owner->_overrides.find(&provider);
  std::unique_ptr<detail::ElementBase> element =
      override != owner->_overrides.end() ? override->second->create(*owner) : provider.createElement(*owner);
  detail::ElementBase& created = *element;
  owner->_elements.emplace(&provider, std::move(element));
  // A value read once and never watched goes on a later turn of the loop.
  created.considerDisposal();
  return created;
}

void ProviderContainer::destroyElement(detail::ElementBase& element) {
  // Unlinking must come before the erase, which frees the element.
  element.dispose();
  _elements.erase(&element.provider());
}

void ProviderContainer::invalidate(const detail::ProviderBase& provider) {
  ProviderContainer* owner = ownerOf(provider);
  auto it = owner->_elements.find(&provider);
  // Without an element there is nothing to mark; the next read creates and builds one.
  if (it != owner->_elements.end()) it->second->invalidate();
}

bool ProviderContainer::exists(const detail::ProviderBase& provider) const {
  if (_elements.contains(&provider)) return true;
  // An override here hides the parent's element, so the search stops even though this container
  // has not created its own yet.
  if (_overrides.contains(&provider) || !_parent) return false;
  return _parent->exists(provider);
}

KeepAliveLink Ref::keepAlive() {
  // Each call adds one link to the count, and closing the returned link takes one off. The element
  // can be disposed of as unobserved only when the count is back at zero.
  _element.retainLink();
  std::weak_ptr<bool> alive = _element.aliveToken();
  detail::ElementBase* element = &_element;
  return KeepAliveLink([alive, element] {
    if (auto token = alive.lock(); token && *token) element->releaseLink();
  });
}

}  // namespace ov

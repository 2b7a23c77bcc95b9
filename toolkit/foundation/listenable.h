#pragma once
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace tk {

using ListenerId = quint64;

// A list of callbacks that tolerates additions and removals while it is being notified:
// callbacks added during a notification are not called by it; removed ones are skipped.
template <class... Args>
class CallbackList final {
 public:
  ListenerId add(std::function<void(Args...)> fn) {
    ListenerId id = ++_nextId;
    _entries.push_back({id, std::move(fn)});
    return id;
  }
  void remove(ListenerId id) {
    for (auto& e : _entries) {
      if (e.id == id) {
        e.id = 0;
        e.fn = nullptr;
        _holes = true;
      }
    }
    if (_depth == 0) compact();
  }
  void call(Args... args) {
    ++_depth;
    const size_t n = _entries.size();
    for (size_t i = 0; i < n && i < _entries.size(); ++i) {
      if (_entries[i].id != 0) {
        auto fn = _entries[i].fn;  // the callback may remove itself
        fn(args...);
      }
    }
    if (--_depth == 0) compact();
  }
  bool empty() const {
    for (auto& e : _entries)
      if (e.id != 0) return false;
    return true;
  }
  size_t size() const {
    size_t n = 0;
    for (auto& e : _entries) n += e.id != 0;
    return n;
  }
  void clear() {
    for (auto& e : _entries) e.id = 0, e.fn = nullptr;
    _holes = true;
    if (_depth == 0) compact();
  }

 private:
  struct Entry {
    ListenerId id;
    std::function<void(Args...)> fn;
  };
  void compact() {
    if (!_holes) return;
    std::erase_if(_entries, [](const Entry& e) { return e.id == 0; });
    _holes = false;
  }
  std::vector<Entry> _entries;
  ListenerId _nextId = 0;
  int _depth = 0;
  bool _holes = false;
};

class ListenerHandle;

// Something that tells listeners when it changes.
class Listenable {
 public:
  Listenable() = default;
  // A copy is another listenable: it starts without listeners and with a lifetime of its own.
  Listenable(const Listenable&) {}
  Listenable& operator=(const Listenable&) { return *this; }
  virtual ~Listenable() = default;
  virtual ListenerId addListener(std::function<void()> listener) = 0;
  virtual void removeListener(ListenerId id) = 0;
  // Adds `listener` for as long as the returned handle holds it: its destruction, reset or a
  // new assignment removes it. What listens to a notifier that outlives it keeps the handle, so
  // a listener never outlives its owner, however the owner goes.
  [[nodiscard]] ListenerHandle listen(std::function<void()> listener);
  // Expires when this listenable is destroyed.
  std::weak_ptr<const void> lifetime() const {
    if (!_lifetime) _lifetime = std::make_shared<char>();
    return _lifetime;
  }

  // A listenable that fires whenever any of the given ones fires. The given ones must outlive it.
  static std::shared_ptr<Listenable> merge(std::vector<Listenable*> listenables);

 private:
  mutable std::shared_ptr<char> _lifetime;
};

class ChangeNotifier : public virtual Listenable {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  bool hasListeners() const { return !_listeners.empty(); }
  int listenerCount() const { return int(_listeners.size()); }
  void notifyListeners();

 private:
  CallbackList<> _listeners;
};

template <class T>
class ValueListenable : public virtual Listenable {
 public:
  virtual const T& value() const = 0;
};

// Holds one value and notifies when it is replaced by an unequal one.
template <class T>
class ValueNotifier : public ChangeNotifier, public ValueListenable<T> {
 public:
  explicit ValueNotifier(T value = T{}) : _value(std::move(value)) {}
  const T& value() const override { return _value; }
  void setValue(T v) {
    if (_value == v) return;
    _value = std::move(v);
    notifyListeners();
  }

 private:
  T _value;
};

// Removes a listener when it goes out of scope; movable. A listenable destroyed first took its
// listeners with it: the handle then has nothing to remove.
class ListenerHandle final {
 public:
  ListenerHandle() = default;
  ListenerHandle(Listenable* l, ListenerId id) : _l(l), _id(id) {
    if (_l) _alive = _l->lifetime();
  }
  ListenerHandle(ListenerHandle&& o) noexcept : _l(o._l), _id(o._id), _alive(std::move(o._alive)) { o._l = nullptr; }
  ListenerHandle& operator=(ListenerHandle&& o) noexcept {
    if (this != &o) {
      reset();
      _l = o._l;
      _id = o._id;
      _alive = std::move(o._alive);
      o._l = nullptr;
    }
    return *this;
  }
  ~ListenerHandle() { reset(); }
  void reset() {
    if (_l && !_alive.expired()) _l->removeListener(_id);
    _l = nullptr;
    _alive.reset();
  }
  Listenable* target() const { return _l; }
  explicit operator bool() const { return _l != nullptr; }

 private:
  Listenable* _l = nullptr;
  ListenerId _id = 0;
  std::weak_ptr<const void> _alive;
};

inline ListenerHandle Listenable::listen(std::function<void()> listener) {
  return ListenerHandle(this, addListener(std::move(listener)));
}

}  // namespace tk

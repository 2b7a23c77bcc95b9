#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

struct Unit {
  bool operator==(const Unit&) const = default;
};

// A single-assignment result with continuations. Continuations run synchronously when the
// value arrives (or at once when it already has), which keeps frame-driven code deterministic.
template <class T>
class Future {
 public:
  Future() : _s(std::make_shared<State>()) {}
  bool isCompleted() const { return _s->value.has_value(); }
  const T& value() const { return *_s->value; }
  void then(std::function<void(const T&)> fn) const {
    if (_s->value)
      fn(*_s->value);
    else
      _s->continuations.push_back(std::move(fn));
  }
  bool operator==(const Future& o) const { return _s == o._s; }

 private:
  template <class>
  friend class Completer;
  struct State {
    std::optional<T> value;
    std::vector<std::function<void(const T&)>> continuations;
  };
  std::shared_ptr<State> _s;
};

template <class T>
class Completer {
 public:
  const Future<T>& future() const { return _f; }
  bool isCompleted() const { return _f.isCompleted(); }
  // Completing twice is ignored.
  void complete(T value = T{}) {
    auto s = _f._s;
    if (s->value) return;
    s->value = std::move(value);
    auto cs = std::move(s->continuations);
    s->continuations.clear();
    for (auto& c : cs) c(*s->value);
  }

 private:
  Future<T> _f;
};

}  // namespace tk

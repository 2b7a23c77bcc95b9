#pragma once
#include "toolkit/foundation/listenable.h"

#include <QtGlobal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace tk {

// The interaction states a control can be in; controls resolve their look against a set of them.
enum class WidgetState : quint8 { hovered, focused, pressed, dragged, selected, scrolledUnder, disabled, error };

// A set of interaction states (a bit set: cheap to copy and compare).
class WidgetStates final {
 public:
  constexpr WidgetStates() = default;
  constexpr WidgetStates(std::initializer_list<WidgetState> states) {
    for (WidgetState s : states) _bits |= bit(s);
  }
  constexpr bool contains(WidgetState s) const { return (_bits & bit(s)) != 0; }
  constexpr bool empty() const { return _bits == 0; }
  constexpr int size() const {
    int n = 0;
    for (quint16 b = _bits; b; b &= quint16(b - 1)) ++n;
    return n;
  }
  // Whether the state was absent.
  constexpr bool insert(WidgetState s) { return set(s, true); }
  // Whether the state was present.
  constexpr bool remove(WidgetState s) { return set(s, false); }
  // Sets or clears `s`; whether that changed the set.
  constexpr bool set(WidgetState s, bool on) {
    const quint16 before = _bits;
    _bits = on ? quint16(_bits | bit(s)) : quint16(_bits & ~bit(s));
    return _bits != before;
  }
  constexpr WidgetStates with(WidgetState s) const {
    WidgetStates r = *this;
    r.insert(s);
    return r;
  }
  constexpr bool operator==(const WidgetStates&) const = default;

 private:
  static constexpr quint16 bit(WidgetState s) { return quint16(1u << unsigned(s)); }
  quint16 _bits = 0;
};

// A test on a set of states, for the rules of a state-mapped property. A single state
// converts to "the set contains it"; rules combine with &, | and !.
class WidgetStateMatcher final {
 public:
  WidgetStateMatcher(WidgetState s)  // NOLINT: a state is its own matcher
      : _test([s](const WidgetStates& states) { return states.contains(s); }) {}
  explicit WidgetStateMatcher(std::function<bool(const WidgetStates&)> test) : _test(std::move(test)) {}
  // Matches every set, the empty one included: the fallback rule at the end of a map.
  static WidgetStateMatcher any() {
    return WidgetStateMatcher([](const WidgetStates&) { return true; });
  }
  bool operator()(const WidgetStates& states) const { return _test(states); }

 private:
  std::function<bool(const WidgetStates&)> _test;
};

// Free functions (not hidden friends) so that a state converts on either side.
inline WidgetStateMatcher operator&(WidgetStateMatcher a, WidgetStateMatcher b) {
  return WidgetStateMatcher([a = std::move(a), b = std::move(b)](const WidgetStates& s) { return a(s) && b(s); });
}
inline WidgetStateMatcher operator|(WidgetStateMatcher a, WidgetStateMatcher b) {
  return WidgetStateMatcher([a = std::move(a), b = std::move(b)](const WidgetStates& s) { return a(s) || b(s); });
}
inline WidgetStateMatcher operator!(WidgetStateMatcher a) {
  return WidgetStateMatcher([a = std::move(a)](const WidgetStates& s) { return !a(s); });
}
// Operators on two bare states are only looked up with the enum itself as parameter.
inline WidgetStateMatcher operator&(WidgetState a, WidgetState b) { return WidgetStateMatcher(a) & WidgetStateMatcher(b); }
inline WidgetStateMatcher operator|(WidgetState a, WidgetState b) { return WidgetStateMatcher(a) | WidgetStateMatcher(b); }
inline WidgetStateMatcher operator!(WidgetState a) { return !WidgetStateMatcher(a); }

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// A value that depends on the interaction states. Immutable and cheap to copy (the resolver
// is shared). Use std::optional<T> for properties that may resolve to nothing, so the next
// level of a style can decide.
template <class T>
class WidgetStateProperty final {
 public:
  using Rules = std::vector<std::pair<WidgetStateMatcher, T>>;

  // Computed by `resolver` from the states.
  static WidgetStateProperty resolveWith(std::function<T(const WidgetStates&)> resolver) {
    return WidgetStateProperty(std::make_shared<const std::function<T(const WidgetStates&)>>(std::move(resolver)));
  }
  // The same value in every state.
  static WidgetStateProperty all(T value) {
    return resolveWith([value = std::move(value)](const WidgetStates&) { return value; });
  }
  // The value of the first rule that matches, tried in the given order. When none matches an
  // optional property resolves to nothing; any other throws std::out_of_range.
  static WidgetStateProperty fromMap(Rules rules) {
    return resolveWith([rules = std::move(rules)](const WidgetStates& states) -> T {
      for (const auto& [matcher, value] : rules)
        if (matcher(states)) return value;
      if constexpr (detail::IsOptional<T>::value) {
        return std::nullopt;
      } else {
        throw std::out_of_range("WidgetStateProperty: no rule matches the states and the value is required");
      }
    });
  }

  T resolve(const WidgetStates& states) const { return (*_resolver)(states); }
  // Same resolver object: equal copies, as a style compared field by field needs.
  bool operator==(const WidgetStateProperty& o) const { return _resolver == o._resolver; }

 private:
  explicit WidgetStateProperty(std::shared_ptr<const std::function<T(const WidgetStates&)>> r) : _resolver(std::move(r)) {}
  std::shared_ptr<const std::function<T(const WidgetStates&)>> _resolver;
};

// Holds the current interaction states of one control, shared between the control and the
// surface that tracks hover, focus and press. Listeners hear of real changes only.
class WidgetStatesController final : public ChangeNotifier {
 public:
  explicit WidgetStatesController(WidgetStates initial = {}) : _states(initial) {}
  const WidgetStates& value() const { return _states; }
  bool contains(WidgetState s) const { return _states.contains(s); }
  // Adds (`on`) or removes `state`; notifies when the set changed.
  void update(WidgetState state, bool on) {
    if (_states.set(state, on)) notifyListeners();
  }
  // Replaces the whole set; notifies when it differs.
  void setValue(WidgetStates states) {
    if (states == _states) return;
    _states = states;
    notifyListeners();
  }

 private:
  WidgetStates _states;
};

}  // namespace tk

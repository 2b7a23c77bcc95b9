#pragma once
#include <memory>
#include <type_traits>
#include <utility>

namespace tk {

template <class Signature>
class FunctionRef;

// A non-owning reference to a callable, for callbacks that are only called during the call
// they are passed to (walks over children, painters): unlike std::function it is two words
// made in place, with no manager to run when it goes. The callable must outlive it.
template <class R, class... A>
class FunctionRef<R(A...)> final {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                              std::is_invocable_r_v<R, F&, A...>>>
  FunctionRef(F&& f) noexcept  // NOLINT(google-explicit-constructor): stands in for a callable
      : _object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        _call([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return _call(_object, std::forward<A>(a)...); }

 private:
  void* _object;
  R (*_call)(void*, A...);
};

}  // namespace tk

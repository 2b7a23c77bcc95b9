#pragma once

// Functions of a system library that the loader does not open at start: the library is opened
// on the first call of one of them. OV_LAZY_FUNCTION(SONAME, fn) defines `fn` itself (with C
// linkage, hidden) as a jump through a slot; the slot first holds a function of fn's own type
// that opens SONAME, finds fn in it, stores its address in the slot and makes the call, so every
// later call is one indirect jump to the library's own fn. fn's declaration (the library's
// header) gives the type: a signature that no longer matches it does not compile.
//
// SONAME is a `constexpr char[]` at namespace scope. x86-64 only (the jump is written in its
// assembly); a call whose library or function cannot be found throws LazyLibraryError.

#include <stdexcept>

namespace ovplat::lazy {

// The library could not be opened, or it lacks the function; the text names both and the
// loader's reason.
class LazyLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The address of `name` in the library `soname`, opened (and kept open) on its first use.
void* resolve(const char* soname, const char* name);

template <typename F>
struct Forward;

template <typename R, typename... A>
struct Forward<R(A...)> {
  template <const char* Soname, const char* Name, void** Slot>
  static R first(A... args) {
    auto* const fn = reinterpret_cast<R (*)(A...)>(resolve(Soname, Name));
    __atomic_store_n(Slot, reinterpret_cast<void*>(fn), __ATOMIC_RELEASE);
    return fn(args...);
  }
};

}  // namespace ovplat::lazy

#define OV_LAZY_FUNCTION(soname, fn)                                                                          \
  namespace {                                                                                                 \
  constexpr char ov_lazy_name_##fn[] = #fn;                                                                   \
  }                                                                                                           \
  extern "C" __attribute__((visibility("hidden"))) void* ov_lazy_slot_##fn;                                   \
  void* ov_lazy_slot_##fn = reinterpret_cast<void*>(                                                          \
      &ovplat::lazy::Forward<decltype(::fn)>::first<soname, ov_lazy_name_##fn, &ov_lazy_slot_##fn>);          \
  asm(".pushsection .text." #fn ",\"ax\",@progbits\n"                                                         \
      ".globl " #fn "\n.hidden " #fn "\n.type " #fn ",@function\n" #fn ":\n"                                  \
      "  jmp *ov_lazy_slot_" #fn "(%rip)\n"                                                                   \
      ".size " #fn ", .-" #fn "\n.popsection")

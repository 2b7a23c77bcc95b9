#pragma once

// Where this process's resident memory lies, from the kernel's map of it: the threads' stacks,
// and what lies outside the heap and the stacks (the code and data of the program and its
// libraries, the kernel's shared pages). Heap is the break area and every anonymous mapping
// (malloc's arenas and its large blocks live there).

#include <cstdint>
#include <span>
#include <string_view>

namespace ovplat::core {

struct ResidentParts {
  uint64_t stacks = 0;                // bytes
  uint64_t outsideHeapAndStacks = 0;  // bytes
  bool operator==(const ResidentParts&) const = default;
};

// From the text of a /proc/<pid>/smaps and the threads' stack pointers: a mapping named
// "[stack]" or holding one of the pointers is a stack; an unnamed one, "[heap]" or a named
// anonymous one ("[anon:…]") is heap; the rest is outside both. Lines it does not know are skipped.
ResidentParts residentPartsOf(std::string_view smaps, std::span<const uint64_t> stackPointers);

// The stack pointer in the text of a /proc/<pid>/task/<tid>/syscall; 0 when the thread was
// running (the kernel then gives none) or the text is not understood.
uint64_t stackPointerOf(std::string_view syscallText);

// This process's parts now. A thread running on another processor at that moment shows no
// stack pointer: its stack (an anonymous mapping) then counts as heap.
ResidentParts residentParts();

}  // namespace ovplat::core

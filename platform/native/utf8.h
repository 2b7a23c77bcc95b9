#pragma once

// Strict UTF-8 validation, shared by the library and its binding: no overlong forms,
// surrogates or values past U+10FFFF.

#include <unicode/utf8.h>

#include <cstdint>

namespace ovplat::native {

inline bool isWellFormedUtf8(const uint8_t* data, int32_t size) {
  int32_t i = 0;
  while (i < size) {
    UChar32 c;
    U8_NEXT(data, i, size, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace ovplat::native

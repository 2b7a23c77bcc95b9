/*
 * Lets request buffers come from the native library's own allocator, turning a null from the
 * binding into std::bad_alloc.
 */
#include "app/orvane_api/call_handler.h"

#include <new>

namespace ov {

uint8_t* LibraryAllocator::allocate(int32_t capacity) {
    uint8_t* p = _binding.allocate(capacity);
    // Thrown while a request is being encoded, this reaches the caller as NativeFailure, because
    // encodeRequest converts it.
    if (!p) throw std::bad_alloc();
    return p;
}

uint8_t* LibraryAllocator::resize(uint8_t* buffer, int32_t oldCapacity, int32_t newCapacity) {
    uint8_t* p = _binding.resize(buffer, oldCapacity, newCapacity);
    if (!p) throw std::bad_alloc();
    return p;
}

void LibraryAllocator::release(uint8_t* buffer, int32_t capacity) { _binding.freeBuffer(buffer, capacity); }

}  // namespace ov

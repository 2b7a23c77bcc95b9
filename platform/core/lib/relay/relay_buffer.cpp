#include "platform/core/lib/relay/relay_buffer.h"

#include <sys/mman.h>

#include <new>

namespace ovplat::core {

boost::asio::mutable_buffer RelayBuffer::get() {
  if (_data && _capacity != _size) release();
  if (!_data) {
    if (_size >= kMappedFrom) {
      void* p = mmap(nullptr, _size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      _data = static_cast<char*>(p);
    } else {
      _data = new char[_size];  // left unfilled: only the pages a read touches become resident
    }
    _capacity = _size;
  }
  return boost::asio::buffer(_data, _capacity);
}

void RelayBuffer::used(size_t n) {
  if (n >= _capacity && _size < kMaxSize) _size *= 2;
  else if (n <= _capacity / 4 && _size > kMinSize) _size /= 2;
}

void RelayBuffer::release() {
  if (!_data) return;
  if (_capacity >= kMappedFrom) munmap(_data, _capacity);
  else delete[] _data;
  _data = nullptr;
  _capacity = 0;
}

}  // namespace ovplat::core

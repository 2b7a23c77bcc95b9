#pragma once

// A vector whose copies share one buffer until one of them is changed: a configuration's large
// lists (its proxies, its rules) are held once by the configuration as read and the one
// compiled from it. Reading goes through const access only, so no read copies the buffer;
// changing takes a buffer of its own first when another copy holds the same one. A buffer,
// once shared, is never changed: a pointer into it stays good while any copy holds it.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace ovplat::core {

template <class T>
class SharedVector {
public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;  // elements change only through edit()
  using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

  SharedVector() = default;
  SharedVector(std::vector<T> items) : _items(std::make_shared<std::vector<T>>(std::move(items))) {}
  SharedVector(std::initializer_list<T> items) : _items(std::make_shared<std::vector<T>>(items)) {}

  const std::vector<T>& get() const { return _items ? *_items : none(); }
  operator const std::vector<T>&() const { return get(); }

  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  const_iterator cbegin() const { return get().cbegin(); }
  const_iterator cend() const { return get().cend(); }
  const_reverse_iterator rbegin() const { return get().rbegin(); }
  const_reverse_iterator rend() const { return get().rend(); }
  size_type size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const T& operator[](size_type i) const { return get()[i]; }
  const T& at(size_type i) const { return get().at(i); }
  const T& front() const { return get().front(); }
  const T& back() const { return get().back(); }
  const T* data() const { return get().data(); }

  // The buffer to change, this copy's own (copied first while another copy holds it).
  std::vector<T>& edit() {
    if (!_items) _items = std::make_shared<std::vector<T>>();
    else if (_items.use_count() > 1) _items = std::make_shared<std::vector<T>>(*_items);
    return *_items;
  }
  void push_back(T item) { edit().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) { return edit().emplace_back(std::forward<Args>(args)...); }
  void reserve(size_type n) { edit().reserve(n); }
  void clear() { _items.reset(); }

  bool operator==(const SharedVector& other) const { return get() == other.get(); }

private:
  static const std::vector<T>& none() {
    static const std::vector<T> nothing;
    return nothing;
  }
  std::shared_ptr<std::vector<T>> _items;
};

}  // namespace ovplat::core

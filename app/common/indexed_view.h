#pragma once

// The items of a list seen through positions 0 … size() − 1 of `source` (its operator[]), as a
// range for loops and the selection helpers: the items a search shows, without copying them.

#include <QtGlobal>

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace ov {

template <class Source>
class IndexedView {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_cvref_t<decltype(std::declval<const Source&>()[qsizetype(0)])>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    iterator() = default;
    iterator(const Source* source, qsizetype at) : _source(source), _at(at) {}
    reference operator*() const { return (*_source)[_at]; }
    pointer operator->() const { return &(*_source)[_at]; }
    iterator& operator++() {
      ++_at;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++_at;
      return was;
    }
    bool operator==(const iterator& other) const { return _at == other._at; }

   private:
    const Source* _source = nullptr;
    qsizetype _at = 0;
  };

  explicit IndexedView(const Source& source) : _source(&source) {}
  iterator begin() const { return iterator(_source, 0); }
  iterator end() const { return iterator(_source, _source->size()); }
  qsizetype size() const { return _source->size(); }

 private:
  const Source* _source;
};

}  // namespace ov

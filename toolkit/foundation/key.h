#pragma once
#include "toolkit/foundation/small_object_pool.h"

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <memory>
#include <typeinfo>

namespace tk {

// Identifies a widget among its siblings (and, for global keys, in the whole tree).
class Key {
 public:
  virtual ~Key() = default;
  virtual bool equals(const Key& other) const = 0;
  virtual size_t hash() const = 0;
  virtual bool isGlobal() const { return false; }
};

using KeyRef = std::shared_ptr<const Key>;

inline bool keysEqual(const KeyRef& a, const KeyRef& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->equals(*b);
}

struct KeyRefHash {
  size_t operator()(const KeyRef& k) const { return k ? k->hash() : 0; }
};
struct KeyRefEqual {
  bool operator()(const KeyRef& a, const KeyRef& b) const { return keysEqual(a, b); }
};

template <class T>
struct KeyValueHash {
  size_t operator()(const T& v) const { return std::hash<T>{}(v); }
};
template <>
struct KeyValueHash<QString> {
  size_t operator()(const QString& v) const { return qHash(v); }
};

// Equal when the value type and the value are equal.
template <class T>
class ValueKey final : public Key {
 public:
  explicit ValueKey(T value) : _value(std::move(value)) {}
  const T& value() const { return _value; }
  bool equals(const Key& other) const override {
    auto* o = dynamic_cast<const ValueKey<T>*>(&other);
    return o && o->_value == _value;
  }
  size_t hash() const override { return KeyValueHash<T>{}(_value) ^ typeid(T).hash_code(); }

 private:
  T _value;
};

// Pooled: a list of thousands of rows makes a key for each row in every build.
template <class T>
KeyRef valueKey(T v) {
  return makePooledShared<ValueKey<T>>(std::move(v));
}
inline KeyRef valueKey(const char* v) { return std::make_shared<ValueKey<QString>>(QString::fromUtf8(v)); }

// Equal when it refers to the same object.
class ObjectKey final : public Key {
 public:
  explicit ObjectKey(const void* object) : _object(object) {}
  bool equals(const Key& other) const override {
    auto* o = dynamic_cast<const ObjectKey*>(&other);
    return o && o->_object == _object;
  }
  size_t hash() const override { return std::hash<const void*>{}(_object); }

 private:
  const void* _object;
};

// Equal only to itself.
class UniqueKey : public Key {
 public:
  bool equals(const Key& other) const override { return &other == this; }
  size_t hash() const override { return std::hash<const void*>{}(this); }
};

}  // namespace tk

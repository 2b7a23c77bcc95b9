#pragma once

// Small helpers for the hand-written readers of the settings records.

#include <string_view>

#include "app/common/record.h"

namespace ov {

// A field read by its own function and written as its type always is.
template <class R, class T>
constexpr Field<R, T> fieldReadBy(std::string_view name, std::string_view key, T R::*member,
                                  std::type_identity_t<T> (*read)(const Json&),
                                  unsigned flags = 0) {
  return Field<R, T>{name, key, member, flags, read, nullptr};
}

}  // namespace ov

namespace ov::detail {

// The value under `key` read by its type's strict rules; missing or null gives `fallback`.
// A failure names the key in its path.
template <class T>
T readKey(const Json& object, std::string_view key, T fallback) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  try {
    return JsonCodec<T>::read(*it);
  } catch (const JsonReadError& e) {
    throw e.under(QString::fromUtf8(key.data(), qsizetype(key.size())));
  }
}

inline void requireObject(const Json& j) {
  if (!j.is_object()) throwWrongType("an object", j);
}

inline bool hasKey(const Json& object, std::string_view key) {
  return object.is_object() && object.find(key) != object.end();
}

}  // namespace ov::detail

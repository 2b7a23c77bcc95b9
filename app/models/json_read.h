#pragma once

// Small helpers for the hand-written readers of the settings records.

#include <string_view>

#include "app/common/record.h"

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

// A section that must be an object (a missing or null one never reaches a field reader); damage
// inside it is salvaged by the section's own reader.
template <auto salvage>
auto salvagedObject(const Json& j) -> decltype(salvage(j)) {
  requireObject(j);
  return salvage(j);
}

inline bool hasKey(const Json& object, std::string_view key) {
  return object.is_object() && object.find(key) != object.end();
}

}  // namespace ov::detail

#pragma once

// Reading rules shared by the records of the core's reports that the generic field reader does
// not cover: required keys, and enumerations whose unknown names read as a fallback or as none.

#include <initializer_list>
#include <optional>

#include "app/common/record.h"

namespace ov {

// Throws JsonReadError naming the first key that is missing or null; also when `json` is not an
// object.
void requireKeys(const Json& json, std::initializer_list<const char*> keys);

// A text holding a wire name of E: an unknown name gives `fallback`; a value that is not a text
// fails the read.
template <RecordEnum E, E fallback>
E readEnumOr(const Json& j) {
  if (!j.is_string()) throwWrongType("a text", j);
  return enumFromWire<E>(std::string_view(j.get_ref<const std::string&>())).value_or(fallback);
}

// A text holding a wire name of E, or none when the name is unknown; a value that is not a text
// fails the read.
template <RecordEnum E>
std::optional<E> readEnumOrNone(const Json& j) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_string()) throwWrongType("a text", j);
  return enumFromWire<E>(std::string_view(j.get_ref<const std::string&>()));
}

template <class T>
Json writeAsJson(const T& v) {
  return JsonCodec<T>::write(v);
}

}  // namespace ov

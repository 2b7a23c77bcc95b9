#pragma once

// Reading hand-typed YAML that a strict reader refuses for reasons the schema can explain: keys
// at the wrong indentation, a full-width colon, no space after the colon, a list written on one
// line with commas, a pasted section header, a group pasted as a list item.

#include <QString>

#include <exception>
#include <optional>

#include "app/common/editor/yaml_schema.h"

namespace ov {

// The text rewritten line by line under the guidance of `schema`, blank lines and whole-line
// comments dropped, ending in one "\n"; none when the editor's root is not a map.
std::optional<QString> relaxYaml(const QString& text, EditorSchema schema);

// `parse(text)`; when it fails, `parse` of the repaired text, once, if the repair changed it.
// When that fails too, or nothing was repaired, the first failure is rethrown unchanged: the
// user never sees a failure about text they did not write. `parse` fails by throwing.
template <class Parse>
auto readRelaxed(const QString& text, EditorSchema schema, Parse&& parse) -> decltype(parse(text)) {
  std::exception_ptr first;
  try {
    return parse(text);
  } catch (...) {
    first = std::current_exception();
  }
  const std::optional<QString> repaired = relaxYaml(text, schema);
  if (repaired && *repaired != text) {
    try {
      return parse(*repaired);
    } catch (...) {  // the first failure is the one the user can act on
    }
  }
  std::rethrow_exception(first);
}

}  // namespace ov

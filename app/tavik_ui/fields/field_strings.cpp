/*
 * Hands out one shared set of English words, whatever the context.
 */
#include "app/tavik_ui/fields/field_strings.h"

namespace tavik {

const FieldStrings& FieldStrings::of(tk::BuildContext&) {
  static const FieldStrings english;
  return english;
}

}  // namespace tavik

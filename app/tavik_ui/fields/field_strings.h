#pragma once
// A stand-in for the kit's word table while it is being built elsewhere: the English words the
// fields show. The fields read them only through `FieldStrings::of`, so the real table replaces
// this file without touching them.

#include "toolkit/widgets/framework.h"

#include <QString>

namespace tavik {

struct FieldStrings {
  QString search = QStringLiteral("Search");
  static const FieldStrings& of(tk::BuildContext& context);
};

}  // namespace tavik

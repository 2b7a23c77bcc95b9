#pragma once

#include <QString>

namespace ov {

// The mark of a group monogram: the first letter or number anywhere in the name, upper-cased;
// else the name's first user-perceived character (a leading emoji or flag stays whole); empty
// for an empty name.
QString monogramMark(const QString& name);

}  // namespace ov

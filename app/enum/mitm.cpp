#include "app/enum/mitm.h"

namespace ov {

QString mitmListKey(MitmList list) { return enumWire(list); }

}  // namespace ov

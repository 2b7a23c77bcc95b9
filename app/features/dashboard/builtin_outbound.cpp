/*
 * Compares whole names, so "direct" gives false and "DIRECT" true.
 */
#include "app/features/dashboard/builtin_outbound.h"

namespace ov {

bool isBuiltinOutbound(const QString& name) {
  return name == u"DIRECT" || name == u"REJECT" || name == u"REJECT-DROP" || name == u"PASS";
}

}  // namespace ov

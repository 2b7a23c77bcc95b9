#pragma once

#include <QString>

namespace ov {

// The core's own targets: exactly "DIRECT", "REJECT", "REJECT-DROP" and "PASS", case-sensitive.
bool isBuiltinOutbound(const QString& name);

}  // namespace ov

#pragma once

// A rule's search text as a long list of rules searches it, written into a shared buffer.

#include <QString>

#include "app/models/rule.h"

namespace ov {

// Appends the rule's search fields (its type's keyword, then its rule line), a line feed between
// them, without a list of their own.
void appendRuleSearchText(QString& out, const Rule& rule);

}  // namespace ov

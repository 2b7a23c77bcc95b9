#pragma once

// YAML overrides as MITM modules: the recognition of an override text. Its reading is part of
// the module reader (parseMitmModule).

#include <QString>
#include <optional>

#include "app/common/json.h"

namespace ov {

// The override document: no line of the text is a section header alone, and the text reads as
// a YAML map holding at least one of "http", "script-providers", "cron", "rules", "tiles",
// "dns", "hosts". None for every other text (one that is not YAML included).
std::optional<Json> mitmStashOverride(const QString& text);

}  // namespace ov

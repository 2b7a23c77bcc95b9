#pragma once

// The completion source of an editor for its language: YAML over the editor's schema, scripts
// over the whole configuration, none for the rest (the area then completes words only).

#include "app/enum/editor.h"
#include "app/common/editor/completion_request.h"
#include "app/common/editor/yaml_schema.h"

#include <optional>

namespace ov {

std::optional<CompletionSource> editorCompletionSource(Language language, EditorSchema schema);

}  // namespace ov

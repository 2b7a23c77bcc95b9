#pragma once

// The editor's completion sources in the code area's terms: the area's request read as the
// source's, the source's answer handed back as the area's.

#include "app/enum/editor.h"
#include "app/common/editor/completion_request.h"
#include "app/common/editor/yaml_schema.h"
#include "app/tavik_ui/code_area/code_completion.h"

#include <optional>

namespace ov {

CompletionRequest completionRequestOf(const tavik::CodeCompletionRequest& request);
tavik::CodeCompletion areaCompletionOf(const CompletionResult& result);
tavik::CodeCompletionSource areaCompletionSource(CompletionSource source);
// editorCompletionSource (none for a language without one) for the area.
std::optional<tavik::CodeCompletionSource> areaCompletionSource(Language language, EditorSchema schema);

}  // namespace ov

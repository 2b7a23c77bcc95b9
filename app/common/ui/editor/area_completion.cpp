/*
 * Translates between the code area's completion types and those of the editor's completion
 * sources. A wrapped source takes the area's request, converts it, runs the inner source and
 * converts its result back. The wrapper owns the inner source, so it can be kept and called again
 * for later requests.
 */
#include "app/common/ui/editor/area_completion.h"

#include "app/common/editor/editor_completion_source.h"

namespace ov {

CompletionRequest completionRequestOf(const tavik::CodeCompletionRequest& request) {
  CompletionRequest out;
  out.lineCount = request.lineCount;
  out.lineAt = request.lineAt;
  out.version = request.version;
  // Left unset when the area has no edit history to offer: a wrapper around an empty function
  // would look usable and fail when called.
  if (request.editSince)
    out.editSince = [since = request.editSince](qint64 version) -> std::optional<LinesEdit> {
      const auto edit = since(version);
      if (!edit) return std::nullopt;
      return LinesEdit{edit->firstLine, edit->newLines, edit->oldLines};
    };
  out.caretLine = request.caretLine;
  out.lineText = request.lineText;
  out.caretColumn = request.caretColumn;
  out.words = request.words;
  return out;
}

tavik::CodeCompletion areaCompletionOf(const CompletionResult& result) {
  tavik::CodeCompletion out;
  out.prefix = result.prefix;
  out.suggestions.reserve(result.suggestions.size());
  for (const CompletionSuggestion& s : result.suggestions) out.suggestions.append({s.label, s.detail, s.snippet});
  return out;
}

tavik::CodeCompletionSource areaCompletionSource(CompletionSource source) {
  return [source = std::move(source)](const tavik::CodeCompletionRequest& request) -> std::optional<tavik::CodeCompletion> {
    const auto result = source(completionRequestOf(request));
    // None is passed on as none, distinct from a result with an empty suggestion list.
    if (!result) return std::nullopt;
    return areaCompletionOf(*result);
  };
}

std::optional<tavik::CodeCompletionSource> areaCompletionSource(Language language, EditorSchema schema) {
  auto source = editorCompletionSource(language, schema);
  if (!source) return std::nullopt;
  return areaCompletionSource(std::move(*source));
}

}  // namespace ov

/*
 * Picks a completion source by the editor's language and wraps it in a std::function, so YAML and
 * scripts are called the same way.
 */
#include "app/common/editor/editor_completion_source.h"

#include "app/common/editor/clash_completion_source.h"
#include "app/common/editor/script_completion_source.h"

#include <memory>

namespace ov {

std::optional<CompletionSource> editorCompletionSource(Language language, EditorSchema schema) {
  switch (language) {
    case Language::yaml: {
      // The schema nodes live as long as the program; the source keeps a non-owning pointer.
      const YamlSchema& root = schemaOf(schema);
      auto source = std::make_shared<ClashCompletionSource>(YamlSchemaPtr(&root, [](const YamlSchema*) {}));
      // Capturing the shared pointer makes copies of this function use one source object, which
      // lives as long as the last copy.
      return CompletionSource([source](const CompletionRequest& request) { return (*source)(request); });
    }
    case Language::javaScript: {
      auto source = std::make_shared<ScriptCompletionSource>();
      return CompletionSource([source](const CompletionRequest& request) { return (*source)(request); });
    }
    default: return std::nullopt;
  }
}

}  // namespace ov

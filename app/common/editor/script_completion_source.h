#pragma once

// Completion of profile scripts: a small fixed part of JavaScript (keywords, a few globals and
// their members) and the configuration the script receives as `config`: its keys, the keys of
// the entries scripts usually edit, and the values the schema knows for each key. Reads only
// the caret line and, for the object-literal test, at most 200 lines above it.

#include "app/common/editor/completion_request.h"
#include "app/common/editor/yaml_schema.h"

#include <optional>

namespace ov {

class ScriptCompletionSource final {
 public:
  ScriptCompletionSource() = default;

  std::optional<CompletionResult> operator()(const CompletionRequest& request);

 private:
  const QList<QString>& configKeys();
  const YamlFields& entryFields();
  const OrderedMap<QString, QList<QString>>& valuesByKey();
  std::optional<CompletionResult> memberCompletion(const QString& object, const QString& dotted, const QString& prefix);

  std::optional<QList<QString>> _configKeys;
  std::optional<YamlFields> _entryFields;
  std::optional<OrderedMap<QString, QList<QString>>> _valuesByKey;
};

// Whether the caret (at `column` of the caret line) stands in an object literal rather than a block.
bool isObjectLiteral(const CompletionRequest& request, int column);
// Whether the text ends inside a '…', "…" or `…` string (strings across lines are not followed).
bool endsInString(const QString& text);

}  // namespace ov

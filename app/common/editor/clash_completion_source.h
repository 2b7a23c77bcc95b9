#pragma once

// Completion of YAML configurations over the schema: keys a mapping may still take, the usual
// values of a scalar, the names of proxies, groups, providers and sub-rules the document
// defines, and the parts of a routing rule. Where the schema knows nothing, the document's words.

#include "app/common/editor/completion_request.h"
#include "app/common/editor/yaml_lines.h"
#include "app/common/editor/yaml_schema.h"

#include <memory>
#include <optional>

namespace ov {

class ClashCompletionSource final {
 public:
  explicit ClashCompletionSource(YamlSchemaPtr schema);

  std::optional<CompletionResult> operator()(const CompletionRequest& request);

  // The names one document defines, in the order they first appear.
  struct DocumentNames {
    OrderedMap<QString, QString> groups;   // name to type ("" without one)
    OrderedMap<QString, QString> proxies;  // likewise
    QList<QString> proxyProviders;
    QList<QString> ruleProviders;
    QList<QString> subRules;
    QList<std::pair<int, bool>> sectionStarts;  // top-level key lines; whether the section holds names
  };
  static DocumentNames readNames(const CompletionRequest& request);

 private:
  const YamlDocumentLines& linesOf(const CompletionRequest& request);
  const DocumentNames& namesOf(const CompletionRequest& request);
  static bool follow(DocumentNames& names, const LinesEdit& edit, const CompletionRequest& request);

  std::optional<CompletionResult> scalarItem(const YamlSchema& node, const QString& typed, const CompletionRequest& request);
  std::optional<CompletionResult> value(const YamlSchema& node, const QString& typed, const CompletionRequest& request);
  std::optional<CompletionResult> scalar(const YamlSchema& node, const QString& typed, const CompletionRequest& request);
  std::optional<CompletionResult> rule(const QString& typed, bool targetsAllowed, const CompletionRequest& request);
  std::optional<CompletionResult> ruleParts(const QString& typed, bool targetsAllowed, bool nested, const CompletionRequest& request);
  QList<CompletionSuggestion> policies(bool withGlobal, const CompletionRequest& request);

  YamlSchemaPtr _schema;
  qint64 _linesVersion = -1;
  std::optional<YamlDocumentLines> _lines;
  qint64 _namesVersion = -1;
  std::optional<DocumentNames> _names;
};

// The word being typed at the end of `before` (word characters and "-") against the words.
std::optional<CompletionResult> completeWord(const QString& before, const QList<QString>& words);

}  // namespace ov

#pragma once

// What the code-editing area asks a completion source with, and the source itself.

#include "app/common/editor/completion_result.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace ov {

// The lines an edit changed: from `firstLine`, `newLines` lines below it in the new text and
// `oldLines` in the old.
struct LinesEdit {
  int firstLine = 0;
  int newLines = 0;
  int oldLines = 0;
  bool operator==(const LinesEdit&) const = default;
};

struct CompletionRequest {
  int lineCount = 0;
  std::function<QString(int)> lineAt;
  qint64 version = 0;  // changes with every edit
  // The edit made since an earlier version; none when the area cannot tell.
  std::function<std::optional<LinesEdit>(qint64)> editSince;
  int caretLine = 0;
  QString lineText;
  int caretColumn = 0;  // UTF-16 units within the line
  QList<QString> words;  // the document's words; empty when word completion is off
};

using CompletionSource = std::function<std::optional<CompletionResult>(const CompletionRequest&)>;

}  // namespace ov

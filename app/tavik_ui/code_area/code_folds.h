#pragma once

// The foldable regions of a CodeDocument and the ones folded: a region opens on a line followed
// by deeper indented lines (to the last of them that is not blank) or by a bracket pair over
// several lines (to the closing line); where both start on one line the longer wins. Folding
// hides the lines after the start, up to the end, from the layout. Once the edits pause, small
// documents are read here and larger ones ask the native buffer; a native result for an older
// text is dropped (the edit that made it older asks again).

#include "app/common/clock.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/code_area/code_highlighter.h"
#include "app/tavik_ui/code_area/code_layout.h"
#include "app/tavik_ui/guard/view_guard.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tavik {

struct CodeFoldRange {
  qsizetype startLine = 0;
  qsizetype endLine = 0;  // the last line the region hides
  bool operator==(const CodeFoldRange&) const = default;
};

// The indentation of `line` in columns (a tab to the next stop of `tabSize`); -1 for a blank line.
qsizetype indentColumns(const QString& line, qsizetype tabSize);

// The regions of `lines`, ordered by start line, indentation counted with `tabSize`. Brackets
// in strings and comments of `language` do not count.
QList<CodeFoldRange> foldRanges(const QList<QString>& lines, CodeLanguage language, qsizetype tabSize);

class CodeFolds final {
 public:
  // Above this many lines the native buffer finds the regions.
  static constexpr qsizetype kLocalLines = 10000;
  // After the last edit, before the regions are found again (meanwhile they move with edits).
  static constexpr std::chrono::milliseconds kDelay{300};
  static constexpr qsizetype kTabSize = 2;

  CodeFolds(std::shared_ptr<CodeDocument> document, CodeLanguage language, CodeLayout& layout, ov::Clock& clock);
  ~CodeFolds();
  CodeFolds(const CodeFolds&) = delete;
  CodeFolds& operator=(const CodeFolds&) = delete;

  // Start line to end line, as last found (moved along with the edits made since).
  const std::map<qsizetype, qsizetype>& ranges() const { return _ranges; }
  std::optional<qsizetype> endOf(qsizetype startLine) const;
  bool isFolded(qsizetype startLine) const { return _folded.contains(startLine); }
  // False where no region starts on the line.
  bool fold(qsizetype startLine);
  void unfold(qsizetype startLine);
  bool toggle(qsizetype startLine);
  // Unfolds every folded region that hides `line`; true when one did.
  bool reveal(qsizetype line);
  bool isHidden(qsizetype line) const { return _layout.isHidden(line); }

  // New regions arrived (the view repaints).
  std::function<void()> onChanged;

 private:
  void onEdit(const CodeEdit& edit);
  void schedule();
  void computeLocal();
  QCoro::Task<void> askNative();
  void setRanges(std::map<qsizetype, qsizetype> ranges);
  void hide(qsizetype startLine, qsizetype endLine, bool hidden);

  std::shared_ptr<CodeDocument> _document;
  CodeLanguage _language;
  CodeLayout& _layout;
  ov::Clock& _clock;
  std::map<qsizetype, qsizetype> _ranges;
  std::set<qsizetype> _folded;  // start lines
  ov::TimerHandle _timer;
  ViewGuard _guard;  // what the native analysis finds is dropped once the folds are gone
};

}  // namespace tavik

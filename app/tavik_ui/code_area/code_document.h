#pragma once

// One text being edited, kept in the native rope: reads by line or range (never the whole text
// on an edit), splices recorded for undo and redo, a revision that grows with every change and
// a modified flag against the last saved revision. The text lives in a CodeBuffer that the
// program showing the area provides.

#include "app/tavik_ui/code_area/code_buffer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavik {

// One splice: at `start`, `removed` gave way to `inserted` (positions in UTF-16 units).
struct CodeEdit {
  qsizetype start = 0;
  QString removed;
  QString inserted;
};

class CodeDocument final {
 public:
  // `lineLengths`, when the loader counted them (off the event loop), spares the layout a
  // read of every line; ignored unless it holds one length per line.
  explicit CodeDocument(std::shared_ptr<CodeBuffer> buffer, std::vector<qsizetype> lineLengths = {});
  ~CodeDocument();
  CodeDocument(const CodeDocument&) = delete;
  CodeDocument& operator=(const CodeDocument&) = delete;

  // Texts of at least this many characters are read through a snapshot, off the event loop.
  static constexpr qsizetype kDirectReadLimit = 131072;

  // The line lengths the loader counted, handed over once; empty when there are none.
  std::vector<qsizetype> takeLineLengths();

  qsizetype length() const;
  qsizetype lineCount() const;
  QString line(qsizetype index) const;
  // Lines [first, end), cut at the line count.
  QList<QString> lines(qsizetype first, qsizetype end) const;
  qsizetype lineStart(qsizetype index) const;
  qsizetype lineOf(qsizetype position) const;
  QString slice(qsizetype start, qsizetype end) const;
  QString text() const;
  QCoro::Task<QByteArray> utf8() const;
  // The whole text without blocking the event loop: a short one read at once, a long one from a
  // snapshot taken at the call (edits made meanwhile do not reach it) whose UTF-8 is exported
  // by the native library and, for text, decoded in a background worker.
  QCoro::Task<QString> readText() const;
  QCoro::Task<QByteArray> readUtf8() const;

  // Replaces [start, end) with `text`; positions are clamped to the text and ordered. A change
  // that changes nothing is not recorded.
  void replace(qsizetype start, qsizetype end, const QString& text);
  // The next edit starts a new undo step even when it continues the typing before it.
  void breakUndoGroup() { _mayMerge = false; }
  // Everything between begin and end is one undo step.
  void beginUndoGroup();
  void endUndoGroup();

  bool canUndo() const { return !_undo.empty(); }
  bool canRedo() const { return !_redo.empty(); }
  // The caret position after the step, or -1 when there was none.
  qsizetype undo();
  qsizetype redo();

  // The position of the bracket matching the one at `position`; none where there is no bracket
  // or no match. Asked of the native buffer once per position until the text changes.
  std::optional<qsizetype> matchingBracket(qsizetype position) const;
  // Every foldable region as the native buffer finds it, over a snapshot taken at the call.
  QCoro::Task<QList<CodeBufferFold>> foldRanges(qsizetype tabSize) const;

  quint64 revision() const { return _revision; }
  bool isModified() const { return _contentRevision != _savedContentRevision; }
  void markSaved() { _savedContentRevision = _contentRevision; }

  // Told after every splice, also those of undo and redo.
  void addListener(const void* owner, std::function<void(const CodeEdit&)> listener);
  void removeListener(const void* owner);

 private:
  struct Step {
    std::vector<CodeEdit> edits;  // in the order applied
    quint64 contentBefore = 0;
    quint64 contentAfter = 0;
  };
  void apply(const CodeEdit& edit);
  bool mergeTyping(const CodeEdit& edit);

  std::shared_ptr<CodeBuffer> _rope;
  std::vector<qsizetype> _lineLengths;
  std::vector<Step> _undo;
  std::vector<Step> _redo;
  int _groupDepth = 0;
  bool _mayMerge = false;
  quint64 _revision = 0;
  // Names the content: undo back to a saved state reads unmodified again.
  quint64 _contentRevision = 0;
  quint64 _savedContentRevision = 0;
  quint64 _nextContent = 1;
  std::vector<std::pair<const void*, std::function<void(const CodeEdit&)>>> _listeners;
  mutable std::unordered_map<qsizetype, std::optional<qsizetype>> _brackets;  // of the current text
};

}  // namespace tavik

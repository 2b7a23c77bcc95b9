#pragma once

// The store a CodeDocument keeps its text in, given by the program that shows the area.
// Positions and lengths are UTF-16 units; lines are separated by "\n". A buffer answers on the
// thread that made it; a snapshot is an unchanging copy that may be read later, after edits.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tavik {

// A foldable region as the buffer finds it: from its start line to the last line it hides.
struct CodeBufferFold {
  qsizetype startLine = 0;
  qsizetype endLine = 0;
  bool operator==(const CodeBufferFold&) const = default;
};

class CodeBuffer {
 public:
  virtual ~CodeBuffer() = default;

  virtual qsizetype length() const = 0;
  virtual qsizetype lineCount() const = 0;
  virtual QString line(qsizetype index) const = 0;
  // Lines [first, end), both within the line count.
  virtual QList<QString> lines(qsizetype first, qsizetype end) const = 0;
  virtual qsizetype lineStart(qsizetype line) const = 0;
  virtual qsizetype lineOf(qsizetype position) const = 0;
  virtual QString slice(qsizetype start, qsizetype end) const = 0;
  virtual QString text() const = 0;
  virtual void insert(qsizetype position, const QString& text) = 0;
  virtual void remove(qsizetype start, qsizetype end) = 0;

  virtual std::shared_ptr<CodeBuffer> snapshot() const = 0;
  // The whole text as UTF-8, exported without blocking the event loop.
  virtual QCoro::Task<QByteArray> utf8() const = 0;
  virtual QCoro::Task<QList<CodeBufferFold>> foldRanges(qsizetype tabSize) const = 0;
  // The bracket matching the one at `position`; none where there is no match.
  virtual std::optional<qsizetype> matchingBracket(qsizetype position) const = 0;
  // Lets go of what the buffer holds; nothing may be read after.
  virtual void release() = 0;
};

}  // namespace tavik

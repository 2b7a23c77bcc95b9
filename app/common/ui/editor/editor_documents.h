#pragma once

// Documents of the code area over the native library's rope: the buffer the area edits, and
// the ways a document is made (a short text at once; a long text or a file off the event loop,
// its line lengths counted in a background worker so that opening reads no line here).

#include "app/orvane_api/api/editor.h"
#include "app/tavik_ui/code_area/code_document.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ov {

class RopeCodeBuffer final : public tavik::CodeBuffer {
 public:
  explicit RopeCodeBuffer(std::shared_ptr<RopeBridge> rope) : _rope(std::move(rope)) {}

  qsizetype length() const override { return qsizetype(_rope->lenChars()); }
  qsizetype lineCount() const override { return qsizetype(_rope->lenLines()); }
  QString line(qsizetype index) const override { return _rope->line(quint64(index)); }
  QList<QString> lines(qsizetype first, qsizetype end) const override;
  qsizetype lineStart(qsizetype line) const override { return qsizetype(_rope->lineToChar(quint64(line))); }
  qsizetype lineOf(qsizetype position) const override { return qsizetype(_rope->charToLine(quint64(position))); }
  QString slice(qsizetype start, qsizetype end) const override { return _rope->slice(quint64(start), quint64(end)); }
  QString text() const override { return _rope->getText(); }
  void insert(qsizetype position, const QString& text) override { _rope->insert(quint64(position), text); }
  void remove(qsizetype start, qsizetype end) override { _rope->remove(quint64(start), quint64(end)); }
  std::shared_ptr<tavik::CodeBuffer> snapshot() const override;
  QCoro::Task<QByteArray> utf8() const override { return _rope->utf8Bytes(); }
  QCoro::Task<QList<tavik::CodeBufferFold>> foldRanges(qsizetype tabSize) const override;
  std::optional<qsizetype> matchingBracket(qsizetype position) const override;
  void release() override { _rope->release(); }

 private:
  std::shared_ptr<RopeBridge> _rope;
};

// How a long load is going, and how to give it up: the page cancels an older open when a newer
// one starts. Told and read on the event loop.
struct EditorLoadProgress {
  std::function<void(double)> onProgress;  // the share of the bytes in the rope, 0 to 1
  bool cancelled = false;
};

// The UTF-16 length of each line of UTF-8 `bytes` (lines split at "\n"; a four-byte sequence
// counts two units, an invalid byte one, as decoding replaces it).
std::vector<qsizetype> utf16LineLengths(const QByteArray& bytes);

std::shared_ptr<tavik::CodeDocument> editorDocument(const QString& text);
// A short text goes to the rope in one call. A long one is encoded to UTF-8 (and its lines
// counted) in a background worker and crosses in chunks, each awaited, so the event loop keeps
// running while it loads; a cancelled load releases what it built and gives null.
QCoro::Task<std::shared_ptr<tavik::CodeDocument>> loadEditorDocument(QString text,
                                                                     std::shared_ptr<EditorLoadProgress> progress = nullptr);
// The file read by the native library; meanwhile a long one's lines are counted from the file in
// a background worker.
QCoro::Task<std::shared_ptr<tavik::CodeDocument>> openEditorDocument(QString path);

}  // namespace ov

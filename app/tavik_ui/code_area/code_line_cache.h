#pragma once

// Lines of a CodeDocument read one at a time by a walk over many of them (a completion source
// looking up the owner of a list thousands of lines above the caret): fetched from the buffer in
// blocks and kept until an edit writes at or above them. Bounded: past the limit it starts over.

#include "app/tavik_ui/code_area/code_document.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>

namespace tavik {

class CodeLineCache final {
 public:
  static constexpr qsizetype kBlockLines = 256;
  static constexpr std::size_t kMaxBlocks = 256;

  explicit CodeLineCache(std::shared_ptr<CodeDocument> document);
  ~CodeLineCache();
  CodeLineCache(const CodeLineCache&) = delete;
  CodeLineCache& operator=(const CodeLineCache&) = delete;

  // Empty past the last line.
  QString line(qsizetype index);

 private:
  std::shared_ptr<CodeDocument> _document;
  std::map<qsizetype, QList<QString>> _blocks;  // by first line / kBlockLines
  QList<QString>* _last = nullptr;             // the block read last, while it is kept
  qsizetype _lastBlock = -1;
};

}  // namespace tavik

#include "app/tavik_ui/code_area/code_line_cache.h"

namespace tavik {

CodeLineCache::CodeLineCache(std::shared_ptr<CodeDocument> document) : _document(std::move(document)) {
  _document->addListener(this, [this](const CodeEdit& edit) {
    const qsizetype first = _document->lineOf(edit.start);
    const auto block = _blocks.find(first / kBlockLines);
    // Typing within a line changes that line alone; a line break moves every line below.
    if (!edit.removed.contains(u'\n') && !edit.inserted.contains(u'\n')) {
      if (block != _blocks.end() && first % kBlockLines < block->second.size())
        block->second[first % kBlockLines] = _document->line(first);
      return;
    }
    _blocks.erase(_blocks.lower_bound(first / kBlockLines), _blocks.end());
  });
}

CodeLineCache::~CodeLineCache() { _document->removeListener(this); }

QString CodeLineCache::line(qsizetype index) {
  if (index < 0) return {};
  const qsizetype block = index / kBlockLines;
  auto it = _blocks.find(block);
  if (it == _blocks.end()) {
    if (_blocks.size() >= kMaxBlocks) _blocks.clear();
    it = _blocks.emplace(block, _document->lines(block * kBlockLines, (block + 1) * kBlockLines)).first;
  }
  const qsizetype at = index - block * kBlockLines;
  return at < it->second.size() ? it->second[at] : QString();
}

}  // namespace tavik

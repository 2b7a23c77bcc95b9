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
    _last = nullptr;
  });
}

CodeLineCache::~CodeLineCache() { _document->removeListener(this); }

QString CodeLineCache::line(qsizetype index) {
  if (index < 0) return {};
  const qsizetype block = index / kBlockLines;
  // A walk reads neighbouring lines: the block of the last read first.
  if (!_last || _lastBlock != block) {
    auto it = _blocks.find(block);
    if (it == _blocks.end()) {
      if (_blocks.size() >= kMaxBlocks) _blocks.clear();
      it = _blocks.emplace(block, _document->lines(block * kBlockLines, (block + 1) * kBlockLines)).first;
    }
    _last = &it->second;
    _lastBlock = block;
  }
  const qsizetype at = index - block * kBlockLines;
  return at < _last->size() ? _last->at(at) : QString();
}

}  // namespace tavik

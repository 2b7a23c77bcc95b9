#include "app/tavik_ui/code_area/code_document.h"

#include "app/common/async.h"

#include <algorithm>

namespace tavik {

CodeDocument::CodeDocument(std::shared_ptr<ov::RopeBridge> rope) : _rope(std::move(rope)) {}

CodeDocument::~CodeDocument() {
  if (_rope) _rope->release();
}

std::shared_ptr<CodeDocument> CodeDocument::fromText(const QString& text) {
  return std::make_shared<CodeDocument>(ov::RopeBridge::create(text));
}

QCoro::Task<std::shared_ptr<CodeDocument>> CodeDocument::load(QString text, std::shared_ptr<LoadProgress> progress) {
  if (text.size() < ov::kRopeTextLimit) {
    if (progress && progress->onProgress) progress->onProgress(1);
    co_return fromText(text);
  }
  const QByteArray bytes = co_await ov::compute([](const QString& t) { return t.toUtf8(); }, std::move(text));
  auto gone = [&] { return progress && progress->cancelled; };
  auto told = [&](qsizetype done) {
    if (progress && progress->onProgress) progress->onProgress(double(done) / double(bytes.size()));
  };
  if (gone()) co_return std::shared_ptr<CodeDocument>();
  auto rope = co_await ov::RopeBridge::fromUtf8Chunked(bytes, [&](qsizetype sent) {
    if (gone()) return false;
    told(sent);
    return true;
  });
  if (rope && gone()) rope->release();
  if (!rope || gone()) co_return std::shared_ptr<CodeDocument>();
  co_return std::make_shared<CodeDocument>(std::move(rope));
}

QCoro::Task<std::shared_ptr<CodeDocument>> CodeDocument::openFile(QString path) {
  auto rope = co_await ov::RopeBridge::openFile(std::move(path));
  co_return std::make_shared<CodeDocument>(std::move(rope));
}

qsizetype CodeDocument::length() const { return qsizetype(_rope->lenChars()); }
qsizetype CodeDocument::lineCount() const { return qsizetype(_rope->lenLines()); }
QString CodeDocument::line(qsizetype index) const { return _rope->line(quint64(index)); }

QList<QString> CodeDocument::lines(qsizetype first, qsizetype end) const {
  first = std::max<qsizetype>(first, 0);
  end = std::min(end, lineCount());
  if (end <= first) return {};
  return _rope->cachedLinesRange(quint64(first), quint64(end));
}

qsizetype CodeDocument::lineStart(qsizetype index) const {
  return qsizetype(_rope->lineToChar(quint64(std::clamp<qsizetype>(index, 0, lineCount() - 1))));
}

qsizetype CodeDocument::lineOf(qsizetype position) const {
  return qsizetype(_rope->charToLine(quint64(std::clamp<qsizetype>(position, 0, length()))));
}

QString CodeDocument::slice(qsizetype start, qsizetype end) const {
  const qsizetype n = length();
  start = std::clamp<qsizetype>(start, 0, n);
  end = std::clamp<qsizetype>(end, start, n);
  return _rope->slice(quint64(start), quint64(end));
}

QString CodeDocument::text() const { return _rope->getText(); }

QCoro::Task<QByteArray> CodeDocument::utf8() const { return _rope->utf8Bytes(); }

namespace {

// Only the snapshot is used once suspended: the document may be gone by then.
QCoro::Task<QByteArray> snapshotBytes(std::shared_ptr<ov::RopeBridge> snapshot) {
  QByteArray bytes;
  try {
    bytes = co_await snapshot->utf8Bytes();
  } catch (...) {
    snapshot->release();
    throw;
  }
  snapshot->release();
  co_return bytes;
}

}  // namespace

QCoro::Task<QByteArray> CodeDocument::readUtf8() const {
  if (length() < ov::kRopeTextLimit) return [](QByteArray bytes) -> QCoro::Task<QByteArray> { co_return bytes; }(text().toUtf8());
  return snapshotBytes(_rope->snapshot());
}

QCoro::Task<QString> CodeDocument::readText() const {
  if (length() < ov::kRopeTextLimit) return [](QString text) -> QCoro::Task<QString> { co_return text; }(text());
  return [](QCoro::Task<QByteArray> reading) -> QCoro::Task<QString> {
    const QByteArray bytes = co_await std::move(reading);
    co_return co_await ov::compute([](const QByteArray& b) { return QString::fromUtf8(b); }, bytes);
  }(snapshotBytes(_rope->snapshot()));
}

void CodeDocument::beginUndoGroup() {
  if (_groupDepth++ == 0) {
    _undo.push_back(Step{{}, _contentRevision, _contentRevision});
    _mayMerge = false;
  }
}

void CodeDocument::endUndoGroup() {
  if (_groupDepth == 0 || --_groupDepth > 0) return;
  if (_undo.back().edits.empty()) _undo.pop_back();
  _mayMerge = false;
}

bool CodeDocument::mergeTyping(const CodeEdit& edit) {
  if (!_mayMerge || _undo.empty() || !edit.removed.isEmpty() || edit.inserted.contains(u'\n')) return false;
  Step& last = _undo.back();
  if (last.edits.size() != 1) return false;
  CodeEdit& prev = last.edits.front();
  if (!prev.removed.isEmpty() || prev.start + prev.inserted.size() != edit.start) return false;
  // A word ends a step: typing after a space starts the next one.
  if (!prev.inserted.isEmpty() && prev.inserted.back().isSpace() && !edit.inserted.front().isSpace()) return false;
  prev.inserted += edit.inserted;
  return true;
}

void CodeDocument::replace(qsizetype start, qsizetype end, const QString& text) {
  const qsizetype n = length();
  if (start > end) std::swap(start, end);
  start = std::clamp<qsizetype>(start, 0, n);
  end = std::clamp<qsizetype>(end, start, n);
  CodeEdit edit{start, slice(start, end), text};
  if (edit.removed == edit.inserted) return;
  apply(edit);
  _redo.clear();
  const quint64 before = _contentRevision;
  _contentRevision = _nextContent++;
  if (_groupDepth > 0) {
    _undo.back().edits.push_back(std::move(edit));
    _undo.back().contentAfter = _contentRevision;
  } else if (mergeTyping(edit)) {
    _undo.back().contentAfter = _contentRevision;
  } else {
    _undo.push_back(Step{{std::move(edit)}, before, _contentRevision});
  }
  _mayMerge = _groupDepth == 0;
}

QCoro::Task<QList<ov::OrvaneFoldRange>> CodeDocument::foldRanges(qsizetype tabSize) const {
  const std::shared_ptr<ov::RopeBridge> snapshot = _rope->snapshot();
  co_return co_await snapshot->foldsComputeAll(quint64(tabSize));
}

std::optional<qsizetype> CodeDocument::matchingBracket(qsizetype position) const {
  if (position < 0 || position >= length()) return std::nullopt;
  const auto found = _brackets.find(position);
  if (found != _brackets.end()) return found->second;
  const QString at = slice(position, position + 1);
  std::optional<qsizetype> match;
  if (at.size() == 1 && QStringView(u"()[]{}").contains(at.front())) {
    if (const auto m = _rope->foldsFindMatchingBracket(quint64(position))) match = qsizetype(*m);
  }
  _brackets.emplace(position, match);
  return match;
}

void CodeDocument::apply(const CodeEdit& edit) {
  _brackets.clear();
  if (!edit.removed.isEmpty()) _rope->remove(quint64(edit.start), quint64(edit.start + edit.removed.size()));
  if (!edit.inserted.isEmpty()) _rope->insert(quint64(edit.start), edit.inserted);
  ++_revision;
  // A listener may remove itself while being told.
  const auto listeners = _listeners;
  for (const auto& [owner, listener] : listeners) listener(edit);
}

qsizetype CodeDocument::undo() {
  if (_undo.empty() || _groupDepth > 0) return -1;
  Step step = std::move(_undo.back());
  _undo.pop_back();
  qsizetype caret = -1;
  for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it) {
    apply(CodeEdit{it->start, it->inserted, it->removed});
    caret = it->start + it->removed.size();
  }
  _contentRevision = step.contentBefore;
  _redo.push_back(std::move(step));
  _mayMerge = false;
  return caret;
}

qsizetype CodeDocument::redo() {
  if (_redo.empty() || _groupDepth > 0) return -1;
  Step step = std::move(_redo.back());
  _redo.pop_back();
  qsizetype caret = -1;
  for (const CodeEdit& edit : step.edits) {
    apply(edit);
    caret = edit.start + edit.inserted.size();
  }
  _contentRevision = step.contentAfter;
  _undo.push_back(std::move(step));
  _mayMerge = false;
  return caret;
}

void CodeDocument::addListener(const void* owner, std::function<void(const CodeEdit&)> listener) {
  _listeners.emplace_back(owner, std::move(listener));
}

void CodeDocument::removeListener(const void* owner) {
  std::erase_if(_listeners, [owner](const auto& entry) { return entry.first == owner; });
}

}  // namespace tavik

/*
 * Passes text reads and edits on to a buffer and keeps the edit history that undo and redo replay.
 * Reads by position or line are mostly clamped to the text first, and the asynchronous ones over
 * long text work on a snapshot that is released afterwards. New edits enter through replace, which
 * records a step, while undo and redo move steps between two stacks. All three change the buffer
 * through apply, which also drops cached bracket matches and tells the listeners.
 */
#include "app/tavik_ui/code_area/code_document.h"

#include "app/common/async.h"

#include <algorithm>

namespace tavik {

CodeDocument::CodeDocument(std::shared_ptr<CodeBuffer> buffer, std::vector<qsizetype> lineLengths)
    : _rope(std::move(buffer)), _lineLengths(std::move(lineLengths)) {}

CodeDocument::~CodeDocument() {
  if (_rope) _rope->release();
}

// Hands the lengths over by move, so they can be taken once. If their count no longer equals the
// line count, the caller gets an empty vector.
std::vector<qsizetype> CodeDocument::takeLineLengths() {
  std::vector<qsizetype> out = std::move(_lineLengths);
  _lineLengths.clear();
  if (qsizetype(out.size()) != lineCount()) out.clear();
  return out;
}

qsizetype CodeDocument::length() const { return _rope->length(); }
qsizetype CodeDocument::lineCount() const { return _rope->lineCount(); }
QString CodeDocument::line(qsizetype index) const { return _rope->line(index); }

QList<QString> CodeDocument::lines(qsizetype first, qsizetype end) const {
  first = std::max<qsizetype>(first, 0);
  end = std::min(end, lineCount());
  if (end <= first) return {};
  return _rope->lines(first, end);
}

qsizetype CodeDocument::lineStart(qsizetype index) const {
  return _rope->lineStart(std::clamp<qsizetype>(index, 0, lineCount() - 1));
}

qsizetype CodeDocument::lineOf(qsizetype position) const {
  return _rope->lineOf(std::clamp<qsizetype>(position, 0, length()));
}

QString CodeDocument::slice(qsizetype start, qsizetype end) const {
  const qsizetype n = length();
  start = std::clamp<qsizetype>(start, 0, n);
  // The lower bound is the clamped start, so a reversed range is empty: with length 10, (8, 3)
  // becomes (8, 8).
  end = std::clamp<qsizetype>(end, start, n);
  return _rope->slice(start, end);
}

QString CodeDocument::text() const { return _rope->text(); }

QCoro::Task<QByteArray> CodeDocument::utf8() const { return _rope->utf8(); }

namespace {

// Only the snapshot is used once suspended: the document may be gone by then.
QCoro::Task<QByteArray> snapshotBytes(std::shared_ptr<CodeBuffer> snapshot) {
  QByteArray bytes;
  try {
    bytes = co_await snapshot->utf8();
  } catch (...) {
    // Released on failure too, before the exception goes on to the awaiting caller.
    snapshot->release();
    throw;
  }
  snapshot->release();
  co_return bytes;
}

}  // namespace

QCoro::Task<QByteArray> CodeDocument::readUtf8() const {
  // Short text is converted during the call. The bytes travel as a parameter, which the coroutine
  // frame owns, so the result does not depend on the document.
  if (length() < kDirectReadLimit) return [](QByteArray bytes) -> QCoro::Task<QByteArray> { co_return bytes; }(text().toUtf8());
  return snapshotBytes(_rope->snapshot());
}

QCoro::Task<QString> CodeDocument::readText() const {
  if (length() < kDirectReadLimit) return [](QString text) -> QCoro::Task<QString> { co_return text; }(text());
  return [](QCoro::Task<QByteArray> reading) -> QCoro::Task<QString> {
    const QByteArray bytes = co_await std::move(reading);
    co_return co_await ov::compute([](const QByteArray& b) { return QString::fromUtf8(b); }, bytes);
  }(snapshotBytes(_rope->snapshot()));
}

void CodeDocument::beginUndoGroup() {
  // Groups nest, and only the outermost opens a step; its equal revisions hold until an edit
  // arrives.
  if (_groupDepth++ == 0) {
    _undo.push_back(Step{{}, _contentRevision, _contentRevision});
    _mayMerge = false;
  }
}

void CodeDocument::endUndoGroup() {
  if (_groupDepth == 0 || --_groupDepth > 0) return;
  // A group that changed nothing leaves no step to undo.
  if (_undo.back().edits.empty()) _undo.pop_back();
  _mayMerge = false;
}

// Joins an insertion to the last step when it continues right where that one ended: after "ab" at
// 5, "c" at 7 gives "abc", but "c" at 6 starts a new step. The inserted text is not empty here,
// since replace returns early when nothing changes.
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
  // Undone steps hold positions in the text they were undone from, so a new edit makes them
  // useless.
  _redo.clear();
  const quint64 before = _contentRevision;
  // Undo does not wind the counter back, so an edit made after an undo gets a fresh number.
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

QCoro::Task<QList<CodeBufferFold>> CodeDocument::foldRanges(qsizetype tabSize) const {
  // The search describes the text as it was at the call, whatever is edited while it runs.
  const std::shared_ptr<CodeBuffer> snapshot = _rope->snapshot();
  QList<CodeBufferFold> found;
  try {
    found = co_await snapshot->foldRanges(tabSize);
  } catch (...) {
    snapshot->release();
    throw;
  }
  snapshot->release();
  co_return found;
}

std::optional<qsizetype> CodeDocument::matchingBracket(qsizetype position) const {
  if (position < 0 || position >= length()) return std::nullopt;
  const auto found = _brackets.find(position);
  if (found != _brackets.end()) return found->second;
  const QString at = slice(position, position + 1);
  std::optional<qsizetype> match;
  if (at.size() == 1 && QStringView(u"()[]{}").contains(at.front())) {
    match = _rope->matchingBracket(position);
  }
  // A missing match is remembered as well, until the next edit.
  _brackets.emplace(position, match);
  return match;
}

// Removes before inserting, both at the same start. The revision raised here grows on undo and
// redo too, unlike the content revision, which they set back to the step's own.
void CodeDocument::apply(const CodeEdit& edit) {
  _brackets.clear();
  if (!edit.removed.isEmpty()) _rope->remove(edit.start, edit.start + edit.removed.size());
  if (!edit.inserted.isEmpty()) _rope->insert(edit.start, edit.inserted);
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
  // Last edit first, because each start counts in the text the earlier edits left. Undoing "ab"
  // replaced by "x" at 3 puts "ab" back and returns caret 5.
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
  // Returns -1 when there is nothing to redo or a group is still open.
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

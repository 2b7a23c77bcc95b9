/*
 * Holds the selections over one CodeDocument and turns typing, deletion and caret movement into
 * splices and new positions. insertText makes the splices for the other editing calls: the
 * deletions first widen empty selections and then insert an empty string. A splice reaches the
 * selections by one of two routes: insertText moves them itself while `_editing` is set, and
 * onEdit moves them for splices from elsewhere, such as undo and redo. Positions then go through
 * normalize, which clamps them to the text and looks for overlaps to merge.
 */
#include "app/tavik_ui/code_area/code_editing.h"

#include <algorithm>

namespace tavik {

namespace {

// Where a position lands after a splice. With three units at 5 replaced by one, 10 becomes 8, 6
// falls inside the removed text and becomes 6 (just after the insertion), and 5 stays. A position
// exactly at an insertion stays in front of it.
qsizetype follow(qsizetype position, const CodeEdit& edit) {
  const qsizetype removedEnd = edit.start + edit.removed.size();
  if (position <= edit.start) return position;
  if (position >= removedEnd) return position - edit.removed.size() + edit.inserted.size();
  return edit.start + edit.inserted.size();
}

bool isWord(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

CodeEditing::CodeEditing(std::shared_ptr<CodeDocument> document) : _document(std::move(document)) {
  _document->addListener(this, [this](const CodeEdit& edit) { onEdit(edit); });
}

// The document is shared and may live on, while its listener holds a bare `this`.
CodeEditing::~CodeEditing() { _document->removeListener(this); }

void CodeEditing::onEdit(const CodeEdit& edit) {
  // insertText shifts the carets by its own delta, so following the splice here as well would move
  // them twice.
  if (_editing) return;
  for (CodeSelection& s : _selections) s = {follow(s.anchor, edit), follow(s.caret, edit)};
  normalize();
}

void CodeEditing::normalize() {
  const qsizetype n = _document->length();
  for (CodeSelection& s : _selections) s = {std::clamp<qsizetype>(s.anchor, 0, n), std::clamp<qsizetype>(s.caret, 0, n)};
  // Overlapping selections become one; the primary keeps its place.
  for (qsizetype i = 0; i < _selections.size(); ++i) {
    // Backwards, so that removeAt(j) does not shift the entries still to be compared.
    for (qsizetype j = _selections.size() - 1; j > i; --j) {
      const CodeSelection a = _selections[i];
      const CodeSelection b = _selections[j];
      // Strict comparisons keep selections that merely touch apart: [0, 3) and [3, 5) both stay.
      // Two empty ones at the same place fail this test too, hence the caret comparison below.
      const bool overlap = a.start() < b.end() && b.start() < a.end();
      if (overlap || (a.isEmpty() && b.isEmpty() && a.caret == b.caret)) {
        const qsizetype lo = std::min(a.start(), b.start());
        const qsizetype hi = std::max(a.end(), b.end());
        // The earlier entry decides the direction: anchor 6, caret 2 merged with anchor 4, caret 9
        // gives anchor 9, caret 2.
        _selections[i] = a.caret >= a.anchor ? CodeSelection{lo, hi} : CodeSelection{hi, lo};
        _selections.removeAt(j);
      }
    }
  }
}

void CodeEditing::setSelection(CodeSelection selection) {
  _selections = {selection};
  _goalColumn = -1;
  _document->breakUndoGroup();
  normalize();
}

void CodeEditing::addSelection(CodeSelection selection) {
  _selections.append(selection);
  normalize();
}

void CodeEditing::selectAll() { setSelection({0, _document->length()}); }

QString CodeEditing::selectedText() const {
  // Sorted in a copy, because the member list is in the order of adding with the primary in front.
  QList<CodeSelection> ordered = _selections;
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.start() < b.start(); });
  QStringList parts;
  for (const CodeSelection& s : ordered)
    if (!s.isEmpty()) parts << _document->slice(s.start(), s.end());
  return parts.join(u'\n');
}

void CodeEditing::insertText(const QString& text) {
  if (readOnly) return;
  _goalColumn = -1;
  // From the last selection to the first, so earlier positions stay valid; later carets are
  // then moved by what was inserted before them.
  QList<qsizetype> order(_selections.size());
  // Indices are sorted rather than the selections, so the primary stays first in the list.
  for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return _selections[a].start() > _selections[b].start(); });
  // Several splices become one undo step; a lone one is left ungrouped so it can still continue
  // the typing before it.
  const bool many = _selections.size() > 1;
  if (many) _document->beginUndoGroup();
  _editing = true;
  for (qsizetype k = 0; k < order.size(); ++k) {
    CodeSelection& s = _selections[order[k]];
    const qsizetype start = s.start();
    // How far the text behind this selection moves. Typing "ab" at carets 2 and 7 handles 7 first
    // (caret 9), then 2 (caret 4), and the delta of 2 takes the first one on to 11.
    const qsizetype delta = text.size() - (s.end() - start);
    _document->replace(start, s.end(), text);
    s = {start + text.size(), start + text.size()};
    for (qsizetype m = 0; m < k; ++m) {
      CodeSelection& later = _selections[order[m]];
      later = {later.anchor + delta, later.caret + delta};
    }
  }
  _editing = false;
  if (many) _document->endUndoGroup();
  normalize();
}

void CodeEditing::backspace() {
  if (readOnly) return;
  for (CodeSelection& s : _selections) {
    if (!s.isEmpty() || s.caret == 0) continue;
    // Widens a bare caret over the character before it; a selection that already holds text is
    // deleted as it is.
    s.anchor = stepBack(s.caret);
  }
  // Breaks on both sides keep the deletion from joining the typing before or after it.
  _document->breakUndoGroup();
  insertText(QString());
  _document->breakUndoGroup();
}

void CodeEditing::deleteForward() {
  if (readOnly) return;
  const qsizetype n = _document->length();
  for (CodeSelection& s : _selections) {
    if (!s.isEmpty() || s.caret == n) continue;
    s.anchor = stepForward(s.caret);
  }
  _document->breakUndoGroup();
  insertText(QString());
  _document->breakUndoGroup();
}

void CodeEditing::newline() {
  // Read before the splice. The primary's indentation is used for every caret.
  const QString line = _document->line(_document->lineOf(primary().start()));
  qsizetype indent = 0;
  while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t')) ++indent;
  _document->breakUndoGroup();
  insertText(u'\n' + line.left(indent));
  _document->breakUndoGroup();
}

// The rope hands out whole characters only, so the halves of a pair are told from the line.
qsizetype CodeEditing::stepBack(qsizetype position) const {
  if (position <= 0) return 0;
  const qsizetype line = _document->lineOf(position);
  const qsizetype column = position - _document->lineStart(line);
  // At column 0 the unit before is the line break, which is not part of the line's text.
  if (column == 0) return position - 1;
  const QString text = _document->line(line);
  return position - (column > 1 && text[column - 1].isLowSurrogate() && text[column - 2].isHighSurrogate() ? 2 : 1);
}

qsizetype CodeEditing::stepForward(qsizetype position) const {
  if (position >= _document->length()) return _document->length();
  const qsizetype line = _document->lineOf(position);
  const qsizetype column = position - _document->lineStart(line);
  const QString text = _document->line(line);
  // Past the last character stands the line break, one unit long.
  if (column >= text.size()) return position + 1;
  return position + (column + 1 < text.size() && text[column].isHighSurrogate() && text[column + 1].isLowSurrogate() ? 2 : 1);
}

void CodeEditing::move(CodeMove how, bool extend) {
  const qsizetype n = _document->length();
  for (CodeSelection& s : _selections) {
    qsizetype p = s.caret;
    const qsizetype line = _document->lineOf(p);
    const qsizetype lineStart = _document->lineStart(line);
    switch (how) {
      case CodeMove::left:
        // Without extending, a selection collapses to its edge on the side of the move instead of
        // stepping from the caret.
        if (!extend && !s.isEmpty()) p = s.start();
        else p = stepBack(p);
        break;
      case CodeMove::right:
        if (!extend && !s.isEmpty()) p = s.end();
        else p = stepForward(p);
        break;
      case CodeMove::up:
      case CodeMove::down: {
        // Remembered on the first vertical move, so a short line does not lose the column: from
        // column 10 through a line of 4 characters the caret stands at 4, then at 10 again on a
        // longer line.
        if (_goalColumn < 0) _goalColumn = p - lineStart;
        const qsizetype target = how == CodeMove::up ? line - 1 : line + 1;
        if (target < 0) p = 0;
        else if (target >= _document->lineCount()) p = n;
        else p = _document->lineStart(target) + std::min(_goalColumn, _document->line(target).size());
        break;
      }
      case CodeMove::lineStart: {
        // First to the end of the indentation, then to the line's start.
        const QString text = _document->line(line);
        qsizetype indent = 0;
        while (indent < text.size() && text[indent].isSpace()) ++indent;
        // Repeated calls alternate: with four spaces of indentation, column 7 goes to 4, then 0,
        // then 4.
        p = p == lineStart + indent ? lineStart : lineStart + indent;
        break;
      }
      case CodeMove::lineEnd: p = lineStart + _document->line(line).size(); break;
      case CodeMove::wordLeft: {
        const QString text = _document->line(line);
        qsizetype c = p - lineStart;
        // From column 0 the move crosses the line break to the end of the line above; the clamp
        // holds it at the document's start.
        if (c == 0) { p = std::max<qsizetype>(p - 1, 0); break; }
        while (c > 0 && !isWord(text[c - 1])) --c;
        while (c > 0 && isWord(text[c - 1])) --c;
        p = lineStart + c;
        break;
      }
      case CodeMove::wordRight: {
        const QString text = _document->line(line);
        qsizetype c = p - lineStart;
        // At the line's end the move crosses the break. Otherwise separators are skipped first,
        // then the word: in "foo bar" column 0 goes to 3, and 3 to 7.
        if (c == text.size()) { p = std::min(p + 1, n); break; }
        while (c < text.size() && !isWord(text[c])) ++c;
        while (c < text.size() && isWord(text[c])) ++c;
        p = lineStart + c;
        break;
      }
      case CodeMove::documentStart: p = 0; break;
      case CodeMove::documentEnd: p = n; break;
    }
    s = {extend ? s.anchor : p, p};
  }
  if (how != CodeMove::up && how != CodeMove::down) _goalColumn = -1;
  // Typing at the new place starts its own undo step.
  _document->breakUndoGroup();
  normalize();
}

bool CodeEditing::undo() {
  if (readOnly) return false;
  const qsizetype caret = _document->undo();
  if (caret < 0) return false;
  // onEdit has already followed the splices; a single caret at the changed place now replaces all
  // selections.
  setSelection({caret, caret});
  return true;
}

bool CodeEditing::redo() {
  if (readOnly) return false;
  const qsizetype caret = _document->redo();
  if (caret < 0) return false;
  setSelection({caret, caret});
  return true;
}

void CodeEditing::setComposition(const QString& text) {
  if (readOnly) return;
  _composition = text;
}

void CodeEditing::commitComposition(const QString& text) {
  _composition.clear();
  // An empty commit just drops the composition; passing it on would delete the selected text.
  if (!text.isEmpty()) insertText(text);
}

}  // namespace tavik

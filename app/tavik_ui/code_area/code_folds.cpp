/*
 * Finds the line ranges that can fold and hides the lines of the folded ones in the layout. An
 * indentation pass and a bracket pass fill one map keyed by start line; documents above
 * kLocalLines get their ranges from the native buffer through askNative. Both results arrive in
 * setRanges, which carries the folds over. Between an edit and the next result, onEdit shifts the
 * known ranges and folds by the change in line count. Each start in `_folded` must also be a key
 * of `_ranges`, since the `_ranges.at` calls throw otherwise.
 */
#include "app/tavik_ui/code_area/code_folds.h"

#include <algorithm>
#include <vector>

namespace tavik {

namespace {

// The dash needs a space or the line's end after it, so "-5" and "---" are no items.
bool isSequenceItem(const QString& trimmed) { return trimmed == u"-" || trimmed.startsWith(u"- "); }

void addRange(std::map<qsizetype, qsizetype>& out, qsizetype start, qsizetype end) {
  // A region that ends on its own start line has nothing to hide.
  if (end <= start) return;
  auto [it, added] = out.try_emplace(start, end);
  if (!added) it->second = std::max(it->second, end);
}

void indentRanges(const QList<QString>& lines, CodeLanguage language, qsizetype tabSize, std::map<qsizetype, qsizetype>& out) {
  struct Open {
    qsizetype indent, line;
    bool keyOpener;  // a YAML "key:" whose sequence items may stand at its own indent
  };
  // Lines whose region is still running, outermost first. A line closes those at its own
  // indentation or deeper.
  std::vector<Open> open;
  qsizetype lastText = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const qsizetype indent = indentColumns(lines[i], tabSize);
    // Blank lines neither close a region nor extend it, as `lastText` stays where it was.
    if (indent < 0) continue;
    const QString trimmed = lines[i].trimmed();
    const bool item = language == CodeLanguage::yaml && isSequenceItem(trimmed);
    // For "items:" followed by "- a" and "- b" at the same indentation, each item closes the item
    // before it but not the key, so the key's region covers both.
    while (!open.empty() && (open.back().indent > indent || (open.back().indent == indent && !(open.back().keyOpener && item)))) {
      addRange(out, open.back().line, lastText);
      open.pop_back();
    }
    const bool keyOpener = language == CodeLanguage::yaml && !item && trimmed.endsWith(u':');
    open.push_back({indent, i, keyOpener});
    lastText = i;
  }
  for (const Open& o : open) addRange(out, o.line, lastText);
}

void bracketRanges(const QList<QString>& lines, CodeLanguage language, std::map<qsizetype, qsizetype>& out) {
  const bool script = language == CodeLanguage::javaScript;
  const bool json = language == CodeLanguage::json;
  const bool yaml = language == CodeLanguage::yaml;
  // A closer counts only when it is the one awaited last; any other is ignored and leaves the
  // stack as it is.
  std::vector<std::pair<QChar, qsizetype>> open;  // the closer awaited, the opener's line
  QChar quote;            // inside a string closed by it; a template string goes on over lines
  bool blockComment = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    // A quote left open ends with its line, so it cannot swallow the brackets of the lines below.
    if (quote != u'`') quote = QChar();
    for (qsizetype k = 0; k < line.size(); ++k) {
      const QChar c = line[k];
      if (blockComment) {
        if (c == u'*' && k + 1 < line.size() && line[k + 1] == u'/') {
          blockComment = false;
          // Steps over the slash, which could otherwise open a new comment together with the next
          // character.
          ++k;
        }
        continue;
      }
      if (!quote.isNull()) {
        // Skips the escaped character, so the inner quote of "a\"{" does not end the string and
        // expose the brace.
        if (c == u'\\' && !yaml) ++k;
        else if (c == quote) quote = QChar();
        continue;
      }
      if ((script || json) && c == u'"') quote = c;
      else if ((script || yaml) && (c == u'\'' || c == u'"')) quote = c;
      else if (script && c == u'`') quote = c;
      else if (script && c == u'/' && k + 1 < line.size() && line[k + 1] == u'/') break;
      else if (script && c == u'/' && k + 1 < line.size() && line[k + 1] == u'*') {
        blockComment = true;
        ++k;
      } else if (yaml && c == u'#' && (k == 0 || line[k - 1].isSpace())) break;
      else if (c == u'{') open.emplace_back(u'}', i);
      else if (c == u'[') open.emplace_back(u']', i);
      else if (c == u'(') open.emplace_back(u')', i);
      else if ((c == u'}' || c == u']' || c == u')') && !open.empty() && open.back().first == c) {
        addRange(out, open.back().second, i);
        open.pop_back();
      }
    }
  }
}

}  // namespace

qsizetype indentColumns(const QString& line, qsizetype tabSize) {
  qsizetype col = 0;
  for (const QChar ch : line) {
    if (ch == u' ') ++col;
    else if (ch == u'\t') col += tabSize - col % tabSize;
    else return col;
  }
  return -1;
}

QList<CodeFoldRange> foldRanges(const QList<QString>& lines, CodeLanguage language, qsizetype tabSize) {
  std::map<qsizetype, qsizetype> found;
  indentRanges(lines, language, tabSize, found);
  bracketRanges(lines, language, found);
  QList<CodeFoldRange> out;
  out.reserve(qsizetype(found.size()));
  for (const auto& [start, end] : found) out.append({start, end});
  return out;
}

CodeFolds::CodeFolds(std::shared_ptr<CodeDocument> document, CodeLanguage language, CodeLayout& layout, ov::Clock& clock)
    : _document(std::move(document)), _language(language), _layout(layout), _clock(clock) {
  _document->addListener(this, [this](const CodeEdit& edit) { onEdit(edit); });
  // `onChanged` is not set yet at this point, so the owner reads these first ranges without being
  // told.
  if (_document->lineCount() <= kLocalLines) computeLocal();
  else _timer = _clock.startTimer(std::chrono::milliseconds(0), [this] { askNative(); });
}

CodeFolds::~CodeFolds() {
  // A suspended askNative finds its token dead when it resumes and leaves the members alone; the
  // timer and the listener hold `this` as well.
  _guard.close();
  _timer.cancel();
  _document->removeListener(this);
}

std::optional<qsizetype> CodeFolds::endOf(qsizetype startLine) const {
  const auto it = _ranges.find(startLine);
  if (it == _ranges.end()) return std::nullopt;
  return it->second;
}

// The start line stays visible and the layout's end is exclusive: region 3 to 7 is passed as 4 and
// 8.
void CodeFolds::hide(qsizetype startLine, qsizetype endLine, bool hidden) { _layout.setHidden(startLine + 1, endLine + 1, hidden); }

bool CodeFolds::fold(qsizetype startLine) {
  const auto end = endOf(startLine);
  if (!end) return false;
  _folded.insert(startLine);
  hide(startLine, *end, true);
  return true;
}

void CodeFolds::unfold(qsizetype startLine) {
  if (!_folded.erase(startLine)) return;
  const qsizetype end = _ranges.at(startLine);
  // This shows the lines of nested folds too, so they are hidden again below: opening 2 to 10 with
  // 4 to 6 folded inside hides 5 and 6 once more.
  hide(startLine, end, false);
  // Folds nested inside stay folded.
  for (auto it = _folded.upper_bound(startLine); it != _folded.end() && *it <= end; ++it) hide(*it, _ranges.at(*it), true);
}

bool CodeFolds::toggle(qsizetype startLine) {
  if (isFolded(startLine)) {
    unfold(startLine);
    return true;
  }
  return fold(startLine);
}

bool CodeFolds::reveal(qsizetype line) {
  if (!isHidden(line)) return false;
  // Collected first, because erasing from `_folded` while looping over it would invalidate the
  // iterator.
  std::vector<qsizetype> hiding;
  for (const qsizetype start : _folded)
    if (start < line && line <= _ranges.at(start)) hiding.push_back(start);
  for (const qsizetype start : hiding) {
    _folded.erase(start);
    hide(start, _ranges.at(start), false);
  }
  // Showing an outer region may have uncovered lines of folds that remain.
  for (const qsizetype start : _folded) hide(start, _ranges.at(start), true);
  return !hiding.empty();
}

void CodeFolds::onEdit(const CodeEdit& edit) {
  // Old lines [first, last] gave way to new lines [first, first + added].
  const qsizetype first = _document->lineOf(edit.start);
  const qsizetype last = first + edit.removed.count(u'\n');
  const qsizetype delta = edit.inserted.count(u'\n') - edit.removed.count(u'\n');
  const auto touches = [&](qsizetype start, qsizetype end) { return start <= last && end >= first; };

  // An edit within a folded region, or on its first line, opens it.
  std::vector<std::pair<qsizetype, qsizetype>> opened;
  std::set<qsizetype> folded;
  for (const qsizetype start : _folded) {
    const qsizetype end = _ranges.at(start);
    if (end < first) folded.insert(start);
    else if (start > last) folded.insert(start + delta);
    else opened.emplace_back(std::min(start, first), std::max(end + delta, first));
  }
  if (delta != 0 || !opened.empty()) {
    std::map<qsizetype, qsizetype> moved;
    for (const auto& [start, end] : _ranges) {
      if (end < first) moved.emplace_hint(moved.end(), start, end);
      else if (start > last) moved.emplace_hint(moved.end(), start + delta, end + delta);
      else if (start < first && end + delta > start) moved.emplace_hint(moved.end(), start, std::max(end + delta, first));
    }
    _ranges = std::move(moved);
  } else {
    // Line numbers still hold here, so it is enough to drop the ranges that start on an edited
    // line.
    for (auto it = _ranges.lower_bound(first); it != _ranges.end() && it->first <= last;)
      it = touches(it->first, it->second) ? _ranges.erase(it) : std::next(it);
  }
  _folded = std::move(folded);
  std::erase_if(_folded, [this](qsizetype start) { return !_ranges.contains(start); });
  // Opened regions are shown before the remaining folds are hidden again, since such a fold may
  // lie inside one of them.
  for (const auto& [start, end] : opened) hide(start, end, false);
  if (!opened.empty())
    for (const qsizetype start : _folded) hide(start, _ranges.at(start), true);
  schedule();
}

void CodeFolds::schedule() {
  // Each edit restarts the delay, so a burst of typing leads to one search. The line count is
  // looked at anew, as the edit may have crossed the limit.
  _timer.cancel();
  if (_document->lineCount() <= kLocalLines) _timer = _clock.startTimer(kDelay, [this] { computeLocal(); });
  else _timer = _clock.startTimer(kDelay, [this] { askNative(); });
}

void CodeFolds::computeLocal() {
  std::map<qsizetype, qsizetype> found;
  for (const CodeFoldRange& r : foldRanges(_document->lines(0, _document->lineCount()), _language, kTabSize))
    found.emplace_hint(found.end(), r.startLine, r.endLine);
  setRanges(std::move(found));
}

QCoro::Task<void> CodeFolds::askNative() {
  const auto alive = _guard.token();
  // The coroutine's own copy keeps the document alive while it is suspended; no member may be
  // touched after the wait until `alive` is checked.
  const std::shared_ptr<CodeDocument> document = _document;
  const quint64 revision = document->revision();
  QList<CodeBufferFold> found;
  try {
    found = co_await document->foldRanges(kTabSize);
  } catch (const std::exception&) {
    co_return;  // the regions found before stay
  }
  // An edit made meanwhile has asked again.
  if (!alive || document->revision() != revision) co_return;
  std::map<qsizetype, qsizetype> ranges;
  // The same rules as for the local passes: one-line regions are dropped and the longer one wins
  // for a shared start.
  for (const CodeBufferFold& r : found) addRange(ranges, r.startLine, r.endLine);
  setRanges(std::move(ranges));
}

void CodeFolds::setRanges(std::map<qsizetype, qsizetype> ranges) {
  for (const qsizetype start : _folded) hide(start, _ranges.at(start), false);
  _ranges = std::move(ranges);
  std::erase_if(_folded, [this](qsizetype start) { return !_ranges.contains(start); });
  for (const qsizetype start : _folded) hide(start, _ranges.at(start), true);
  if (onChanged) onChanged();
}

}  // namespace tavik

/*
 * Caches the matches of one query, sorted by start, together with the index of the current one.
 * Changing the query or an option only marks the cache stale; the readers call find(), which is
 * const and therefore fills mutable fields. scan() does the search line by line, for find() and
 * for follow(), which patches the cache after an edit. The current index is derived from _anchor
 * by placeCurrent(), so every move also updates the anchor.
 */
#include "app/tavik_ui/code_area/find_controller.h"

#include <algorithm>
#include <utility>

namespace tavik {

namespace {

constexpr qsizetype kLinesPerRead = 2048;

}  // namespace

FindController::FindController(std::shared_ptr<CodeDocument> document) : _document(std::move(document)) {
  _document->addListener(this, [this](const CodeEdit& edit) {
    _anchor = edit.start;
    // While the panel shows its matches they follow the edit; otherwise they are found again
    // when next asked for.
    if (_stale || !visible || _query.isEmpty()) return invalidate();
    follow(edit);
    if (onChanged) onChanged();
  });
}

// Runs after the document has taken the edit, while _matches still holds positions from before it.
// Starts ahead of the first edited line are equal in both, so only the end of the range needs
// converting.
void FindController::follow(const CodeEdit& edit) {
  // Matches stay within a line: those of the lines the splice wrote are found again, those
  // after them move by what it added.
  const qsizetype first = _document->lineOf(edit.start);
  const qsizetype from = _document->lineStart(first);
  const qsizetype last = first + edit.inserted.count(u'\n');
  // One past the last written line, its line break included. The last line has no break, so
  // length() + 1 stands in for it.
  const qsizetype end = last + 1 < _document->lineCount() ? _document->lineStart(last + 1) : _document->length() + 1;
  const qsizetype delta = edit.inserted.size() - edit.removed.size();
  auto startsBefore = [](const CodeMatch& m, qsizetype p) { return m.start < p; };
  const QList<CodeMatch>& shown = std::as_const(_matches);
  const qsizetype lo = std::lower_bound(shown.begin(), shown.end(), from, startsBefore) - shown.begin();
  // Takes the end back to the old positions. If two characters became four, delta is 2, and an end
  // of 20 in the new text is compared as 18 with the old starts.
  const qsizetype hi = std::lower_bound(shown.begin() + lo, shown.end(), end - delta, startsBefore) - shown.begin();
  // The tail moves before the removal, while hi still points at its first match.
  for (qsizetype k = hi; k < _matches.size(); ++k) _matches[k].start += delta;
  _matches.remove(lo, hi - lo);
  QList<CodeMatch> found;
  if (!scan(first, last + 1, from, found)) return invalidate();
  for (qsizetype k = 0; k < found.size(); ++k) _matches.insert(lo + k, found[k]);
  placeCurrent();
}

FindController::~FindController() { _document->removeListener(this); }

// Leaves the old matches in place until find() runs. A listener may ask for matches at once, so
// callers store the new setting before they come here.
void FindController::invalidate() {
  _stale = true;
  if (onChanged) onChanged();
}

void FindController::setQuery(const QString& query) {
  // Setting the same query again keeps the matches and the current one, and tells nobody. The
  // option setters below do the same.
  if (query == _query) return;
  _query = query;
  invalidate();
}

void FindController::setCaseSensitive(bool on) {
  if (on == _caseSensitive) return;
  _caseSensitive = on;
  invalidate();
}

void FindController::setWholeWord(bool on) {
  if (on == _wholeWord) return;
  _wholeWord = on;
  invalidate();
}

void FindController::setRegex(bool on) {
  if (on == _regex) return;
  _regex = on;
  invalidate();
}

QRegularExpression FindController::expression() const {
  // Text that is not an expression is escaped, so "a.b" finds a real dot and not "axb".
  QString pattern = _regex ? _query : QRegularExpression::escape(_query);
  // The group makes both look-arounds apply to a whole alternation such as "cat|dog". It does not
  // capture, so "$1" in a replacement still means the query's own first group.
  if (_wholeWord) pattern = QStringLiteral("(?<![\\w])(?:%1)(?![\\w])").arg(pattern);
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (!_caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
  return QRegularExpression(pattern, options);
}

std::optional<QString> FindController::regexError() const {
  if (!_regex || _query.isEmpty()) return std::nullopt;
  const QRegularExpression re = expression();
  if (re.isValid()) return std::nullopt;
  return re.errorString();
}

// `position` is the document offset of the line being searched and turns offsets within a line
// into document offsets. The query must not be empty, as the plain search steps forward by its
// length; both callers see to that.
bool FindController::scan(qsizetype firstLine, qsizetype endLine, qsizetype position, QList<CodeMatch>& out) const {
  const Qt::CaseSensitivity cs = _caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const bool plain = !_regex && !_wholeWord;
  // A plain query holding a line break never matches: matches stay within one line.
  if (plain && _query.contains(u'\n')) return true;
  QRegularExpression re;
  if (!plain) {
    re = expression();
    if (!re.isValid()) return false;
  }
  // Callers may pass an end beyond the last line.
  endLine = std::min(endLine, _document->lineCount());
  for (qsizetype first = firstLine; first < endLine; first += kLinesPerRead) {
    const QList<QString> lines = _document->lines(first, std::min(endLine, first + kLinesPerRead));
    for (const QString& line : lines) {
      if (plain) {
        // Continues after each match, so matches do not overlap: "aa" in "aaaa" is found at 0 and
        // 2.
        for (qsizetype at = line.indexOf(_query, 0, cs); at >= 0; at = line.indexOf(_query, at + _query.size(), cs))
          out.append({position + at, _query.size()});
      } else {
        auto it = re.globalMatch(line);
        while (it.hasNext()) {
          const auto m = it.next();
          // An empty match finds nothing a user could step to.
          if (m.capturedLength() > 0) out.append({position + m.capturedStart(), m.capturedLength()});
        }
      }
      // The extra 1 is the line break, which is not part of the line.
      position += line.size() + 1;
    }
  }
  return true;
}

void FindController::placeCurrent() const {
  if (_matches.isEmpty()) {
    _current = -1;
    return;
  }
  // Needs the matches sorted by start. With starts 3, 10 and 20, an anchor of 11 picks index 2,
  // and an anchor of 21 wraps to index 0.
  const auto at = std::lower_bound(_matches.begin(), _matches.end(), _anchor,
                                   [](const CodeMatch& m, qsizetype p) { return m.start < p; });
  _current = at == _matches.end() ? 0 : qsizetype(at - _matches.begin());
}

void FindController::find() const {
  if (!_stale) return;
  // Cleared before the early returns, so an empty query or an invalid expression also counts as
  // searched and is not tried again until the next invalidate().
  _stale = false;
  _matches.clear();
  _current = -1;
  if (_query.isEmpty()) return;
  if (!_regex && !_wholeWord && !_query.contains(u'\n')) {
    // A new query: one read of the text is cheaper than reading it line by line, and a query
    // without a line break matches within one line anyway.
    const Qt::CaseSensitivity cs = _caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString text = _document->text();
    for (qsizetype at = text.indexOf(_query, 0, cs); at >= 0; at = text.indexOf(_query, at + _query.size(), cs))
      _matches.append({at, _query.size()});
  } else if (!scan(0, _document->lineCount(), 0, _matches)) {
    _matches.clear();
  }
  placeCurrent();
}

const QList<CodeMatch>& FindController::matches() const {
  find();
  return _matches;
}

qsizetype FindController::currentIndex() const {
  find();
  return _current;
}

std::optional<CodeMatch> FindController::current() const {
  find();
  if (_current < 0) return std::nullopt;
  return _matches[_current];
}

void FindController::seek(qsizetype position) {
  _anchor = position;
  // find() places the current match itself when it searches; a fresh cache only needs the new
  // anchor applied.
  if (_stale) find();
  else placeCurrent();
  if (onChanged) onChanged();
  if (onMoved && _current >= 0) onMoved(_matches[_current]);
}

void FindController::next() {
  find();
  if (_matches.isEmpty()) return;
  _current = (_current + 1) % _matches.size();
  // Moves the anchor along, so that a later placeCurrent() comes back to this match and not to
  // where the last seek or edit was.
  _anchor = _matches[_current].start;
  if (onChanged) onChanged();
  if (onMoved) onMoved(_matches[_current]);
}

void FindController::previous() {
  find();
  if (_matches.isEmpty()) return;
  // Adding the size first keeps the sum from going negative: from index 0 of 5 this gives 4.
  _current = (_current + _matches.size() - 1) % _matches.size();
  _anchor = _matches[_current].start;
  if (onChanged) onChanged();
  if (onMoved) onMoved(_matches[_current]);
}

QString FindController::counterText() const {
  if (_query.isEmpty()) return {};
  find();
  if (_matches.isEmpty()) return QStringLiteral("None");
  return QStringLiteral("%1/%2").arg(_current + 1).arg(_matches.size());
}

QString FindController::replacementFor(const CodeMatch& match) const {
  if (!_regex) return replacement;
  // The captures of the match, read again from its line.
  const QString text = _document->slice(match.start, match.start + match.length);
  const QRegularExpressionMatch m = expression().match(text);
  QString out;
  for (qsizetype i = 0; i < replacement.size(); ++i) {
    const QChar c = replacement[i];
    // Takes one digit only: "$12" is capture 1 followed by the character 2. "$0" is the whole
    // match, "$$" a single dollar sign, and a dollar sign before anything else stays as it is.
    if (c == u'$' && i + 1 < replacement.size() && replacement[i + 1].isDigit()) {
      out += m.captured(replacement[++i].digitValue());
    } else if (c == u'$' && i + 1 < replacement.size() && replacement[i + 1] == u'$') {
      out += u'$';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

bool FindController::replaceCurrent() {
  const std::optional<CodeMatch> m = current();
  if (!m) return false;
  // Worked out before the splice, because a regular-expression replacement reads the matched text
  // from the document. The match itself is a copy, as the splice makes the listener change
  // _matches.
  const QString with = replacementFor(*m);
  _document->breakUndoGroup();
  _document->replace(m->start, m->start + m->length, with);
  _document->breakUndoGroup();
  // The next match is the first after the replaced text.
  seek(m->start + with.size());
  return true;
}

qsizetype FindController::replaceAll() {
  // A copy, so the positions found before the first splice stay at hand while the listener reacts
  // to each one.
  const QList<CodeMatch> all = matches();
  if (all.isEmpty()) return 0;
  // Found again once, after all the splices, rather than followed through each.
  _stale = true;
  QList<QString> withs;
  withs.reserve(all.size());
  // All the texts are prepared first, while the positions still fit the document.
  for (const CodeMatch& m : all) withs.append(replacementFor(m));
  _document->beginUndoGroup();
  // Goes from last to first so that the starts still to come stay valid. With matches at 2 and 10,
  // lengthening the one at 10 leaves 2 where it was; the other way round, 10 would have shifted.
  for (qsizetype i = all.size() - 1; i >= 0; --i) _document->replace(all[i].start, all[i].start + all[i].length, withs[i]);
  _document->endUndoGroup();
  return all.size();
}

}  // namespace tavik

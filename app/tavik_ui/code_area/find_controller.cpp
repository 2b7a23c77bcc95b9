#include "app/tavik_ui/code_area/find_controller.h"

#include <algorithm>

namespace tavik {

namespace {

constexpr qsizetype kLinesPerRead = 2048;

}  // namespace

FindController::FindController(std::shared_ptr<CodeDocument> document) : _document(std::move(document)) {
  _document->addListener(this, [this](const CodeEdit& edit) {
    _anchor = edit.start;
    invalidate();
  });
}

FindController::~FindController() { _document->removeListener(this); }

void FindController::invalidate() {
  _stale = true;
  if (onChanged) onChanged();
}

void FindController::setQuery(const QString& query) {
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
  QString pattern = _regex ? _query : QRegularExpression::escape(_query);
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

void FindController::find() const {
  if (!_stale) return;
  _stale = false;
  _matches.clear();
  _current = -1;
  if (_query.isEmpty()) return;
  const Qt::CaseSensitivity cs = _caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const bool plain = !_regex && !_wholeWord;
  QRegularExpression re;
  if (!plain) {
    re = expression();
    if (!re.isValid()) return;
  }
  if (plain && !_query.contains(u'\n')) {
    // One read of the text: a query without a line break matches within one line anyway.
    const QString text = _document->text();
    for (qsizetype at = text.indexOf(_query, 0, cs); at >= 0; at = text.indexOf(_query, at + _query.size(), cs))
      _matches.append({at, _query.size()});
  }
  const qsizetype lineCount = plain ? 0 : _document->lineCount();
  qsizetype lineStart = 0;
  for (qsizetype first = 0; first < lineCount; first += kLinesPerRead) {
    const QList<QString> lines = _document->lines(first, first + kLinesPerRead);
    for (const QString& line : lines) {
      if (plain) {
        for (qsizetype at = line.indexOf(_query, 0, cs); at >= 0; at = line.indexOf(_query, at + _query.size(), cs))
          _matches.append({lineStart + at, _query.size()});
      } else {
        auto it = re.globalMatch(line);
        while (it.hasNext()) {
          const auto m = it.next();
          // An empty match finds nothing a user could step to.
          if (m.capturedLength() > 0) _matches.append({lineStart + m.capturedStart(), m.capturedLength()});
        }
      }
      lineStart += line.size() + 1;
    }
  }
  if (_matches.isEmpty()) return;
  const auto at = std::lower_bound(_matches.begin(), _matches.end(), _anchor,
                                   [](const CodeMatch& m, qsizetype p) { return m.start < p; });
  _current = at == _matches.end() ? 0 : qsizetype(at - _matches.begin());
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
  _stale = true;
  find();
  if (onChanged) onChanged();
  if (onMoved && _current >= 0) onMoved(_matches[_current]);
}

void FindController::next() {
  find();
  if (_matches.isEmpty()) return;
  _current = (_current + 1) % _matches.size();
  _anchor = _matches[_current].start;
  if (onChanged) onChanged();
  if (onMoved) onMoved(_matches[_current]);
}

void FindController::previous() {
  find();
  if (_matches.isEmpty()) return;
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
  const QString with = replacementFor(*m);
  _document->breakUndoGroup();
  _document->replace(m->start, m->start + m->length, with);
  _document->breakUndoGroup();
  // The next match is the first after the replaced text.
  seek(m->start + with.size());
  return true;
}

qsizetype FindController::replaceAll() {
  const QList<CodeMatch> all = matches();
  if (all.isEmpty()) return 0;
  QList<QString> withs;
  withs.reserve(all.size());
  for (const CodeMatch& m : all) withs.append(replacementFor(m));
  _document->beginUndoGroup();
  for (qsizetype i = all.size() - 1; i >= 0; --i) _document->replace(all[i].start, all[i].start + all[i].length, withs[i]);
  _document->endUndoGroup();
  return all.size();
}

}  // namespace tavik

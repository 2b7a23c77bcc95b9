/*
 * Turns one line of text into coloured spans and remembers, line by line, which construct is still
 * open at its end. The two scanners, script() and yaml(), take a line with the state left by the
 * line above, append tokens from left to right and update the state for the line below.
 * CodeHighlighter supplies those states from _stateAfter, scanning forward from _valid when a
 * later line is asked for. The document listener moves stored states along with an edit and lowers
 * _valid; record() raises it again as lines are rescanned.
 */
#include "app/tavik_ui/code_area/code_highlighter.h"

#include <QSet>

#include <algorithm>

namespace tavik {

namespace {

constexpr std::uint8_t kNormal = 0;
constexpr std::uint8_t kBlockComment = 1;  // script: inside /* */
constexpr std::uint8_t kTemplate = 2;      // script: inside a `template`
// YAML: inside a block scalar; the state holds its key's indentation plus 16 (at most 255).
constexpr std::uint8_t kBlockScalarBase = 16;

const QSet<QString>& scriptKeywords() {
  static const QSet<QString> words{"const", "let", "var", "return", "function", "if", "else", "for", "of", "in",
                                   "while", "do", "break", "continue", "switch", "case", "default", "new",
                                   "typeof", "instanceof", "try", "catch", "finally", "throw", "delete",
                                   "async", "await", "class", "extends", "this", "yield"};
  return words;
}

// One set serves all the languages. The `~` can match only through yaml(), since script() looks up
// words that begin with a letter, `_` or `$`.
bool isLiteral(const QString& word) {
  static const QSet<QString> words{"true", "false", "null", "undefined", "True", "False", "Null", "NULL", "TRUE", "FALSE", "~"};
  return words.contains(word);
}

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_' || c == u'$'; }
bool isIdent(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Returns the index just past the closing quote, or the line's end when nothing closes it, so a
// caller that steps there moves forward. `s[i]` must be the opening quote. For `"a\"b" x` the
// backslash jumps over the inner quote and the result is 6.
qsizetype quoted(const QString& s, qsizetype i) {
  const QChar q = s[i];
  for (qsizetype j = i + 1; j < s.size(); ++j) {
    if (s[j] == u'\\' && q != u'\'') ++j;
    else if (s[j] == q) {
      if (q == u'\'' && j + 1 < s.size() && s[j + 1] == u'\'') { ++j; continue; }
      return j + 1;
    }
  }
  return s.size();
}

qsizetype number(const QString& s, qsizetype i) {
  qsizetype j = i;
  while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'.' || s[j] == u'_')) ++j;
  return j;
}

QList<CodeToken> script(const QString& s, std::uint8_t& state, bool json) {
  QList<CodeToken> out;
  qsizetype i = 0;
  auto push = [&](qsizetype a, qsizetype b, CodeTokenKind k) { if (b > a) out.append({a, b - a, k}); };
  if (state == kBlockComment) {
    const qsizetype end = s.indexOf(QStringLiteral("*/"));
    // Without a close on this line the state is left untouched, which carries the comment on to
    // the next line.
    if (end < 0) { push(0, s.size(), CodeTokenKind::comment); return out; }
    push(0, end + 2, CodeTokenKind::comment);
    i = end + 2;
    state = kNormal;
  } else if (state == kTemplate) {
    qsizetype j = 0;
    while (j < s.size() && s[j] != u'`') j += s[j] == u'\\' ? 2 : 1;
    if (j >= s.size()) { push(0, s.size(), CodeTokenKind::string); return out; }
    push(0, j + 1, CodeTokenKind::string);
    i = j + 1;
    state = kNormal;
  }
  while (i < s.size()) {
    const QChar c = s[i];
    if (c.isSpace()) { ++i; continue; }
    if (!json && c == u'/' && i + 1 < s.size() && s[i + 1] == u'/') { push(i, s.size(), CodeTokenKind::comment); break; }
    if (!json && c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
      const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) { push(i, s.size(), CodeTokenKind::comment); state = kBlockComment; break; }
      push(i, end + 2, CodeTokenKind::comment);
      i = end + 2;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      const qsizetype end = quoted(s, i);
      // A JSON string is a key when a colon follows, with spaces allowed between: in `{"a" : "b"}`
      // the first is a key, the second a string.
      qsizetype k = end;
      while (k < s.size() && s[k] == u' ') ++k;
      push(i, end, json && k < s.size() && s[k] == u':' ? CodeTokenKind::key : CodeTokenKind::string);
      i = end;
      continue;
    }
    if (!json && c == u'`') {
      qsizetype j = i + 1;
      while (j < s.size() && s[j] != u'`') j += s[j] == u'\\' ? 2 : 1;
      if (j >= s.size()) { push(i, s.size(), CodeTokenKind::string); state = kTemplate; break; }
      push(i, j + 1, CodeTokenKind::string);
      i = j + 1;
      continue;
    }
    if (c.isDigit() || (c == u'-' && json && i + 1 < s.size() && s[i + 1].isDigit())) {
      // Starts one character further on because the first may be a minus, at which number() would
      // stop at once.
      const qsizetype end = number(s, i + 1);
      push(i, end, CodeTokenKind::number);
      i = end;
      continue;
    }
    if (isIdentStart(c)) {
      qsizetype j = i + 1;
      while (j < s.size() && isIdent(s[j])) ++j;
      const QString word = s.mid(i, j - i);
      if (isLiteral(word)) push(i, j, CodeTokenKind::literal);
      else if (!json && scriptKeywords().contains(word)) push(i, j, CodeTokenKind::keyword);
      i = j;
      continue;
    }
    push(i, i + 1, CodeTokenKind::punctuation);
    ++i;
  }
  return out;
}

// The steps run in a fixed order: a block scalar goes on or ends, then whole-line forms, list
// dashes, a key, and last the value. Text inside a block scalar may look like a comment or a key,
// so that test has to come first.
QList<CodeToken> yaml(const QString& s, std::uint8_t& state) {
  QList<CodeToken> out;
  auto push = [&](qsizetype a, qsizetype b, CodeTokenKind k) { if (b > a) out.append({a, b - a, k}); };
  qsizetype indent = 0;
  while (indent < s.size() && s[indent] == u' ') ++indent;
  // Subtracting the base gives the indentation back. After `  run: |` the state is 18: a line
  // indented by 4 belongs to the scalar and leaves the state alone, while one indented by 2 ends
  // it and is read as ordinary YAML.
  if (state >= kBlockScalarBase) {
    // A block scalar holds every blank line and every line indented deeper than its key.
    if (indent == s.size() || indent > state - kBlockScalarBase) { push(indent, s.size(), CodeTokenKind::string); return out; }
    state = kNormal;
  }
  qsizetype i = indent;
  if (i < s.size() && s[i] == u'#') { push(i, s.size(), CodeTokenKind::comment); return out; }
  if (s.mid(i).startsWith(QStringLiteral("---")) || s.mid(i).startsWith(QStringLiteral("..."))) { push(i, i + 3, CodeTokenKind::punctuation); return out; }
  // A dash is a list marker when a space or the line's end follows, so `-5` stays a value. The
  // loop takes nested markers such as `- - a`.
  while (i + 1 <= s.size() && i < s.size() && s[i] == u'-' && (i + 1 == s.size() || s[i + 1] == u' ')) {
    push(i, i + 1, CodeTokenKind::punctuation);
    i += 1;
    while (i < s.size() && s[i] == u' ') ++i;
  }
  const qsizetype keyIndent = indent;
  // A key: quoted or plain text up to ": " or a final ":".
  qsizetype valueStart = i;
  if (i < s.size()) {
    // Stays -1 when the line has no key. A colon counts only before a space or the line's end, so
    // in `at: 10:30` the key ends at 2, and `10:30` alone has no key.
    qsizetype end = -1;
    if (s[i] == u'"' || s[i] == u'\'') {
      const qsizetype q = quoted(s, i);
      if (q < s.size() && s[q] == u':' && (q + 1 == s.size() || s[q + 1] == u' ')) end = q;
    } else if (s[i] != u'{' && s[i] != u'[') {
      for (qsizetype j = i; j < s.size(); ++j) {
        if (s[j] == u'#' && j > i && s[j - 1] == u' ') break;
        if (s[j] == u':' && (j + 1 == s.size() || s[j + 1] == u' ')) { end = j; break; }
      }
    }
    if (end >= 0) {
      push(i, end, CodeTokenKind::key);
      push(end, end + 1, CodeTokenKind::punctuation);
      valueStart = end + 1;
    }
  }
  qsizetype j = valueStart;
  int flow = 0;  // depth of [] and {}: only inside them do "," "]" "}" end a plain scalar
  while (j < s.size()) {
    const QChar c = s[j];
    if (c == u' ') { ++j; continue; }
    if (c == u'#' && (j == 0 || s[j - 1] == u' ')) { push(j, s.size(), CodeTokenKind::comment); break; }
    if (c == u'"' || c == u'\'') { const qsizetype q = quoted(s, j); push(j, q, CodeTokenKind::string); j = q; continue; }
    if (c == u'&' || c == u'*' || c == u'!') {
      qsizetype k = j + 1;
      while (k < s.size() && !s[k].isSpace() && s[k] != u',' && s[k] != u']' && s[k] != u'}') ++k;
      push(j, k, CodeTokenKind::anchor);
      j = k;
      continue;
    }
    if ((c == u'|' || c == u'>') && j == valueStart + 1) {
      push(j, j + 1, CodeTokenKind::punctuation);
      // The cap of 239 on the indentation keeps the sum within one byte; a larger sum would wrap
      // round and read as a different state.
      state = std::uint8_t(std::min<qsizetype>(keyIndent, 255 - kBlockScalarBase) + kBlockScalarBase);
      qsizetype k = j + 1;
      while (k < s.size() && s[k] != u'#') ++k;
      if (k < s.size()) push(k, s.size(), CodeTokenKind::comment);
      break;
    }
    if (c == u'[' || c == u'{') ++flow;
    if ((c == u']' || c == u'}') && flow > 0) --flow;
    if (c == u'[' || c == u'{' || (flow > 0 && c == u',') || c == u']' || c == u'}') {
      push(j, j + 1, CodeTokenKind::punctuation);
      ++j;
      continue;
    }
    // A plain scalar up to a comment, or inside a flow collection up to its indicators.
    qsizetype k = j;
    // `at - 1` is in range because a `#` at the line's start was taken as a comment above. The
    // branches above also took every character that could end a scalar at j itself, so k passes j
    // and the outer loop advances.
    auto ends = [&](qsizetype at) {
      return (s[at] == u'#' && s[at - 1] == u' ') || (flow > 0 && (s[at] == u',' || s[at] == u']' || s[at] == u'}'));
    };
    while (k < s.size() && !ends(k)) ++k;
    qsizetype e = k;
    while (e > j && s[e - 1] == u' ') --e;
    const QString word = s.mid(j, e - j);
    bool isNumber = false;
    word.toDouble(&isNumber);
    push(j, e, isLiteral(word) ? CodeTokenKind::literal : isNumber ? CodeTokenKind::number : CodeTokenKind::string);
    j = k;
  }
  return out;
}

}  // namespace

QList<CodeToken> highlightLine(CodeLanguage language, const QString& line, std::uint8_t& state) {
  switch (language) {
    case CodeLanguage::yaml: return yaml(line, state);
    case CodeLanguage::javaScript: return script(line, state, false);
    case CodeLanguage::json: return script(line, state, true);
    case CodeLanguage::plain: break;
  }
  state = kNormal;
  return {};
}

CodeHighlighter::CodeHighlighter(std::shared_ptr<CodeDocument> document, CodeLanguage language)
    : _document(std::move(document)), _language(language) {
  _document->addListener(this, [this](const CodeEdit& edit) {
    // The states past the splice are kept, moved to their lines: once a line after it ends in
    // the state it ended in before, every later line does too (see record).
    const auto first = std::size_t(_document->lineOf(edit.start));
    const auto removed = std::size_t(edit.removed.count(u'\n'));
    const auto added = std::size_t(edit.inserted.count(u'\n'));
    if (first < _stateAfter.size()) {
      const std::size_t erased = std::min(_stateAfter.size(), first + removed + 1);
      if (erased == _stateAfter.size()) {
        _stateAfter.resize(first);
      } else {
        _stateAfter.erase(_stateAfter.begin() + qsizetype(first), _stateAfter.begin() + qsizetype(erased));
        // Placeholders that keep the later states at their new indexes. They lie below _written,
        // where record() does not compare stored values.
        _stateAfter.insert(_stateAfter.begin() + qsizetype(first), added + 1, kNormal);
      }
    }
    std::size_t written = first + added + 1;
    if (_written > _valid) written = std::max(written, _written > first + removed ? _written + added - removed : written);
    _written = written;
    _valid = std::min(_valid, first);
    _valid = std::min(_valid, _stateAfter.size());
  });
}

CodeHighlighter::~CodeHighlighter() { _document->removeListener(this); }

std::uint8_t CodeHighlighter::stateBefore(qsizetype line) {
  if (line <= 0 || _language == CodeLanguage::plain) return kNormal;
  constexpr qsizetype kChunk = 1024;
  while (qsizetype(_valid) < line) {
    const qsizetype from = qsizetype(_valid);
    const QList<QString> texts = _document->lines(from, std::min(line, from + kChunk));
    if (texts.isEmpty()) break;
    std::uint8_t state = from == 0 ? kNormal : _stateAfter[_valid - 1];
    // record() may move _valid to the end of the stored states; the second test then leaves the
    // chunk, as its remaining lines need no scan.
    for (qsizetype i = 0; i < texts.size() && qsizetype(_valid) == from + i; ++i) {
      highlightLine(_language, texts[i], state);
      record(std::size_t(from + i), state);
    }
  }
  const auto known = std::min<qsizetype>(line, qsizetype(_valid));
  return known <= 0 ? kNormal : _stateAfter[std::size_t(known) - 1];
}

// `line` must equal _valid, which does not exceed the size of _stateAfter, so an append lands at
// the index of its line.
void CodeHighlighter::record(std::size_t line, std::uint8_t state) {
  if (line < _stateAfter.size()) {
    // A line no edit wrote ends as it did: the states after it hold again.
    if (line >= _written && _stateAfter[line] == state) {
      // The same texts scanned from the same state end as they did before, so one match settles
      // all the stored states that follow.
      _valid = _stateAfter.size();
      return;
    }
    _stateAfter[line] = state;
  } else {
    _stateAfter.push_back(state);
  }
  _valid = line + 1;
}

QList<QList<CodeToken>> CodeHighlighter::tokens(qsizetype first, qsizetype end, const QList<QString>& texts) {
  QList<QList<CodeToken>> out;
  std::uint8_t state = stateBefore(first);
  for (qsizetype i = 0; i < end - first && i < texts.size(); ++i) {
    out.append(highlightLine(_language, texts[i], state));
    const auto line = std::size_t(first + i);
    // The state is stored, so `texts` must be the document's current lines from `first` on. Lines
    // already known are scanned for their tokens alone.
    if (line == _valid) record(line, state);
  }
  return out;
}

}  // namespace tavik

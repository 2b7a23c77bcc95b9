/*
 * Splits lines into words and keeps three stores that must agree: the words of each line, a count
 * for each distinct word, and the sorted list handed out. The first list() runs build(); from then
 * on the document's listener swaps the words of the edited lines. Both go through count(), which
 * also patches the list once it exists.
 */
#include "app/tavik_ui/code_area/code_words.h"

#include <algorithm>

namespace tavik {

namespace {
constexpr qsizetype kLinesPerRead = 4096;
constexpr qsizetype kShortestWord = 2;

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-'; }
}  // namespace

CodeWords::CodeWords(std::shared_ptr<CodeDocument> document) : _document(std::move(document)) {
  _document->addListener(this, [this](const CodeEdit& edit) {
    // Before the first list() there is nothing to update: build() will read the text as it stands
    // by then.
    if (!_built) return;
    // The lines the splice replaced, then those it wrote.
    const auto first = std::size_t(_document->lineOf(edit.start));
    // A removed text with n line breaks touched n + 1 lines: taking out "a\nb" replaces two
    // entries of _lines. The words stored there are the only record of the old text, so they are
    // counted down before being erased.
    const auto removed = std::size_t(edit.removed.count(u'\n')) + 1;
    const auto end = std::min(_lines.size(), first + removed);
    for (std::size_t i = first; i < end; ++i) count(_lines[i], -1);
    _lines.erase(_lines.begin() + qsizetype(first), _lines.begin() + qsizetype(end));
    const qsizetype added = edit.inserted.count(u'\n') + 1;
    const QList<QString> lines = _document->lines(qsizetype(first), qsizetype(first) + added);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      QList<QString> words = wordsOf(lines[i]);
      count(words, 1);
      _lines.insert(_lines.begin() + qsizetype(first) + i, std::move(words));
    }
  });
}

CodeWords::~CodeWords() { _document->removeListener(this); }

QList<QString> CodeWords::wordsOf(const QString& line) {
  QList<QString> out;
  qsizetype start = -1;
  // Runs one step past the end so that a word closing the line is still emitted. "ab x c-d" gives
  // "ab" and "c-d"; "x" is too short.
  for (qsizetype i = 0; i <= line.size(); ++i) {
    const bool word = i < line.size() && isWordChar(line[i]);
    if (word && start < 0) start = i;
    if (!word && start >= 0) {
      if (i - start >= kShortestWord) out.append(line.mid(start, i - start));
      start = -1;
    }
  }
  return out;
}

void CodeWords::count(const QList<QString>& words, int by) {
  // The list, once made, follows word by word: typing a new word costs one insertion, not a
  // list of every word again.
  auto placeOf = [this](const QString& w) { return std::lower_bound(_list->cbegin(), _list->cend(), w) - _list->cbegin(); };
  for (const QString& w : words) {
    auto [it, added] = _counts.try_emplace(w, 0);
    it->second += by;
    if (it->second <= 0) {
      _counts.erase(it);
      // A word first met in this very call was never put in the list, so there is nothing to take
      // out. placeOf reads _list and may run only while it is set.
      if (_list && !added) _list->removeAt(placeOf(w));
    } else if (added && _list) {
      _list->insert(placeOf(w), w);
    }
  }
}

void CodeWords::build() {
  _built = true;
  const qsizetype lineCount = _document->lineCount();
  _lines.reserve(std::size_t(lineCount));
  for (qsizetype first = 0; first < lineCount; first += kLinesPerRead)
    for (const QString& line : _document->lines(first, first + kLinesPerRead)) {
      QList<QString> words = wordsOf(line);
      count(words, 1);
      _lines.push_back(std::move(words));
    }
}

const QList<QString>& CodeWords::list() {
  if (!_built) build();
  if (!_list) {
    QList<QString> out;
    out.reserve(qsizetype(_counts.size()));
    // The map iterates in key order, which leaves the list sorted as the binary search in count()
    // needs.
    for (const auto& [word, n] : _counts) out.append(word);
    _list = std::move(out);
  }
  return *_list;
}

}  // namespace tavik

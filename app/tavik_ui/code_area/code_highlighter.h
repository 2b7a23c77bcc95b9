#pragma once

// Highlighting by line: each line's tokens follow from its text and the state the line before it
// ended in (a block comment or a template string of a script, a block scalar of YAML). States are
// kept per line and found again only from the first edited line on, as far as a caller reads.

#include "app/tavik_ui/code_area/code_document.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tavik {

enum class CodeLanguage { plain, yaml, javaScript, json };

enum class CodeTokenKind : std::uint8_t { key, string, number, keyword, literal, comment, punctuation, anchor };

struct CodeToken {
  qsizetype start = 0;  // in the line, UTF-16 units
  qsizetype length = 0;
  CodeTokenKind kind = CodeTokenKind::string;
  bool operator==(const CodeToken&) const = default;
};

// The tokens of one line from the state before it; `state` becomes the state after it.
QList<CodeToken> highlightLine(CodeLanguage language, const QString& line, std::uint8_t& state);

class CodeHighlighter final {
 public:
  CodeHighlighter(std::shared_ptr<CodeDocument> document, CodeLanguage language);
  ~CodeHighlighter();
  CodeHighlighter(const CodeHighlighter&) = delete;
  CodeHighlighter& operator=(const CodeHighlighter&) = delete;

  CodeLanguage language() const { return _language; }
  // The tokens of lines [first, end), with the lines' texts.
  QList<QList<CodeToken>> tokens(qsizetype first, qsizetype end, const QList<QString>& texts);

 private:
  std::uint8_t stateBefore(qsizetype line);
  // The state after `line`, the first not known to be right.
  void record(std::size_t line, std::uint8_t state);

  std::shared_ptr<CodeDocument> _document;
  CodeLanguage _language;
  // The state after each line: right for lines [0, _valid); past that, as before the edits
  // since, moved to their lines. Lines [_valid, _written) were written by those edits.
  std::vector<std::uint8_t> _stateAfter;
  std::size_t _valid = 0;
  std::size_t _written = 0;
};

}  // namespace tavik

#pragma once

// Finding in a CodeDocument: the query with its case, whole-word and regular-expression options,
// every match in document order (a match stays within one line), the current one, and
// replacing. The matches are found lazily after the query changes; while the panel shows, an
// edit finds them again only in the lines it wrote.

#include "app/tavik_ui/code_area/code_document.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavik {

struct CodeMatch {
  qsizetype start = 0;
  qsizetype length = 0;
  bool operator==(const CodeMatch&) const = default;
};

class FindController final {
 public:
  explicit FindController(std::shared_ptr<CodeDocument> document);
  ~FindController();
  FindController(const FindController&) = delete;
  FindController& operator=(const FindController&) = delete;

  const QString& query() const { return _query; }
  void setQuery(const QString& query);
  QString replacement;
  bool caseSensitive() const { return _caseSensitive; }
  bool wholeWord() const { return _wholeWord; }
  bool regex() const { return _regex; }
  void setCaseSensitive(bool on);
  void setWholeWord(bool on);
  void setRegex(bool on);
  // A query that is no valid expression finds nothing; this says why.
  std::optional<QString> regexError() const;

  bool visible = false;
  bool replaceMode = false;

  const QList<CodeMatch>& matches() const;
  // -1 without matches.
  qsizetype currentIndex() const;
  std::optional<CodeMatch> current() const;
  // Makes the first match at or after `position` current (wrapping).
  void seek(qsizetype position);
  void next();
  void previous();
  // "" for an empty query, "None" without matches, else "2/3" (the current one, 1-based).
  QString counterText() const;

  // Replaces the current match (regular-expression captures as "$1") and moves to the next one.
  bool replaceCurrent();
  // One undo step; the number replaced.
  qsizetype replaceAll();

  // Told when the matches or the current one changed.
  std::function<void()> onChanged;
  // Told when seek, next or previous made a match current.
  std::function<void(const CodeMatch&)> onMoved;

 private:
  void invalidate();
  void find() const;
  // Appends the matches of lines [firstLine, endLine), the first starting at `position`; false
  // for an expression that is not valid.
  bool scan(qsizetype firstLine, qsizetype endLine, qsizetype position, QList<CodeMatch>& out) const;
  void follow(const CodeEdit& edit);
  void placeCurrent() const;
  QString replacementFor(const CodeMatch& match) const;
  QRegularExpression expression() const;

  std::shared_ptr<CodeDocument> _document;
  QString _query;
  bool _caseSensitive = false;
  bool _wholeWord = false;
  bool _regex = false;
  mutable bool _stale = true;
  mutable QList<CodeMatch> _matches;
  mutable qsizetype _current = -1;
  qsizetype _anchor = 0;  // the current match is the first at or after it
};

}  // namespace tavik

#pragma once

// The words of a CodeDocument for word completion: runs of letters, digits, "_" and "-" of two
// or more characters, counted line by line so that an edit reads only the lines it touched.
// Nothing is read before the first call of list().

#include "app/tavik_ui/code_area/code_document.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavik {

class CodeWords final {
 public:
  explicit CodeWords(std::shared_ptr<CodeDocument> document);
  ~CodeWords();
  CodeWords(const CodeWords&) = delete;
  CodeWords& operator=(const CodeWords&) = delete;

  // Every distinct word, in code-unit order.
  const QList<QString>& list();

  static QList<QString> wordsOf(const QString& line);

 private:
  void build();
  void count(const QList<QString>& words, int by);

  std::shared_ptr<CodeDocument> _document;
  bool _built = false;
  std::vector<QList<QString>> _lines;  // the words of each line
  std::map<QString, int> _counts;
  std::optional<QList<QString>> _list;
};

}  // namespace tavik

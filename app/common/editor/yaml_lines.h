#pragma once

// Where a line of a YAML document sits, told from the raw lines by indentation alone: the text
// being typed is rarely valid YAML, and the completion asks on every keystroke.

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

#include "app/common/ordered_map.h"

namespace ov {

// The reading of one line. Only U+0020 counts as indentation.
struct YamlLine {
  int indent = 0;
  bool isItem = false;  // "-" then spaces or the end, after the indentation
  int column = 0;       // where the content starts: indent plus the dash and its spaces
  QString content;
  std::optional<QString> key;    // unquoted
  std::optional<QString> value;  // unquoted; empty when the key has none, absent without a key

  bool operator==(const YamlLine&) const = default;

  // None for blank lines and whole-line comments.
  static std::optional<YamlLine> parse(const QString& line);
};

// The content of a line read as a key and the value being typed after it: the key unquoted,
// the value as typed after the colon and its white space. None when the content holds no key
// or ends at its colon.
struct YamlTypedValue {
  QString key;
  QString typed;
};
std::optional<YamlTypedValue> yamlTypedValue(const QString& content);

// Trims, cuts a comment (a leading "#", or from the first " #"), then drops one pair of
// surrounding quotes; nothing inside is unescaped.
QString unquoteYaml(const QString& text);

struct YamlKeyStep {
  QString key;
  bool operator==(const YamlKeyStep&) const = default;
};
struct YamlItemStep {
  bool operator==(const YamlItemStep&) const = default;
};
using YamlStep = std::variant<YamlKeyStep, YamlItemStep>;

struct YamlMappingScope {
  QList<YamlStep> path;                      // from the root to the mapping of the caret line
  OrderedMap<QString, QString> siblings;     // keys the mapping already holds, first kept

  bool operator==(const YamlMappingScope&) const = default;
};

class YamlDocumentLines final {
 public:
  YamlDocumentLines(int lineCount, std::function<QString(int)> lineAt)
      : _lineCount(lineCount), _lineAt(std::move(lineAt)) {}
  explicit YamlDocumentLines(QList<QString> lines);

  int lineCount() const { return _lineCount; }

  // The mapping that caret line `line` belongs to; `column`, `indent` and `isItem` describe that
  // line as YamlLine does. None when the lines cannot tell.
  std::optional<YamlMappingScope> mappingScope(int line, int column, int indent, bool isItem) const;

 private:
  struct Resume {
    int line;
    int column;
  };
  QString text(int i) const { return _lineAt(i); }
  void collectFollowingSiblings(int line, int column, OrderedMap<QString, QString>& siblings) const;
  std::optional<Resume> listOwner(int start, int itemIndent, QList<YamlStep>& steps) const;

  int _lineCount;
  std::function<QString(int)> _lineAt;
};

}  // namespace ov

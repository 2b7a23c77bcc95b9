/*
 * Finds which mapping the caret line of a YAML text sits in, the path to it from the root and the
 * keys it already holds. Lines are read singly by two patterns; the rest comes from comparing
 * columns. mappingScope looks down for later siblings, then walks up towards the root, handing
 * over to listOwner when a list item opens the mapping. Steps are gathered innermost first and
 * reversed at the end.
 */
#include "app/common/editor/yaml_lines.h"

#include <QRegularExpression>

#include <algorithm>

namespace ov {

using namespace Qt::StringLiterals;

namespace {

// spaces, the dash part, the rest
const QRegularExpression& linePattern() {
  static const QRegularExpression re(u"^( *)(-(?: +|$))?(.*)$"_s);
  return re;
}

// A quoted key, a plain key, or a key starting with "-" that is no list dash; then a colon that
// ends the line or is followed by white space.
const QRegularExpression& keyPattern() {
  // The lazy part ends at the first colon that qualifies: "a:b: c: d" gives the key "a:b" and the
  // rest "c: d".
  static const QRegularExpression re(
      uR"(^('[^']*'|"[^"]*"|[^\s#'"{\[\-][^#]*?|-[^\s#][^#]*?):(?:$|\s+(.*)$))"_s);
  return re;
}

int leadingSpaces(const QString& line) {
  int n = 0;
  while (n < line.size() && line[n] == u' ') ++n;
  return n;
}

}  // namespace

std::optional<YamlLine> YamlLine::parse(const QString& line) {
  const auto match = linePattern().match(line);
  const QString dash = match.captured(2);
  const QString rest = match.captured(3);
  // A bare "-" passes, since it opens an item even without content. "  - name: a" gives indent 2,
  // column 4 and the content "name: a".
  if (dash.isEmpty() && (rest.isEmpty() || rest.startsWith(u'#'))) return std::nullopt;
  YamlLine out;
  out.indent = static_cast<int>(match.capturedLength(1));
  out.isItem = !dash.isEmpty();
  out.column = out.indent + static_cast<int>(dash.size());
  out.content = rest;
  if (const auto key = keyPattern().match(rest); key.hasMatch()) {
    out.key = unquoteYaml(key.captured(1));
    out.value = unquoteYaml(key.captured(2));
  }
  return out;
}

std::optional<YamlTypedValue> yamlTypedValue(const QString& content) {
  const auto key = keyPattern().match(content);
  // "type:" leaves group 2 uncaptured and gives none, while "type: " captures an empty text and
  // gives an empty typed value.
  if (!key.hasMatch() || !key.hasCaptured(2)) return std::nullopt;
  return YamlTypedValue{unquoteYaml(key.captured(1)), key.captured(2)};
}

QString unquoteYaml(const QString& text) {
  QString s = text.trimmed();
  if (s.startsWith(u'#')) {
    s.clear();
  } else if (const auto cut = s.indexOf(u" #"_s); cut >= 0) {
    s.truncate(cut);
  }
  while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  // A lone quote both starts and ends with itself; it is returned as typed instead of being taken
  // for a pair.
  if (s.size() <= 1) return s;
  if ((s.startsWith(u'\'') && s.endsWith(u'\'')) || (s.startsWith(u'"') && s.endsWith(u'"'))) return s.mid(1, s.size() - 2);
  return s;
}

// The size is read before the lines are moved away, which holds because _lineCount is declared
// before _lineAt.
YamlDocumentLines::YamlDocumentLines(QList<QString> lines)
    : _lineCount(static_cast<int>(lines.size())), _lineAt([lines = std::move(lines)](int i) { return lines[i]; }) {}

void YamlDocumentLines::collectFollowingSiblings(int line, int column, OrderedMap<QString, QString>& siblings) const {
  for (int n = line + 1; n < _lineCount; ++n) {
    const QString raw = text(n);
    if (leadingSpaces(raw) > column) continue;
    const auto parsed = YamlLine::parse(raw);
    // List dashes may stand at the same indent as their key; the content of such an item lies
    // deeper, so it is skipped as part of that key's value.
    if (!parsed || parsed->column > column) continue;
    if (parsed->column < column || parsed->isItem) return;
    if (parsed->key && !siblings.contains(*parsed->key)) siblings.insert(*parsed->key, parsed->value.value_or(QString()));
  }
}

// Climbs from `start` to the key that holds the list whose dashes stand at `itemIndent`. If that
// key's line is itself an item, as in "- rules:", the list around it is resolved by recursion. The
// result tells mappingScope where to go on; reaching the top without a key means a list at the
// root.
std::optional<YamlDocumentLines::Resume> YamlDocumentLines::listOwner(int start, int itemIndent,
                                                                      QList<YamlStep>& steps) const {
  for (int n = start; n >= 0; --n) {
    const QString raw = text(n);
    const int lead = leadingSpaces(raw);
    if (lead > itemIndent) continue;
    // another item of the same list
    if (lead == itemIndent && lead < raw.size() && raw[lead] == u'-' &&
        (lead + 1 == raw.size() || raw[lead + 1] == u' '))
      continue;
    const auto owner = YamlLine::parse(raw);
    if (!owner) continue;
    if (!owner->key || !owner->value->isEmpty()) return std::nullopt;
    steps.append(YamlKeyStep{*owner->key});
    if (owner->isItem) {
      steps.append(YamlItemStep{});
      return listOwner(n - 1, owner->indent, steps);
    }
    return Resume{n - 1, owner->indent};
  }
  return Resume{-1, 0};
}

std::optional<YamlMappingScope> YamlDocumentLines::mappingScope(int line, int column, int indent, bool isItem) const {
  QList<YamlStep> steps;  // innermost first
  OrderedMap<QString, QString> siblings;
  collectFollowingSiblings(line, column, siblings);

  // With "proxies:", "  - name: a", "    type: ss" and the caret on the third line, the target is
  // 4: the second line gives the sibling name and an item step, listOwner adds proxies, and the
  // path becomes proxies, item.
  int current = line - 1;
  int target = column;
  bool collecting = true;
  // Continues the walk above the owner of a list whose item opens the mapping.
  const auto enterListOwner = [&](int from, int itemIndent) {
    steps.append(YamlItemStep{});
    const auto resume = listOwner(from, itemIndent, steps);
    if (!resume) return false;
    current = resume->line;
    target = resume->column;
    collecting = false;
    return true;
  };
  if (isItem && !enterListOwner(line - 1, indent)) return std::nullopt;

  while (current >= 0) {
    // A parent at column 0 has nothing above it, but a caret at column 0 still walks on to collect
    // the siblings above.
    if (target == 0 && !collecting) break;
    const QString raw = text(current);
    if (leadingSpaces(raw) > target) {
      --current;
      continue;
    }
    const auto parsed = YamlLine::parse(raw);
    if (!parsed || parsed->column > target) {
      --current;
      continue;
    }
    if (parsed->column == target) {
      if (collecting && parsed->key && !siblings.contains(*parsed->key))
        siblings.insert(*parsed->key, parsed->value.value_or(QString()));
      if (!parsed->isItem) {
        --current;
        continue;
      }
      if (!enterListOwner(current - 1, parsed->indent)) return std::nullopt;
      continue;
    }
    // A shallower line is the mapping's parent: a key that opens it.
    if (!parsed->key || !parsed->value->isEmpty()) return std::nullopt;
    steps.append(YamlKeyStep{*parsed->key});
    if (!parsed->isItem) {
      target = parsed->indent;
      collecting = false;
      --current;
      continue;
    }
    if (!enterListOwner(current - 1, parsed->indent)) return std::nullopt;
  }
  std::reverse(steps.begin(), steps.end());
  return YamlMappingScope{std::move(steps), std::move(siblings)};
}

}  // namespace ov

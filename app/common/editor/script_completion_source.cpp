/*
 * Offers completions by the shape of the text before the caret. The call operator tries its cases
 * in a fixed order: comment, key in brackets, value in a string, other string, member after a dot,
 * object key, plain word; the first that fits decides. The bracket and value patterns must stand
 * ahead of the general string test, which would otherwise end the search for them. Suggestions
 * come from fixed word lists, the request's words and three tables drawn from the schema, each
 * built on first use and kept in the object.
 */
#include "app/common/editor/script_completion_source.h"

#include "app/common/editor/completion_ranking.h"

#include <QRegularExpression>
#include <QSet>

#include <unordered_set>

namespace ov {

namespace {

const QList<QString>& keywords() {
  static const QList<QString> words{"const", "let", "return", "function", "if", "else", "for", "of", "in", "while",
                                    "break", "continue", "switch", "case", "default", "new", "typeof", "instanceof",
                                    "true", "false", "null", "undefined", "try", "catch", "finally", "throw", "delete",
                                    "async", "await"};
  return words;
}

const QList<QString>& globals() {
  static const QList<QString> words{"config", "console", "JSON", "Object", "Array", "RegExp", "Math", "String", "Number",
                                    "Boolean", "Date", "Set", "Map", "parseInt", "parseFloat", "encodeURIComponent",
                                    "decodeURIComponent"};
  return words;
}

// Looked up by the name before the dot. A global without an entry here, such as `Date`, gets the
// general list of memberCompletion().
const QHash<QString, QList<QString>>& staticMembers() {
  static const QHash<QString, QList<QString>> members{
      {"console", {"log", "info", "warn", "error"}},
      {"JSON", {"stringify", "parse"}},
      {"Object", {"keys", "values", "entries", "assign", "fromEntries"}},
      {"Array", {"isArray", "from", "of"}},
      {"Math", {"max", "min", "floor", "ceil", "round", "random", "abs"}},
      {"Number", {"isInteger", "isNaN", "parseInt", "parseFloat"}},
      {"String", {"fromCharCode"}},
  };
  return members;
}

const QList<QString>& arrayMembers() {
  static const QList<QString> members{"filter", "map", "forEach", "find", "findIndex", "some", "every", "includes",
                                      "indexOf", "push", "unshift", "splice", "slice", "concat", "join", "sort",
                                      "reverse", "reduce", "flatMap"};
  return members;
}

const QList<QString>& stringMembers() {
  static const QList<QString> members{"replace", "replaceAll", "startsWith", "endsWith", "includes", "split", "trim",
                                      "toLowerCase", "toUpperCase", "match", "test"};
  return members;
}

// Decides how a key is inserted: a hyphen, as in `proxy-groups`, rules out both dot access and an
// unquoted object key.
bool isIdentifier(const QString& key) {
  static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z_$][\w$]*$)"));
  return re.match(key).hasMatch();
}

QList<CompletionSuggestion> plain(const QList<QString>& labels) {
  QList<CompletionSuggestion> out;
  out.reserve(labels.size());
  for (const QString& label : labels) out.append({label, std::nullopt, std::nullopt});
  return out;
}

QString trimEnd(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s[n - 1].isSpace()) --n;
  return s.left(n);
}

bool inComment(const QString& before) {
  const qsizetype at = before.indexOf(QStringLiteral("//"));
  return at >= 0 && !endsInString(before.left(at));
}

// Judges a brace by what stands before it: `)`, `=>` or one of the words in `block` means a block,
// while `return {` and `x = {` open objects. A brace alone on its line is judged by the nearest
// filled line above; if there is none, it counts as a block.
bool opensObject(const CompletionRequest& request, int line, const QString& textBefore) {
  QString text = trimEnd(textBefore);
  while (text.isEmpty() && line > 0) text = trimEnd(request.lineAt(--line));
  if (text.isEmpty()) return false;
  if (text.endsWith(u')') || text.endsWith(QStringLiteral("=>"))) return false;
  static const QRegularExpression block(QStringLiteral(R"(\b(else|try|finally|do)$)"));
  return !block.match(text).hasMatch();
}

}  // namespace

// `open` holds the quote that began the string and is null outside one, so other kinds of quote
// inside are plain text. A backslash skips the next character: in `'it\'s` the second quote closes
// nothing, and the result is true.
bool endsInString(const QString& text) {
  QChar open;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (open.isNull()) {
      if (c == u'\'' || c == u'"' || c == u'`') open = c;
    } else if (c == u'\\') {
      ++i;
    } else if (c == open) {
      open = QChar();
    }
  }
  return !open.isNull();
}

// Walks back from the caret to the brace that encloses it. `depth` counts closing braces whose
// opening has not been met yet: in `f({ a: {}, ` the inner pair cancels out, and the brace after
// `f(` is the one judged.
bool isObjectLiteral(const CompletionRequest& request, int column) {
  int depth = 0;
  const int last = std::max(0, request.caretLine - 200);
  for (int line = request.caretLine; line >= last; --line) {
    const QString text = line == request.caretLine ? request.lineText.left(column) : request.lineAt(line);
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
      if (text[i] == u'}') {
        ++depth;
      } else if (text[i] == u'{') {
        if (depth == 0) return opensObject(request, line, text.left(i));
        --depth;
      }
    }
  }
  return false;
}

// Filled once and not refreshed, so the returned reference stays valid as long as this object
// does.
const QList<QString>& ScriptCompletionSource::configKeys() {
  if (!_configKeys) _configKeys = configSchema()->fieldsFor(std::nullopt).keys();
  return *_configKeys;
}

// The kind of entry a script variable holds is not known, so the keys of four sections are merged
// into one table.
const YamlFields& ScriptCompletionSource::entryFields() {
  if (!_entryFields) {
    YamlFields fields;
    // A named copy, because the pointers from find() must stay valid through the loop.
    const YamlFields root = configSchema()->fieldsFor(std::nullopt);
    for (const char* key : {"proxies", "proxy-groups", "proxy-providers", "rule-providers"}) {
      const YamlSchemaPtr* node = root.find(QString::fromLatin1(key));
      if (!node || !(*node)->item) continue;
      for (const auto& [name, schema] : (*node)->item->fieldsFor(std::nullopt)) fields.insert(name, schema);
    }
    _entryFields = std::move(fields);
  }
  return *_entryFields;
}

const OrderedMap<QString, QList<QString>>& ScriptCompletionSource::valuesByKey() {
  if (!_valuesByKey) {
    // Sets join the values of a key that stands in several nodes: a, b in one and b, c in another
    // give a, b, c.
    OrderedMap<QString, OrderedSet<QString>> sets;
    std::unordered_set<const YamlSchema*> seen;
    std::function<void(const YamlSchema&)> visit = [&](const YamlSchema& node) {
      // Nodes are shared, so each is entered once; this also ends the walk should the schema refer
      // back to itself.
      if (!seen.insert(&node).second) return;
      for (const auto& [key, child] : node.fieldsFor(std::nullopt)) {
        // Values are read at the parent, before the visit. A shared leaf that was already seen
        // therefore still gives its values to each further key, as the true/false leaf does for
        // `gso` and `auto-route`.
        if (!child->values.isEmpty()) {
          OrderedSet<QString> set = sets.value(key);
          for (const QString& v : child->values) set.insert(v);
          sets.insert(key, set);
        }
        visit(*child);
      }
      if (node.item) visit(*node.item);
    };
    visit(*configSchema());
    OrderedMap<QString, QList<QString>> out;
    for (const auto& [key, set] : sets) out.insert(key, set.items());
    _valuesByKey = std::move(out);
  }
  return *_valuesByKey;
}

std::optional<CompletionResult> ScriptCompletionSource::memberCompletion(const QString& object, const QString& dotted,
                                                                         const QString& prefix) {
  // Nothing is offered straight after the dot; at least one character must be typed.
  if (prefix.isEmpty()) return std::nullopt;
  if (object == QStringLiteral("config")) {
    QList<CompletionSuggestion> suggestions;
    // Matching uses the letters alone but the replacement covers the dot, so `config.pro` can
    // become `config['proxy-groups']` with no dot left before the bracket.
    for (const QString& key : configKeys())
      suggestions.append({key, std::nullopt, isIdentifier(key) ? u'.' + key : QStringLiteral("['%1']").arg(key)});
    auto result = completeFrom(prefix, suggestions);
    if (!result) return std::nullopt;
    result->prefix = dotted;  // the accepted suggestion replaces the dot too
    return result;
  }
  const auto it = staticMembers().constFind(object);
  if (it != staticMembers().constEnd()) {
    QList<CompletionSuggestion> suggestions;
    for (const QString& member : *it) suggestions.append({member, object, member + QStringLiteral("($0)")});
    return completeFrom(prefix, suggestions);
  }
  // The object's type is unknown, so array and string methods are both offered, told apart by the
  // second field (`includes` is in both lists). Keys that are no identifiers are left out, as they
  // cannot follow a dot.
  QList<CompletionSuggestion> suggestions;
  for (const QString& member : arrayMembers()) suggestions.append({member, QStringLiteral("Array"), member + QStringLiteral("($0)")});
  for (const QString& member : stringMembers()) suggestions.append({member, QStringLiteral("String"), member + QStringLiteral("($0)")});
  suggestions.append({QStringLiteral("length"), std::nullopt, std::nullopt});
  for (const auto& [key, node] : entryFields())
    if (isIdentifier(key)) suggestions.append({key, std::nullopt, std::nullopt});
  return completeFrom(prefix, suggestions);
}

std::optional<CompletionResult> ScriptCompletionSource::operator()(const CompletionRequest& request) {
  const QString before = request.lineText.left(request.caretColumn);
  if (inComment(before)) return std::nullopt;

  static const QRegularExpression bracketKey(QStringLiteral(R"(([\w$]+)\s*\[\s*['"]([\w-]*)$)"));
  if (const auto m = bracketKey.match(before); m.hasMatch()) {
    const QList<QString> keys = m.captured(1) == QStringLiteral("config") ? configKeys() : entryFields().keys();
    return completeFrom(m.captured(2), plain(keys));
  }
  // The key may be bare or in either quote, hence three groups of which one is filled. `type: 'x`,
  // `type == 'x` and `type !== 'x` fit; a single `=` does not.
  static const QRegularExpression stringValue(QStringLiteral(R"re((?:([\w$]+)|'([\w-]+)'|"([\w-]+)")\s*(?::|[!=]==?)\s*['"]([\w.\-]*)$)re"));
  if (const auto m = stringValue.match(before); m.hasMatch()) {
    const QString key = !m.captured(1).isEmpty() ? m.captured(1) : !m.captured(2).isEmpty() ? m.captured(2) : m.captured(3);
    const QList<QString>* values = valuesByKey().find(key);
    // The caret is inside a string, so an unknown key ends the search instead of offering code
    // words.
    if (!values) return std::nullopt;
    return completeFrom(m.captured(4), plain(*values));
  }
  if (endsInString(before)) return std::nullopt;
  // The object may also be a closing bracket, as in `a[0].x` or `f().x`; it then matches no known
  // name and gets the general list.
  static const QRegularExpression member(QStringLiteral(R"(([\w$]+|[\])])\s*(\.\s*([\w$]*))$)"));
  if (const auto m = member.match(before); m.hasMatch()) return memberCompletion(m.captured(1), m.captured(2), m.captured(3));
  static const QRegularExpression word(QStringLiteral(R"([\w$]+$)"));
  const auto w = word.match(before);
  // A word that begins with a digit is a number being typed.
  if (!w.hasMatch() || w.captured(0).front().isDigit()) return std::nullopt;
  const QString typed = w.captured(0);
  static const QRegularExpression keyStart(QStringLiteral(R"((?:^|[{,])\s*([\w$]+)$)"));
  // The pattern goes first because the brace search may read many lines. It also fits the second
  // argument in `f(a, b`; only the brace search tells that from an object key. The column passed
  // is where the typed word starts.
  if (keyStart.match(before).hasMatch() && isObjectLiteral(request, int(before.size() - typed.size()))) {
    QList<CompletionSuggestion> suggestions;
    for (const auto& [key, node] : entryFields())
      suggestions.append({key, node->hint(), isIdentifier(key) ? key + QStringLiteral(": ") : QStringLiteral("'%1': ").arg(key)});
    return completeFrom(typed, suggestions);
  }
  return completeFrom(typed, plain(keywords()) + plain(globals()) + plain(request.words));
}

}  // namespace ov

/*
 * Rebuilds YAML line by line, placing each key by the schema and the typed indentation together.
 * Relaxer holds the state of one pass: a stack of open maps (`_frames`) and the block under the
 * latest key (`_block`), which receives the lines that are not keys. A line is tried as a schema
 * key, then as a free-form key, and last as a value; for a key, enter() must fix the frame before
 * emitKey() writes. Keys are written at a freshly computed depth, two columns a level. Nothing is
 * reset, so relaxYaml() makes a new Relaxer for each text.
 */
#include "app/common/editor/relaxed_yaml.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ov {

using namespace Qt::StringLiterals;

namespace {

// An ASCII name, optional space, an ASCII or full-width colon, the spacing after it, the value.
const QRegularExpression& namedKeyPattern() {
  // The spacing has its own group so that keyLine() can tell "port: 1" from "port:1".
  static const QRegularExpression re(u"^([A-Za-z][A-Za-z0-9-]*)\\s*[:\uFF1A](\\s*)(.*)$"_s);
  return re;
}

// A quoted or plain key, then a colon that ends the line or is followed by white space.
const QRegularExpression& freeKeyPattern() {
  static const QRegularExpression re(uR"(^('[^']*'|"[^"]*"|[^\s#'"{\[\-][^#]*?)\s*:(?:$|\s+(.*)$))"_s);
  return re;
}

// Used for a key that no schema describes: being a map, it opens a frame, so keys nested under it
// keep their depth. It is static because frames hold raw pointers to schemas.
const YamlSchemaPtr& emptyMapSchema() {
  static const YamlSchemaPtr node = YamlSchema::mapNode({});
  return node;
}

bool isQuote(QChar c) { return c == u'\'' || c == u'"'; }

bool startsBlockOrFlow(const QString& s) {
  return s.startsWith(u'[') || s.startsWith(u'{') || s.startsWith(u'|') || s.startsWith(u'>');
}

bool isScalarList(const YamlSchema& schema) {
  return schema.kind == YamlKind::list && schema.item && schema.item->kind == YamlKind::scalar;
}

QString trimEnd(QStringView s) {
  qsizetype end = s.size();
  while (end > 0 && s[end - 1].isSpace()) --end;
  return s.left(end).toString();
}

// After an opening quote the search starts at the closing one, so `"a #b" #c` gives `"a #b"`. A
// "#" with no space before it stays part of the value.
QString stripComment(const QString& s) {
  if (s.startsWith(u'#')) return {};
  qsizetype start = 0;
  if (!s.isEmpty() && isQuote(s[0])) {
    const auto closing = s.indexOf(s[0], 1);
    start = closing < 0 ? 0 : closing;
  }
  const auto cut = s.indexOf(u" #"_s, start);
  return cut < 0 ? s : trimEnd(QStringView(s).left(cut));
}

// Quotes are added only where YAML would read the plain text as something else: "*.lan" becomes
// '*.lan'. Inside single quotes a quote is written twice.
QString scalarForm(const QString& s) {
  if (s.size() > 1 && isQuote(s[0]) && s.back() == s[0]) return s;
  static const QString indicators = u"-?:,[]{}#&*!|>%@`'\""_s;
  const bool plainStart = s.isEmpty() || !indicators.contains(s[0]);
  if (plainStart && !s.contains(u": "_s) && !s.contains(u" #"_s) && !s.endsWith(u':')) return s;
  QString quoted = s;
  quoted.replace(u'\'', u"''"_s);
  return u'\'' + quoted + u'\'';
}

// The item text of a list line; `loose` also takes "-a" as the item "a" (never "--a").
std::optional<QString> itemOf(const QString& s, bool loose) {
  if (!s.startsWith(u'-')) return std::nullopt;
  const QStringView r = QStringView(s).mid(1);
  if (r.isEmpty()) return QString();
  if (r[0].isSpace()) return r.trimmed().toString();  // trailing space is already gone
  if (loose && r[0] != u'-') return r.toString();
  return std::nullopt;
}

struct FieldEntry {
  QString key;  // as the schema writes it
  YamlSchemaPtr schema;
};

class Relaxer {
 public:
  Relaxer(const YamlSchema& root, const std::optional<QString>& sectionKey) {
    // Source -1 lets a key at indentation 0 count as inside the root. This frame is never dropped,
    // since enter() keeps at least one.
    _frames.push_back({&root, 0, -1, std::nullopt});
    if (sectionKey) {
      _section.emplace(u"^"_s + QRegularExpression::escape(*sectionKey) + u"\\s*[:\uFF1A]\\s*$"_s,
                                    QRegularExpression::CaseInsensitiveOption);
    }
  }

  QString run(const QString& text) {
    for (const QStringView raw : QStringView(text).split(u'\n')) {
      int indent = 0;
      qsizetype i = 0;
      for (; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u' ' || c == QChar(0x00A0)) indent += 1;
        else if (c == u'\t' || c == QChar(0x3000)) indent += 2;
        else break;
      }
      const QString content = trimEnd(raw.mid(i));
      if (content.isEmpty() || content.startsWith(u'#')) continue;
      // With the section key `tun`, a first line "tun:" is dropped; "  stack: mixed" below it then
      // sets the root's child indentation to 2 and is written at column 0.
      if (!_started && _section && _section->match(content).hasMatch()) continue;
      line(indent, content);
    }
    return _out.join(u'\n') + u'\n';
  }

 private:
  struct Frame {
    const YamlSchema* schema;
    int output;                // O: where its keys are written
    int source;                // S: source indentation of the key that opened it, -1 for the root
    std::optional<int> child;  // C: source indentation of its first key line
  };
  struct Block {
    int output;  // B
    bool scalarList;
    std::optional<int> base;  // Z
  };

  void line(int a, const QString& s) {
    // Only ahead of the first key is a leading "- " taken as wrapping. In "- port: 1" the key
    // starts at column 2, which becomes the root's child indentation, so later lines at 2 are its
    // siblings. Free-form keys do not count here, as the line may be a real list item.
    if (!_started) {
      if (const auto t = itemOf(s, false)) {
        if (keyLine(a + static_cast<int>(s.size() - t->size()), *t, true)) return;
      }
    }
    if (keyLine(a, s, false)) return;
    valueLine(a, s);
  }

  // Ignores case; of two keys that differ only in case the first is kept. The returned pointer
  // stays valid, because an index is not changed once stored and unordered_map does not move its
  // elements.
  const FieldEntry* fieldOf(const YamlSchema& schema, const QString& lowerName) {
    auto it = _lookups.find(&schema);
    if (it == _lookups.end()) {
      QHash<QString, FieldEntry> byLower;
      for (const auto& [key, node] : schema.fieldsFor(std::nullopt)) {
        const QString lower = key.toLower();
        if (!byLower.contains(lower)) byLower.insert(lower, {key, node});
      }
      it = _lookups.emplace(&schema, std::move(byLower)).first;
    }
    const auto found = it->second.constFind(lowerName);
    return found == it->second.cend() ? nullptr : &found.value();
  }

  bool keyLine(int a, const QString& s, bool knownOnly) {
    if (const auto m = namedKeyPattern().match(s); m.hasMatch()) {
      const QString lowerName = m.captured(1).toLower();
      const QString value = m.captured(3);
      const bool separated = m.capturedLength(2) > 0 || value.isEmpty();
      std::vector<size_t> candidates;
      for (size_t i = 0; i < _frames.size(); ++i) {
        if (fieldOf(*_frames[i].schema, lowerName)) candidates.push_back(i);
      }
      if (!candidates.empty() && (separated || !value.contains(u':'))) {
        const size_t f = pick(candidates, a);
        const FieldEntry field = *fieldOf(*_frames[f].schema, lowerName);
        enter(f, a);
        emitKey(f, field.key, *field.schema, value, a);
        return true;
      }
    }
    if (knownOnly) return false;
    const auto m = freeKeyPattern().match(s);
    if (!m.hasMatch()) return false;
    std::vector<size_t> all(_frames.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    const size_t f = pick(all, a);
    enter(f, a);
    const YamlSchemaPtr& item = _frames[f].schema->item ? _frames[f].schema->item : emptyMapSchema();
    emitKey(f, m.captured(1), *item, m.captured(2), a);
    return true;
  }

  // Three steps, the first two searched from the innermost frame: keys already at exactly this
  // indentation, then a frame the indentation lies inside, then the outermost candidate. With root
  // keys at 0 and `dns` keys at 4, a key at 2 that only `dns` knows still lands in `dns`, while a
  // free-form key at 2 goes to the root. `candidates` must not be empty.
  size_t pick(const std::vector<size_t>& candidates, int a) const {
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      if (_frames[*it].child == a) return *it;
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      const Frame& frame = _frames[*it];
      if (frame.child ? a >= *frame.child : a > frame.source) return *it;
    }
    return candidates.front();
  }

  void enter(size_t f, int a) {
    // Closes the maps deeper than `f`; the first key to arrive then sets the indentation its
    // siblings are compared with.
    _frames.resize(f + 1);
    _started = true;
    if (!_frames[f].child) _frames[f].child = a;
  }

  void emitKey(size_t f, const QString& key, const YamlSchema& schema, const QString& value, int a) {
    const int output = _frames[f].output;
    const QString pad(output, u' ');
    const QString bare = stripComment(value);
    const bool scalarList = isScalarList(schema);
    if (!bare.isEmpty() && !(scalarList && !startsBlockOrFlow(bare))) {
      _block = Block{output + 2, false, std::nullopt};
      _out.append(pad + key + u": "_s + value);
      return;
    }
    // Must be set before entries() runs, which takes its indentation from the block.
    _block = Block{output + 2, scalarList, std::nullopt};
    _out.append(pad + key + u':');
    if (!bare.isEmpty()) {
      entries(bare);
    } else if (schema.kind == YamlKind::map) {
      // Opens the map for the lines below: their keys are expected deeper than `a` and are written
      // two columns further in.
      _frames.push_back({&schema, output + 2, a, std::nullopt});
    }
  }

  void valueLine(int a, const QString& s) {
    if (!_block) {
      _out.append(QString(a, u' ') + s);
      return;
    }
    Block& block = *_block;
    if (block.scalarList) {
      if (const auto t = itemOf(s, true)) {
        const QString item = stripComment(*t);
        _out.append(QString(block.output, u' ') + (item.isEmpty() ? u"-"_s : u"- "_s + scalarForm(item)));
        return;
      }
      if (!startsBlockOrFlow(s)) {
        entries(stripComment(s));
        return;
      }
    }
    // The first line sets the base and later ones keep their offset from it: with output 2 and
    // base 4, a line at 6 is written at column 4, and one at 3 at column 2.
    if (!block.base) block.base = a;
    _out.append(QString(block.output + std::max(a - *block.base, 0), u' ') + s);
  }

  void entries(const QString& v) {
    static const QRegularExpression commas(u"[,\uFF0C]"_s);
    const QString pad(_block->output, u' ');
    // Blank parts are skipped, so "a, b," gives two items.
    for (const QString& part : v.split(commas)) {
      const QString item = part.trimmed();
      if (!item.isEmpty()) _out.append(pad + u"- "_s + scalarForm(item));
    }
  }

  std::vector<Frame> _frames;
  std::optional<Block> _block;
  bool _started = false;
  std::optional<QRegularExpression> _section;  // a pasted section header, dropped before the first key
  QStringList _out;
  std::unordered_map<const YamlSchema*, QHash<QString, FieldEntry>> _lookups;
};

}  // namespace

std::optional<QString> relaxYaml(const QString& text, EditorSchema schema) {
  const YamlSchema& root = schemaOf(schema);
  if (root.kind != YamlKind::map) return std::nullopt;
  return Relaxer(root, sectionKeyOf(schema)).run(text);
}

}  // namespace ov

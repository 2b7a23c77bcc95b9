#include "app/models/rule.h"
#include "app/models/rule_search_text.h"

#include <QVarLengthArray>

#include <array>
#include <string>
#include <vector>

#include "app/common/indexing.h"
#include "app/common/snowflake.h"
#include "app/common/string.h"
#include "app/common/yaml_reader.h"
#include "app/models/common/json_fields.h"
#include "app/models/common/text_hash.h"

namespace ov {

OV_RECORD_INSTANTIATE(Rule);

namespace {

constexpr size_t kActionCount = EnumTraits<RuleAction>::entries.size();

const std::array<QString, kActionCount>& keywords() {
  static const std::array<QString, kActionCount> out = [] {
    std::array<QString, kActionCount> k;
    for (size_t i = 0; i < kActionCount; ++i) {
      const auto name = EnumTraits<RuleAction>::entries[i].name;
      k[i] = QString::fromUtf8(name.data(), qsizetype(name.size())).replace(u'_', u'-');
    }
    return k;
  }();
  return out;
}

const TextMap<RuleAction>& keywordIndex() {
  static const TextMap<RuleAction> index = [] {
    TextMap<RuleAction> h;
    for (size_t i = 0; i < kActionCount; ++i) h.emplace(keywords()[i], EnumTraits<RuleAction>::entries[i].value);
    return h;
  }();
  return index;
}

std::optional<QString> nonEmpty(QStringView v) {
  if (v.isEmpty()) return std::nullopt;
  return v.toString();
}

// The text without surrounding white space, as the app trims texts.
bool isBlank(char16_t c) { return (c <= 0x20 || c >= 0x80) && isTrimWhitespace(c); }

QStringView trimView(QStringView v) {
  qsizetype begin = 0, end = v.size();
  while (begin < end && isBlank(v[begin].unicode())) ++begin;
  while (end > begin && isBlank(v[end - 1].unicode())) --end;
  return v.mid(begin, end - begin);
}

bool isJsSpace(QChar c) { return isPatternWhitespace(c.unicode()); }

// "rules:" written in any letter case, blanks before the colon, which may be full-width.
bool isRulesHeader(QStringView line) {
  if (line.size() < 6) return false;
  static constexpr char16_t word[] = u"rules";
  for (qsizetype i = 0; i < 5; ++i) {
    char16_t c = line[i].unicode();
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != word[i]) return false;
  }
  const QChar last = line.back();
  if (last != u':' && last != QChar(0xFF1A)) return false;
  for (qsizetype i = 5; i < line.size() - 1; ++i)
    if (!isJsSpace(line[i])) return false;
  return true;
}

// A one-line single-quoted YAML scalar read without the YAML reader: '' stands for one quote.
// Any other character stands for itself, control characters included, so every line that
// encodeRuleList quotes reads back. None when the text is anything else, which the reader then
// decides.
std::optional<QString> singleQuotedScalar(QStringView text) {
  if (text.size() < 2 || text.front() != u'\'' || text.back() != u'\'') return std::nullopt;
  QString out;
  out.reserve(text.size() - 2);
  for (qsizetype i = 1; i < text.size() - 1; ++i) {
    const QChar c = text[i];
    if (c == u'\'') {
      if (i + 1 >= text.size() - 1 || text[i + 1] != u'\'') return std::nullopt;
      ++i;
    }
    out += c;
  }
  return out;
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// A one-line double-quoted YAML scalar that uses only the escapes encodeRuleList writes (\\, \",
// \n, \r, \t, \0 and \xHH), read without the YAML reader. None for anything else.
std::optional<QString> doubleQuotedScalar(QStringView text) {
  if (text.size() < 2 || text.front() != u'"' || text.back() != u'"') return std::nullopt;
  QString out;
  out.reserve(text.size() - 2);
  const qsizetype end = text.size() - 1;
  for (qsizetype i = 1; i < end; ++i) {
    const QChar c = text[i];
    if (c == u'"') return std::nullopt;
    if (c != u'\\') {
      out += c;
      continue;
    }
    if (++i >= end) return std::nullopt;
    switch (text[i].unicode()) {
      case u'\\': out += u'\\'; break;
      case u'"': out += u'"'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u'0': out += QChar(0); break;
      case u'x': {
        if (i + 2 >= end) return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += QChar(char16_t(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// A quoted rule item read as one YAML scalar; the text itself when the reader refuses it or
// gives something other than a text.
QString loadScalar(QStringView text) {
  if (auto quick = text.front() == u'"' ? doubleQuotedScalar(text) : singleQuotedScalar(text)) return *quick;
  try {
    const Json value = loadPlainYaml(text.toString());
    if (value.is_string()) return fromUtf8(value.get_ref<const std::string&>());
  } catch (const YamlFormatException&) {
  } catch (const Json::exception&) {
    // The reader's own value errors (an escaped NUL, say) mean it refuses the text too.
  }
  return text.toString();
}

// The rule line of one item of the list: a view into the item, or `owned` when it was read as a
// YAML scalar.
QStringView ruleText(QStringView line, QString& owned) {
  if (line.startsWith(u'-')) {
    line = line.mid(1);
    qsizetype i = 0;
    while (i < line.size() && isJsSpace(line[i])) ++i;
    line = line.mid(i);
  }
  if (line.startsWith(u'\'') || line.startsWith(u'"')) {
    owned = loadScalar(line);
    return owned;
  }
  for (qsizetype i = 0; i + 1 < line.size(); ++i)
    if (line[i] == u' ' && line[i + 1] == u'#') {
      line = line.left(i);
      break;
    }
  qsizetype end = line.size();
  while (end > 0 && isBlank(line[end - 1].unicode())) --end;
  return line.left(end);
}

// How a rule line is written as a list item: plain; single-quoted where YAML would read it as a
// map or cut it at a comment (it holds ": " or " #" or ends in ":"); double-quoted with escapes
// when it holds a control character other than a tab, which no one-line form carries as it is.
enum class ItemForm { plain, singleQuoted, doubleQuoted };

ItemForm itemForm(QStringView line) {
  ItemForm form = line.endsWith(u':') ? ItemForm::singleQuoted : ItemForm::plain;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char16_t c = line[i].unicode();
    if ((c < 0x20 && c != u'\t') || c == 0x7F) return ItemForm::doubleQuoted;
    if (i + 1 < line.size() && ((c == u':' && line[i + 1] == u' ') || (c == u' ' && line[i + 1] == u'#')))
      form = ItemForm::singleQuoted;
  }
  return form;
}

void appendDoubleQuoted(QString& out, QStringView line) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += u'"';
  for (QChar c : line) {
    const char16_t u = c.unicode();
    if (u == u'\\' || u == u'"') {
      out += u'\\';
      out += c;
    } else if (u == u'\n') {
      out += QStringLiteral("\\n");
    } else if (u == u'\r') {
      out += QStringLiteral("\\r");
    } else if ((u < 0x20 && u != u'\t') || u == 0x7F) {
      out += QStringLiteral("\\x");
      out += QChar(kHex[u >> 4]);
      out += QChar(kHex[u & 15]);
    } else {
      out += c;
    }
  }
  out += u'"';
}

// The keyword's rule type, upper-casing without allocating for the ASCII texts keywords are.
std::optional<RuleAction> actionOfField(QStringView field) {
  constexpr qsizetype kLongest = 32;
  char16_t upper[kLongest];
  if (field.size() > kLongest) return std::nullopt;
  for (qsizetype i = 0; i < field.size(); ++i) {
    char16_t c = field[i].unicode();
    if (c >= 0x80) return ruleActionOfKeyword(field.toString().toUpper());
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    upper[i] = c;
  }
  return ruleActionOfKeyword(QStringView(upper, field.size()));
}

// Parses into `r` (whose id is set); gives the type named by the first field, or none when that
// field names no type (the rule is then DOMAIN).
std::optional<RuleAction> parseInto(QStringView line, Rule& r) {
  QVarLengthArray<QStringView, 8> fields;
  for (QStringView f : line.tokenize(u',')) fields.append(trimView(f));
  if (fields.front().isEmpty()) {
    r.ruleTarget = QStringLiteral("DIRECT");
    return std::nullopt;
  }
  const std::optional<RuleAction> named = actionOfField(fields.front());
  r.ruleAction = named.value_or(RuleAction::DOMAIN);
  const qsizetype rest = fields.size() - 1;
  std::optional<QString> payload, target;
  if (r.ruleAction == RuleAction::MATCH) {
    if (rest >= 1) target = nonEmpty(fields[1]);
  } else if (hasCommaPayload(r.ruleAction)) {
    if (rest >= 1) target = nonEmpty(fields.back());
    if (rest >= 2) {
      QString joined = fields[1].toString();
      for (qsizetype i = 2; i < fields.size() - 1; ++i) {
        joined += u',';
        joined += fields[i];
      }
      payload = nonEmpty(joined);
    }
  } else {
    if (rest >= 1) payload = nonEmpty(fields[1]);
    if (rest >= 2) target = nonEmpty(fields[2]);
    for (qsizetype i = 3; i < fields.size(); ++i) {
      if (fields[i] == u"src") r.src = true;
      if (fields[i] == u"no-resolve") r.noResolve = true;
    }
  }
  if (r.ruleAction == RuleAction::RULE_SET)
    r.ruleProvider = std::move(payload);
  else
    r.content = std::move(payload);
  if (r.ruleAction == RuleAction::SUB_RULE)
    r.subRule = std::move(target);
  else
    r.ruleTarget = std::move(target);
  return named;
}

// Writes every field at the position the parser reads it from, so the line reads back as the
// same rule: an absent payload before a target leaves its field empty ("DOMAIN,,DIRECT"), a
// comma payload without a target ends in "," (else its last piece would be taken as the
// target), and the options follow for every plain type, as they are read for every plain type.
void appendRawValue(QString& out, const Rule& r) {
  out += ruleKeyword(r.ruleAction);
  const std::optional<QString>& p = r.ruleAction == RuleAction::RULE_SET ? r.ruleProvider : r.content;
  const std::optional<QString>& t = r.ruleAction == RuleAction::SUB_RULE ? r.subRule : r.ruleTarget;
  const bool hasPayload = p && !p->isEmpty();
  const bool hasTarget = t && !t->isEmpty();
  const auto field = [&out](bool present, const std::optional<QString>& text) {
    out += u',';
    if (present) out += *text;
  };
  if (r.ruleAction == RuleAction::MATCH) {
    if (hasTarget) field(true, t);
  } else if (hasCommaPayload(r.ruleAction)) {
    if (hasPayload) field(true, p);
    if (hasTarget || hasPayload) field(hasTarget, t);
  } else {
    // Fields up to the last one present; an absent one before it stays empty.
    const int last = (r.src || r.noResolve) ? 3 : hasTarget ? 2 : hasPayload ? 1 : 0;
    if (last >= 1) field(hasPayload, p);
    if (last >= 2) field(hasTarget, t);
    if (r.src) out += QStringLiteral(",src");
    if (r.noResolve) out += QStringLiteral(",no-resolve");
  }
}

bool isPortList(RuleAction a) {
  return a == RuleAction::DST_PORT || a == RuleAction::SRC_PORT || a == RuleAction::IN_PORT || a == RuleAction::UID;
}

// All numbers of a list of numbers and ranges ("80/443,8000-9000"), or none when it is no such
// list.
std::optional<QList<qint64>> parseRanges(QStringView text) {
  if (text == u"*") return std::nullopt;
  QString normalized = text.toString();
  normalized.replace(u',', u'/');
  const QList<QStringView> parts = QStringView(normalized).split(u'/');
  if (parts.size() > 28) return std::nullopt;
  QList<qint64> numbers;
  for (QStringView part : parts) {
    part = trimView(part);
    if (part.isEmpty()) continue;
    const QList<QStringView> pieces = part.split(u'-');
    if (pieces.size() > 2) return std::nullopt;
    for (QStringView piece : pieces) {
      QString digits;
      for (QChar c : piece)
        if (c != u'[' && c != u']' && c != u' ') digits += c;
      const auto n = parseDecimalInt(digits);
      if (!n || *n < 0) return std::nullopt;
      numbers.append(*n);
    }
  }
  if (numbers.isEmpty()) return std::nullopt;
  return numbers;
}

}  // namespace

RuleLineException::RuleLineException(qint64 line)
    : std::runtime_error("Unknown rule type at line " + std::to_string(line)), _line(line) {}

const QString& ruleKeyword(RuleAction action) { return keywords()[size_t(action)]; }

std::optional<RuleAction> ruleActionOfKeyword(QStringView keyword) {
  const auto& index = keywordIndex();
  auto it = index.find(keyword);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

Rule Rule::init() {
  Rule r;
  r.id = -1;
  r.ruleTarget = QStringLiteral("DIRECT");
  return r;
}

Rule Rule::parse(QStringView line, std::optional<qint64> id) {
  Rule r;
  r.id = Snowflake::buildId(id);
  parseInto(line, r);
  return r;
}

std::optional<QString> Rule::payload() const {
  if (ruleAction == RuleAction::RULE_SET) return ruleProvider;
  if (ruleAction == RuleAction::MATCH) return std::nullopt;
  return content;
}

std::optional<QString> Rule::targetPart() const {
  return ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget;
}

QString Rule::rawValue() const {
  QString out;
  appendRawValue(out, *this);
  return out;
}

std::optional<RulePayloadError> Rule::payloadError() const {
  const QString text = trimWhitespace(payload().value_or(QString()));
  if (text.isEmpty()) return std::nullopt;
  if (isPortList(ruleAction)) {
    if (!parseRanges(text)) return RulePayloadError::numberRange;
  } else if (ruleAction == RuleAction::DSCP) {
    const auto numbers = parseRanges(text);
    if (!numbers) return RulePayloadError::numberRange;
    for (qint64 n : *numbers)
      if (n >= 64) return RulePayloadError::dscpRange;
  } else if (ruleAction == RuleAction::NETWORK) {
    const QString lower = text.toLower();
    if (lower != u"tcp" && lower != u"udp") return RulePayloadError::network;
  }
  return std::nullopt;
}

Rule Rule::autoOrder(const std::optional<QString>& firstOrder) const {
  if (order && !order->isEmpty()) return *this;
  return with(*this, &Rule::order, indexing().generateKeyBetween(std::nullopt, firstOrder));
}

QList<QString> Rule::searchFields() const { return {ruleKeyword(ruleAction), rawValue()}; }

void appendRuleSearchText(QString& out, const Rule& rule) {
  out += ruleKeyword(rule.ruleAction);
  out += u'\n';
  appendRawValue(out, rule);
}

QString encodeRuleList(const QList<Rule>& rules) {
  QString out;
  out.reserve(rules.size() * 48);
  for (const Rule& rule : rules) {
    out += QStringLiteral("- ");
    const qsizetype start = out.size();
    appendRawValue(out, rule);
    const ItemForm form = itemForm(QStringView(out).mid(start));
    if (form != ItemForm::plain) {
      QString line = out.mid(start);
      out.truncate(start);
      if (form == ItemForm::doubleQuoted) {
        appendDoubleQuoted(out, line);
      } else {
        line.replace(u'\'', QStringLiteral("''"));
        out += u'\'';
        out += line;
        out += u'\'';
      }
    }
    out += u'\n';
  }
  return out;
}

namespace {

// The ids of existing rules by their rule line, handed out per line in list order. The lines sit
// in one arena text under an open-addressing table, so building it costs no allocation per rule.
class ExistingIds final {
 public:
  explicit ExistingIds(const QList<Rule>& rules) : _rules(rules) {
    const size_t n = size_t(rules.size());
    _start.reserve(n + 1);
    _lineOf.resize(n);
    _nextSame.assign(n, -1);
    _used.assign(n, 0);
    size_t capacity = 16;
    while (capacity < n * 2) capacity *= 2;
    _slots.assign(capacity, -1);
    for (size_t i = 0; i < n; ++i) {
      _start.push_back(_arena.size());
      appendRawValue(_arena, rules[qsizetype(i)]);
    }
    _start.push_back(_arena.size());
    for (size_t i = 0; i < n; ++i) {
      const QStringView line = lineOf(i);
      const size_t h = TextHash{}(line);
      size_t slot = h & (capacity - 1);
      while (_slots[slot] >= 0 && !(_lines[size_t(_slots[slot])].hash == h && lineOf(_lines[size_t(_slots[slot])].first) == line))
        slot = (slot + 1) & (capacity - 1);
      if (_slots[slot] < 0) {
        _slots[slot] = qsizetype(_lines.size());
        _lines.push_back({h, i, qsizetype(i), i});
      } else {
        Line& l = _lines[size_t(_slots[slot])];
        _nextSame[l.last] = qsizetype(i);
        l.last = i;
      }
      _lineOf[i] = size_t(_slots[slot]);
    }
  }

  // The id of the first unused existing rule of this line, now used; none when there is none.
  // While the text follows the existing list, the next unused rule in list order is the one,
  // found without hashing.
  std::optional<qint64> take(QStringView line) {
    while (_cursor < _used.size() && _used[_cursor]) ++_cursor;
    if (_cursor < _used.size() && _lines[_lineOf[_cursor]].unused == qsizetype(_cursor) && lineOf(_cursor) == line)
      return use(_lines[_lineOf[_cursor]]);
    if (_slots.empty()) return std::nullopt;
    const size_t h = TextHash{}(line);
    for (size_t slot = h & (_slots.size() - 1); _slots[slot] >= 0; slot = (slot + 1) & (_slots.size() - 1)) {
      Line& l = _lines[size_t(_slots[slot])];
      if (l.hash == h && lineOf(l.first) == line) return l.unused >= 0 ? std::optional<qint64>(use(l)) : std::nullopt;
    }
    return std::nullopt;
  }

 private:
  struct Line {
    size_t hash;
    size_t first;       // its first rule, whose text stands for the line
    qsizetype unused;   // its first unused rule, -1 when all are used
    size_t last;
  };

  QStringView lineOf(size_t i) const { return QStringView(_arena).mid(_start[i], _start[i + 1] - _start[i]); }

  qint64 use(Line& l) {
    const size_t i = size_t(l.unused);
    _used[i] = 1;
    l.unused = _nextSame[i];
    return _rules[qsizetype(i)].id;
  }

  const QList<Rule>& _rules;
  QString _arena;
  std::vector<qsizetype> _start;
  std::vector<size_t> _lineOf;
  std::vector<qsizetype> _nextSame;
  std::vector<char> _used;
  std::vector<Line> _lines;
  std::vector<qsizetype> _slots;  // line index, -1 for an empty slot
  size_t _cursor = 0;
};

}  // namespace

QList<RuleLine> decodeRuleList(const QString& text, const QList<Rule>& existing) {
  ExistingIds ids(existing);
  QList<RuleLine> out;
  out.reserve(existing.size() + existing.size() / 8 + 16);  // room for a few added lines
  QString owned, raw;
  qint64 number = 0;
  for (QStringView item : QStringView(text).tokenize(u'\n')) {
    ++number;
    const QStringView line = trimView(item);
    if (line.isEmpty() || line.startsWith(u'#') || isRulesHeader(line)) continue;
    const QStringView ruleLine = ruleText(line, owned);
    Rule rule;
    rule.id = 0;
    if (!parseInto(ruleLine, rule)) throw RuleLineException(number);
    raw.clear();
    appendRawValue(raw, rule);
    const auto reused = ids.take(raw);
    rule.id = reused ? *reused : snowflake().id();
    out.append(RuleLine{number, std::move(rule)});
  }
  return out;
}

}  // namespace ov

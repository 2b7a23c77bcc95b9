#include "app/models/rule.h"

#include <array>
#include <string>

#include "app/common/indexing.h"
#include "app/common/snowflake.h"
#include "app/common/string.h"
#include "app/common/yaml_reader.h"
#include "app/models/json_value.h"
#include "app/models/text_hash.h"

namespace ov {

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
QStringView trimView(QStringView v) {
  qsizetype begin = 0, end = v.size();
  while (begin < end && isTrimWhitespace(v[begin].unicode())) ++begin;
  while (end > begin && isTrimWhitespace(v[end - 1].unicode())) --end;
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
// None when the text is anything else, which the reader then decides.
std::optional<QString> singleQuotedScalar(QStringView text) {
  if (text.size() < 2 || text.front() != u'\'' || text.back() != u'\'') return std::nullopt;
  QString out;
  out.reserve(text.size() - 2);
  for (qsizetype i = 1; i < text.size() - 1; ++i) {
    const QChar c = text[i];
    if (c.unicode() < 0x20 && c != u'\t') return std::nullopt;
    if (c == u'\'') {
      if (i + 1 >= text.size() - 1 || text[i + 1] != u'\'') return std::nullopt;
      ++i;
    }
    out += c;
  }
  return out;
}

// A quoted rule item read as one YAML scalar; the text itself when the reader refuses it or
// gives something other than a text.
QString loadScalar(QStringView text) {
  if (auto quick = singleQuotedScalar(text)) return *quick;
  try {
    const Json value = loadPlainYaml(text.toString());
    if (value.is_string()) return fromUtf8(value.get_ref<const std::string&>());
  } catch (const YamlFormatException&) {
  }
  return text.toString();
}

// The rule line of one item of the list.
QString ruleText(QStringView line) {
  if (line.startsWith(u'-')) {
    line = line.mid(1);
    qsizetype i = 0;
    while (i < line.size() && isJsSpace(line[i])) ++i;
    line = line.mid(i);
  }
  if (line.startsWith(u'\'') || line.startsWith(u'"')) return loadScalar(line);
  const qsizetype comment = line.indexOf(u" #");
  if (comment >= 0) line = line.left(comment);
  qsizetype end = line.size();
  while (end > 0 && isTrimWhitespace(line[end - 1].unicode())) --end;
  return line.left(end).toString();
}

QString ruleScalar(const QString& line) {
  if (line.contains(u": ") || line.contains(u" #") || line.endsWith(u':')) {
    QString quoted = line;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
  }
  return line;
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
  QList<QStringView> fields = line.split(u',');
  for (auto& f : fields) f = trimView(f);
  const QString type = fields.front().toString().toUpper();
  if (type.isEmpty()) {
    r.ruleTarget = QStringLiteral("DIRECT");
    return r;
  }
  r.ruleAction = ruleActionOfKeyword(type).value_or(RuleAction::DOMAIN);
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
    r.ruleProvider = payload;
  else
    r.content = payload;
  if (r.ruleAction == RuleAction::SUB_RULE)
    r.subRule = target;
  else
    r.ruleTarget = target;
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
  QString out = ruleKeyword(ruleAction);
  const auto p = payload();
  if (p && !p->isEmpty()) {
    out += u',';
    out += *p;
  }
  const auto t = targetPart();
  if (t && !t->isEmpty()) {
    out += u',';
    out += *t;
  }
  if (hasParams(ruleAction)) {
    if (src) out += QStringLiteral(",src");
    if (noResolve) out += QStringLiteral(",no-resolve");
  }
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

QString encodeRuleList(const QList<Rule>& rules) {
  QString out;
  out.reserve(rules.size() * 40);
  for (const Rule& rule : rules) {
    out += QStringLiteral("- ");
    out += ruleScalar(rule.rawValue());
    out += u'\n';
  }
  return out;
}

QList<RuleLine> decodeRuleList(const QString& text, const QList<Rule>& existing) {
  // Ids of the existing rules by their line, handed out in list order.
  struct Queue {
    QList<qint64> ids;
    qsizetype next = 0;
  };
  TextMap<Queue> index;
  index.reserve(size_t(existing.size()));
  for (const Rule& rule : existing) index[rule.rawValue()].ids.append(rule.id);

  QList<RuleLine> out;
  qint64 number = 0;
  for (QStringView raw : QStringView(text).tokenize(u'\n')) {
    ++number;
    const QStringView line = trimView(raw);
    if (line.isEmpty() || line.startsWith(u'#') || isRulesHeader(line)) continue;
    const QString ruleLine = ruleText(line);
    const qsizetype comma = ruleLine.indexOf(u',');
    const QString keyword = trimView(QStringView(ruleLine).left(comma < 0 ? ruleLine.size() : comma)).toString().toUpper();
    if (!ruleActionOfKeyword(keyword)) throw RuleLineException(number);
    Rule rule = Rule::parse(ruleLine, 0);
    auto it = index.find(rule.rawValue());
    if (it != index.end() && it->second.next < it->second.ids.size())
      rule.id = it->second.ids[it->second.next++];
    else
      rule.id = snowflake().id();
    out.append(RuleLine{number, std::move(rule)});
  }
  return out;
}

}  // namespace ov

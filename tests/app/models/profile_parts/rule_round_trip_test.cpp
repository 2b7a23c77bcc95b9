// Encode then decode gives back equal rules: a rule's line parses back to the rule, and a list
// text decodes to Rule::parse of each rule's line, ids kept. Checked over a table of lines that
// once read back wrong or sit at the edges of the codec, and over generated rules.
#include <gtest/gtest.h>

#include <random>

#include "app/common/string.h"
#include "app/models/rule.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

// The list text of `rules` decodes to them, each on its own line with its own id.
void expectListRoundTrip(const QList<Rule>& rules) {
  const QString text = encodeRuleList(rules);
  QList<RuleLine> decoded;
  try {
    decoded = decodeRuleList(text, rules);
  } catch (const RuleLineException& e) {
    FAIL() << e.what() << " in\n" << text.toStdString();
  }
  ASSERT_EQ(decoded.size(), rules.size()) << text.toStdString();
  for (qsizetype i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(decoded[i].line, i + 1);
    EXPECT_EQ(decoded[i].rule, rules[i]);
  }
}

TEST(RuleRoundTrip, TrickyLines) {
  const QString lines[] = {
      // An absent payload before a target or options keeps its empty field.
      QStringLiteral("DOMAIN,,DIRECT"), QStringLiteral(",,"), QStringLiteral("DOMAIN,,,no-resolve"), QStringLiteral("IP-CIDR,,,src"), QStringLiteral("RULE-SET,,REJECT"),
      QStringLiteral("RULE-SET,,,no-resolve"),
      // Options of every plain type are written back.
      QStringLiteral("DOMAIN-SUFFIX,google.com,Proxy,no-resolve"), QStringLiteral("PROCESS-NAME,a,DIRECT,src,no-resolve"),
      QStringLiteral("DOMAIN,a,,src"), QStringLiteral("DOMAIN,src,no-resolve"),  // here "no-resolve" is the target
      // A comma payload without a target ends in a comma; pieces may be empty.
      QStringLiteral("AND,((DOMAIN,a)),"), QStringLiteral("AND,,REJECT"), QStringLiteral("AND,,,REJECT"), QStringLiteral("OR,x"), QStringLiteral("SUB-RULE,(NETWORK,tcp),"),
      QStringLiteral("SUB-RULE,,web"), QStringLiteral("DOMAIN-REGEX,a,,b,DIRECT"), QStringLiteral("DOMAIN-REGEX,,"), QStringLiteral("MATCH,,x"), QStringLiteral("MATCH"),
      // Lines YAML would misread, and characters no plain line carries.
      QStringLiteral("DOMAIN,a: b,it's"), QStringLiteral("DOMAIN,a #b,DIRECT"), QStringLiteral("DOMAIN,x:"), QStringLiteral("DOMAIN,\"q\",'s'"),
      QStringLiteral("DOMAIN,a\\0b\\x41,x"), QStringLiteral("DOMAIN,a\tb #c,DIRECT"), QStringLiteral("DOMAIN,a\nb: c,DIRECT"),
      QStringLiteral("DOMAIN,a\rb,DIRECT"), QString::fromUtf16(u"DOMAIN,a\0b: c,DIRECT", 20),
      QString::fromUtf16(u"DOMAIN,a\0b,DIRECT", 17), QStringLiteral("DOMAIN,a\x7F\x01,DIRECT"),
      // Texts that look like list syntax or sit outside ASCII.
      QStringLiteral("DOMAIN,- x,# y"), QStringLiteral("DOMAIN,rules:,x"), QStringLiteral("DOMAIN,a\u0085b,\u2028x\u3000y"),
      QStringLiteral("DOMAIN,\u00E9\U0001F600,DIRECT"), QStringLiteral("DOMAIN,") + QChar(0xD800) + QStringLiteral(",x"),
  };
  QList<Rule> rules;
  qint64 id = 100;
  for (const QString& line : lines) {
    SCOPED_TRACE(line.toStdString());
    const Rule r = Rule::parse(line, ++id);
    EXPECT_EQ(Rule::parse(r.rawValue(), r.id), r) << r.rawValue().toStdString();
    expectListRoundTrip({r});
    rules.append(r);
  }
  expectListRoundTrip(rules);
}

TEST(RuleRoundTrip, DistinctRulesNeverShareALine) {
  // Before, both were written "DOMAIN,DIRECT", so a list edit handed one's id to the other.
  const Rule noPayload = Rule::parse(u"DOMAIN,,DIRECT", 1), noTarget = Rule::parse(u"DOMAIN,DIRECT", 2);
  EXPECT_NE(noPayload.rawValue(), noTarget.rawValue());
  const auto decoded = decodeRuleList(encodeRuleList({noTarget, noPayload}), {noPayload, noTarget});
  ASSERT_EQ(decoded.size(), 2);
  EXPECT_EQ(decoded[0].rule, noTarget);
  EXPECT_EQ(decoded[1].rule, noPayload);
}

// Rules made field by field from pieces that the line syntax and YAML treat specially.
class RuleMaker {
 public:
  explicit RuleMaker(uint32_t seed) : _rng(seed) {}

  Rule make(qint64 id) {
    Rule r;
    r.id = id;
    const auto& entries = EnumTraits<RuleAction>::entries;
    r.ruleAction = entries[below(entries.size())].value;
    if (chance()) r.content = text();
    if (chance()) r.ruleTarget = text();
    if (chance()) r.ruleProvider = text();
    if (chance()) r.subRule = text();
    r.noResolve = chance();
    r.src = chance();
    return r;
  }

 private:
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(_rng); }
  bool chance() { return below(2) == 0; }
  QString text() {
    static const QString pieces[] = {QStringLiteral("a"),   QStringLiteral("b.com"), QStringLiteral(","),     QStringLiteral(":"),  QStringLiteral(" "),    QStringLiteral("#"),
                                     QStringLiteral("'"),   QStringLiteral("\""),    QStringLiteral("\\"),    QStringLiteral("\t"), QStringLiteral("\n"),   QStringLiteral("\r"),
                                     QStringLiteral("-"),   QStringLiteral("src"),   QStringLiteral("no-resolve"),     QStringLiteral("\u00E9"),
                                     QStringLiteral("\U0001F600"),      QStringLiteral("\uFEFF"), QStringLiteral("\u0085"),        QStringLiteral("\u3000"),
                                     QString(QChar(0)),    QStringLiteral("x: y"),  QStringLiteral(" #z"), QStringLiteral("\\0")};
    QString out;
    for (size_t n = below(5); n > 0; --n) out += pieces[below(std::size(pieces))];
    return out;
  }
  std::mt19937 _rng;
};

// A rule its line carries exactly: only the fields of its type's line, texts trimmed and
// non-empty, no comma in a one-field text, options only where the line has them.
bool inLineForm(const Rule& r) {
  const auto trimmed = [](const std::optional<QString>& t) { return !t || (!t->isEmpty() && trimWhitespace(*t) == *t); };
  const auto oneField = [&](const std::optional<QString>& t) { return trimmed(t) && (!t || !t->contains(u',')); };
  const bool match = r.ruleAction == RuleAction::MATCH, set = r.ruleAction == RuleAction::RULE_SET,
             sub = r.ruleAction == RuleAction::SUB_RULE, comma = hasCommaPayload(r.ruleAction);
  if ((match || set) && r.content) return false;
  if (!set && r.ruleProvider) return false;
  if (sub ? bool(r.ruleTarget) : bool(r.subRule)) return false;
  if ((match || comma) && (r.src || r.noResolve)) return false;
  if (!oneField(sub ? r.subRule : r.ruleTarget)) return false;
  const std::optional<QString>& payload = set ? r.ruleProvider : r.content;
  if (!comma) return oneField(payload);
  if (!payload) return true;
  if (payload->isEmpty()) return false;
  for (QStringView piece : QStringView(*payload).split(u','))
    if (trimWhitespace(piece) != piece) return false;
  return true;
}

TEST(RuleRoundTrip, GeneratedRules) {
  RuleMaker maker(17);
  QList<Rule> lineForm, read;
  for (qint64 id = 1; id <= 4000; ++id) {
    const Rule made = maker.make(id);
    const Rule parsed = Rule::parse(made.rawValue(), id);
    // What the line gives is in line form, and reads back as itself.
    ASSERT_TRUE(inLineForm(parsed)) << testing::PrintToString(made) << " -> " << testing::PrintToString(parsed);
    ASSERT_EQ(Rule::parse(parsed.rawValue(), id), parsed);
    if (inLineForm(made)) {
      ASSERT_EQ(parsed, made) << made.rawValue().toStdString();
      lineForm.append(made);
    }
    read.append(parsed);
  }
  EXPECT_GT(lineForm.size(), 100);  // the generator reaches rules that must come back exactly
  expectListRoundTrip(lineForm);
  expectListRoundTrip(read);
}

}  // namespace
}  // namespace ov

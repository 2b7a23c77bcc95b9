/*
 * Fixes how a rule is read from its comma-separated line and written back, and how a whole list
 * does the same as YAML-like text. Rule::parse falls back to defaults on odd input, so mistakes
 * surface elsewhere: payloadError judges the payload, and decodeRuleList throws on a type it does
 * not know. rawValue gives a rule's normal spelling, by which decodeRuleList hands ids from the
 * old list to the new one, so a text edit keeps the identity of unchanged rules.
 */
#include "app/models/rule.h"
#include "app/models/rule_search_text.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// The optional fields are unset when the line has no such part. rawValue is the normal spelling,
// which can differ from the line that was read.
struct ParseCase {
  const char* line;
  RuleAction action;
  std::optional<QString> content, target, provider, subRule;
  bool noResolve, src;
  const char* rawValue;
};

TEST(RuleParse, LineShapes) {
  const std::optional<QString> none;
  // Types match in any letter case, and an unknown one such as FOO becomes DOMAIN. Where a payload
  // may hold commas, the last piece is the target and the rest is payload, so the comma in
  // ^a{1,3}$ survives; in OR,x the only piece is the target. RULE-SET keeps its payload in
  // provider, and SUB-RULE its last piece in subRule. A blank target is unset, and a word that is
  // no option, like the x after it, is not written back.
  const ParseCase cases[] = {
      {"", RuleAction::DOMAIN, none, "DIRECT", none, none, false, false, "DOMAIN,,DIRECT"},
      {"FOO,a,b", RuleAction::DOMAIN, "a", "b", none, none, false, false, "DOMAIN,a,b"},
      {"match,DIRECT", RuleAction::MATCH, none, "DIRECT", none, none, false, false, "MATCH,DIRECT"},
      {"MATCH", RuleAction::MATCH, none, none, none, none, false, false, "MATCH"},
      {"AND,((DOMAIN, a),(NETWORK, UDP)),REJECT", RuleAction::AND, "((DOMAIN,a),(NETWORK,UDP))", "REJECT", none,
       none, false, false, "AND,((DOMAIN,a),(NETWORK,UDP)),REJECT"},
      {"DOMAIN-REGEX,^a{1,3}$,DIRECT", RuleAction::DOMAIN_REGEX, "^a{1,3}$", "DIRECT", none, none, false, false,
       "DOMAIN-REGEX,^a{1,3}$,DIRECT"},
      {"SUB-RULE,(NETWORK,tcp),web", RuleAction::SUB_RULE, "(NETWORK,tcp)", none, none, "web", false, false,
       "SUB-RULE,(NETWORK,tcp),web"},
      {"RULE-SET,ads,REJECT,no-resolve", RuleAction::RULE_SET, none, "REJECT", "ads", none, true, false,
       "RULE-SET,ads,REJECT,no-resolve"},
      {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve,src", RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT", none, none, true,
       true, "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve"},
      // Options are read and written for every plain type; only the exact words count.
      {"DOMAIN-SUFFIX,google.com,Proxy,no-resolve", RuleAction::DOMAIN_SUFFIX, "google.com", "Proxy", none, none,
       true, false, "DOMAIN-SUFFIX,google.com,Proxy,no-resolve"},
      {"IP-CIDR,1.0.0.0/8,DIRECT,NO-RESOLVE", RuleAction::IP_CIDR, "1.0.0.0/8", "DIRECT", none, none, false, false,
       "IP-CIDR,1.0.0.0/8,DIRECT"},
      {" domain-suffix , a.com ,  , x", RuleAction::DOMAIN_SUFFIX, "a.com", none, none, none, false, false,
       "DOMAIN-SUFFIX,a.com"},
      {"OR,x", RuleAction::OR, none, "x", none, none, false, false, "OR,x"},
      {"RULE-SET", RuleAction::RULE_SET, none, none, none, none, false, false, "RULE-SET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Rule r = Rule::parse(QString::fromUtf8(c.line), 7);
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(r.ruleAction, c.action);
    EXPECT_EQ(r.content, c.content);
    EXPECT_EQ(r.ruleTarget, c.target);
    EXPECT_EQ(r.ruleProvider, c.provider);
    EXPECT_EQ(r.subRule, c.subRule);
    EXPECT_EQ(r.noResolve, c.noResolve);
    EXPECT_EQ(r.src, c.src);
    EXPECT_FALSE(r.customExit);
    EXPECT_FALSE(r.order);
    EXPECT_EQ(r.rawValue(), QString::fromUtf8(c.rawValue));
    // A list's search text: the search fields joined by a line feed, after what the buffer held.
    QString text = QStringLiteral("kept\n");
    appendRuleSearchText(text, r);
    EXPECT_EQ(text, QStringLiteral("kept\n") + QStringList(r.searchFields()).join(u'\n'));
  }
}

TEST(RuleParse, NewIdsAndInit) {
  const Rule a = Rule::parse(u"DOMAIN,a,DIRECT");
  const Rule b = Rule::parse(u"DOMAIN,a,DIRECT");
  EXPECT_GT(a.id, 0);
  EXPECT_NE(a.id, b.id);
  // Equality includes the id, so two reads of one line are equal only once their ids are made the
  // same.
  EXPECT_EQ(with(a, &Rule::id, b.id), b);
  const Rule blank = Rule::init();
  EXPECT_EQ(blank.id, -1);
  EXPECT_EQ(blank.ruleAction, RuleAction::DOMAIN);
  EXPECT_EQ(blank.ruleTarget, QString("DIRECT"));
  EXPECT_EQ(blank.searchFields(), (QList<QString>{"DOMAIN", "DOMAIN,,DIRECT"}));
}

TEST(RuleParse, NeverFailsOnOddOrHugeText) {
  const QString huge = QString(200000, u',') + QStringLiteral("x");
  const QString lines[] = {QStringLiteral(",,,,"), QString(QChar(0xD800)), QStringLiteral("AND"),
                           QStringLiteral("SUB-RULE,"), huge, QString(100000, u'a')};
  for (const QString& l : lines) {
    // Nothing is compared here: the test passes if the calls return. The lone surrogate is a
    // QString that is not valid Unicode.
    const Rule r = Rule::parse(l, 1);
    (void)r.rawValue();
    (void)r.payloadError();
  }
}

TEST(RuleJson, WritesEnumeratorNameAndNoProfile) {
  Rule r = Rule::parse(u"DOMAIN-SUFFIX,a.com,Proxy", 5);
  r.profileId = 9;
  const Json j = toJson(r);
  // The type is stored by its enumerator, DOMAIN_SUFFIX with an underscore, not as the line spells
  // it. profileId was set to 9 but has no key, so a reader of this JSON must get it from
  // elsewhere.
  EXPECT_EQ(j.dump(),
            R"({"id":5,"ruleAction":"DOMAIN_SUFFIX","content":"a.com","ruleTarget":"Proxy","ruleProvider":null,)"
            R"("subRule":null,"noResolve":false,"src":false,"order":null,"customExit":false})");
}

TEST(RulePayload, Errors) {
  struct Case {
    const char* line;
    std::optional<RulePayloadError> error;
  };
  const auto range = RulePayloadError::numberRange;
  // A number payload takes up to 28 parts split by slashes: 28 pass and 29 fail. A reversed range
  // is accepted, and so is an absent payload, but slashes with nothing between them are not. DSCP
  // checks the number syntax first, so x gives numberRange, and then the limit of 63, which 0-70
  // breaks at its upper end.
  const Case cases[] = {
      {"DST-PORT,80/443,8000-9000,DIRECT", std::nullopt},
      {"DST-PORT,[1000-2000],DIRECT", std::nullopt},
      {"SRC-PORT,9000-8000,DIRECT", std::nullopt},
      {"IN-PORT,*,DIRECT", range},
      {"UID,1-2-3,DIRECT", range},
      {"DST-PORT,80-,DIRECT", range},
      {"DST-PORT,-5,DIRECT", range},
      {"DST-PORT,99999999999999999999999,DIRECT", range},
      {"DST-PORT,1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/21/22/23/24/25/26/27/28/29,DIRECT", range},
      {"DST-PORT,1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/21/22/23/24/25/26/27/28,DIRECT", std::nullopt},
      {"DST-PORT,/ /,DIRECT", range},
      {"DST-PORT,,DIRECT", std::nullopt},
      {"DSCP,63,DIRECT", std::nullopt},
      {"DSCP,64,DIRECT", RulePayloadError::dscpRange},
      {"DSCP,0-70,DIRECT", RulePayloadError::dscpRange},
      {"DSCP,x,DIRECT", range},
      {"NETWORK,TCP,DIRECT", std::nullopt},
      {"NETWORK,icmp,DIRECT", RulePayloadError::network},
      {"DOMAIN,*,DIRECT", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Rule::parse(QString::fromUtf8(c.line), 1).payloadError(), c.error) << c.line;
}

TEST(RuleOrder, AutoOrderGoesBeforeTheFirstRule) {
  const Rule r = Rule::parse(u"MATCH,DIRECT", 1);
  EXPECT_EQ(r.autoOrder(std::nullopt).order, QString("a0"));
  const QString before = *r.autoOrder(QString("a0")).order;
  // Order keys compare as text, so a rule goes first by taking a key that sorts before the current
  // first one.
  EXPECT_LT(before, QString("a0"));
  const Rule ordered = with(r, &Rule::order, QString("b5"));
  // A rule that already has an order comes back unchanged, so b5 stays.
  EXPECT_EQ(ordered.autoOrder(QString("a0")), ordered);
}

TEST(RuleList, EncodeQuotesWhatYamlWouldMisread) {
  const QList<Rule> rules{Rule::parse(u"DOMAIN,a,DIRECT", 1), Rule::parse(u"DOMAIN-KEYWORD,it's: x,DIRECT", 2),
                          Rule::parse(u"PROCESS-NAME,a #b,DIRECT", 3), Rule::parse(u"MATCH,x:", 4)};
  const QString text = encodeRuleList(rules);
  // Colon with space, space with hash, and a colon at the end are YAML syntax, so those lines get
  // single quotes, and a quote inside is doubled.
  EXPECT_EQ(text, QStringLiteral("- DOMAIN,a,DIRECT\n- 'DOMAIN-KEYWORD,it''s: x,DIRECT'\n"
                                 "- 'PROCESS-NAME,a #b,DIRECT'\n- 'MATCH,x:'\n"));
  const auto decoded = decodeRuleList(text, rules);
  ASSERT_EQ(decoded.size(), 4);
  for (qsizetype i = 0; i < 4; ++i) {
    EXPECT_EQ(decoded[i].line, i + 1);
    EXPECT_EQ(decoded[i].rule, rules[i]);  // same lines, so the same ids
  }
  EXPECT_EQ(encodeRuleList({}), QString());
}

TEST(RuleList, DecodeSkipsHeadersCommentsAndBlanks) {
  // A header is skipped wherever it stands, in any letter case, with a space or tab before its
  // colon, or with a full-width colon. The dash is optional.
  const QString text = QStringLiteral(
      "rules:\n\n# comment\nRULES ：\n  - DOMAIN,a,DIRECT # note\n-   \"DOMAIN,b,\\x41\"\nrules\t:\n"
      "'MATCH,x' # trailing comment\r\n- match , y");
  const auto decoded = decodeRuleList(text, {});
  ASSERT_EQ(decoded.size(), 4);
  EXPECT_EQ(decoded[0].line, 5);
  EXPECT_EQ(decoded[0].rule.rawValue(), "DOMAIN,a,DIRECT");
  EXPECT_EQ(decoded[1].line, 6);
  EXPECT_EQ(decoded[1].rule.rawValue(), "DOMAIN,b,A");  // a double-quoted YAML scalar
  EXPECT_EQ(decoded[2].line, 8);
  EXPECT_EQ(decoded[2].rule.rawValue(), "MATCH,x");
  EXPECT_EQ(decoded[3].line, 9);
  EXPECT_EQ(decoded[3].rule.rawValue(), "MATCH,y");
  for (const auto& d : decoded) {
    EXPECT_FALSE(d.rule.profileId);
    EXPECT_FALSE(d.rule.order);
  }
}

TEST(RuleList, UnknownTypeFailsWithItsLineNumber) {
  // Rule::parse would read FOO as DOMAIN, but a list refuses it. A lone dash is an item with an
  // empty type and fails, unlike a blank line, which is skipped.
  const struct {
    const char* text;
    qint64 line;
  } cases[] = {
      {"- DOMAIN,a,DIRECT\n\nFOO,a", 3},
      {"rules:\n-\n", 2},
      {"'MATCH: x'", 1},  // a YAML text, but its type is "MATCH: X"
      {"- \"a\":\n", 1},
      // A quoted item the YAML reader refuses keeps its quote, so its type is unknown.
      {"- DOMAIN,a,DIRECT\n- 'not closed", 2},
  };
  for (const auto& c : cases) {
    try {
      decodeRuleList(QString::fromUtf8(c.text), {});
      ADD_FAILURE() << c.text;
    } catch (const RuleLineException& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
    }
  }
}

TEST(RuleList, ReusesIdsInListOrder) {
  const Rule first = Rule::parse(u"DOMAIN,a,DIRECT", 11);
  const Rule other = Rule::parse(u"DOMAIN,b,DIRECT", 12);
  const Rule second = Rule::parse(u"DOMAIN , a , DIRECT", 13);  // the same line once parsed
  const auto decoded = decodeRuleList(QStringLiteral("DOMAIN,a,DIRECT\nDOMAIN,a,DIRECT\nDOMAIN,a,DIRECT\n"),
                                      {first, other, second});
  ASSERT_EQ(decoded.size(), 3);
  // Each old id is given out once, in list order: the first two lines take 11 and 13, passing over
  // 12, whose line differs. None is left for the third, which gets a new id.
  EXPECT_EQ(decoded[0].rule.id, 11);
  EXPECT_EQ(decoded[1].rule.id, 13);
  EXPECT_NE(decoded[2].rule.id, 11);
  EXPECT_NE(decoded[2].rule.id, 13);
  EXPECT_GT(decoded[2].rule.id, 0);
}

TEST(RuleList, HugeTextDecodes) {
  QString text;
  for (int i = 0; i < 20000; ++i) text += QStringLiteral("- DOMAIN,host%1.example,DIRECT\n").arg(i);
  text += QString(300000, u'x');  // one very long line with an unknown type
  try {
    decodeRuleList(text, {});
    ADD_FAILURE();
  } catch (const RuleLineException& e) {
    // The long line has no comma, so all 300000 characters are its type, and the error must name
    // the line after the 20000 valid ones.
    EXPECT_EQ(e.line(), 20001);
  }
}

}  // namespace
}  // namespace ov

/*
 * Checks the sentences that describe problems in a custom configuration. customIssueMessage turns
 * one issue into a sentence from the localization table it is given, and customIssuesMessage
 * combines a list of them. The English sentences are written out in full, so rewording the table
 * means changing them here as well.
 */
#include "app/common/form/custom_issue_text.h"

#include <gtest/gtest.h>

#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// The language comes in through this argument and not from a global locale, so the tests can share
// one constant table.
const AppLocalizationsEn en;

TEST(CustomIssueMessage, EveryKindReadsItsSentence) {
  // InvalidPayloadIssue has several rows because its sentence depends on the RulePayloadError it
  // carries. A loop is given with its first name repeated at the end, and the text prints the
  // names as they come: A, B, A. Lists of missing names are joined with a comma and a space.
  const struct {
    CustomIssue issue;
    QString text;
  } cases[] = {
      {DialerLoopIssue{u"A"_s, u"B"_s}, u"A dials through B, which leads back to A, so the dial loops"_s},
      {MissingDialerIssue{u"D"_s}, u"The dialer proxy D does not exist"_s},
      {MissingTargetIssue{u"X"_s}, u"X is an invalid policy"_s},
      {MissingSubRuleIssue{u"S"_s}, u"S is an invalid SUB_RULE"_s},
      {MissingRuleSetIssue{u"R"_s}, u"R is an invalid rule set"_s},
      {InvalidPayloadIssue{RulePayloadError::network}, u"Only tcp or udp is supported"_s},
      {InvalidPayloadIssue{RulePayloadError::numberRange},
       u"Enter numbers or ranges such as 80 or 8000-9000, separated by /"_s},
      {InvalidPayloadIssue{RulePayloadError::dscpRange}, u"A DSCP mark cannot exceed 63"_s},
      {InvalidFilterIssue{u"Filter"_s, u"missing )"_s}, u"Filter is not a valid regex: missing )"_s},
      {InvalidEmptyFallbackIssue{u"G"_s},
       u"The empty fallback must be a proxy, but G does not exist or is a proxy group"_s},
      {GroupLoopIssue{{u"A"_s, u"B"_s, u"A"_s}}, u"Proxy groups reference each other in a loop: A \u203A B \u203A A"_s},
      {NoProxySourceIssue{}, u"No proxies or proxy providers are selected, so the core rejects this group"_s},
      {MissingProvidersIssue{{u"p1"_s, u"p2"_s}}, u"These proxy providers do not exist: p1, p2"_s},
      {MissingProxiesIssue{{u"a"_s, u"b"_s}}, u"These proxies or policies do not exist: a, b"_s},
      {CoreRejectedIssue{u"bad port"_s}, u"The core cannot parse this proxy: bad port"_s},
      {DuplicateNameIssue{u"N"_s}, u"The name N is already used by another proxy or proxy group"_s},
      {ReservedNameIssue{u"REJECT"_s}, u"REJECT is a built-in policy name and cannot be used here"_s},
      {EmptyNameIssue{}, u"The name is empty"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(customIssueMessage(c.issue, en), c.text) << c.issue.toText().toStdString();
}

TEST(CustomIssuesMessage, SeveralIssuesReadAsBulletsAndOneAlone) {
  EXPECT_EQ(customIssuesMessage({GroupLoopIssue{{u"A"_s, u"B"_s, u"A"_s}}}, en),
            u"Proxy groups reference each other in a loop: A \u203A B \u203A A"_s);
  // From two issues on, each gets a bulleted line in the order given, with no line break after the
  // last. A single issue has no bullet, and an empty list gives an empty text.
  EXPECT_EQ(customIssuesMessage({ReservedNameIssue{u"REJECT"_s}, MissingProxiesIssue{{u"x"_s}}, EmptyNameIssue{}}, en),
            u"\u2022 REJECT is a built-in policy name and cannot be used here\n"
            u"\u2022 These proxies or policies do not exist: x\n"
            u"\u2022 The name is empty"_s);
  EXPECT_EQ(customIssuesMessage({}, en), QString());
}

// Compares the two tables instead of spelling out the Japanese. Policy names are data and have to
// survive translation unchanged.
TEST(CustomIssuesMessage, FollowsTheTablesLanguage) {
  const AppLocalizationsJa ja;
  EXPECT_NE(customIssueMessage(EmptyNameIssue{}, ja), customIssueMessage(EmptyNameIssue{}, en));
  EXPECT_TRUE(customIssueMessage(ReservedNameIssue{u"REJECT"_s}, ja).contains(u"REJECT"_s));
}

}  // namespace
}  // namespace ov

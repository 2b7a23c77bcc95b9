/*
 * Words profile issues in the language of the table passed in. customIssuesMessage calls
 * customIssueMessage for each issue, which picks the text by the alternative the issue holds.
 * Payload issues go on to rulePayloadErrorMessage. No state is kept.
 */
#include "app/common/form/custom_issue_text.h"

#include <QStringList>

namespace ov {

using namespace Qt::StringLiterals;

namespace {

// Merges several lambdas into one callable for std::visit. The using line brings the operator() of
// each base into one overload set; without it the call would be ambiguous.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduces the bases from the lambdas in the braces, whose types have no names to write out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

QString rulePayloadErrorMessage(RulePayloadError error, const AppLocalizations& t) {
  switch (error) {
    case RulePayloadError::network: return t.invalidNetworkContent();
    case RulePayloadError::numberRange: return t.invalidRangeContent();
    case RulePayloadError::dscpRange: return t.invalidDscpContent();
  }
  // Reached by a value that is none of the enumerators; it gets the network text.
  return t.invalidNetworkContent();
}

QString customIssueMessage(const CustomIssue& issue, const AppLocalizations& t) {
  // std::visit needs a handler for each alternative, all with the same return type, so a new kind
  // of issue needs its lambda here to compile. In a group loop the names a, b and c read "a › b ›
  // c".
  return std::visit(
      Overloaded{
          [&](const DialerLoopIssue& i) { return t.customIssueDialerLoop(i.proxy, i.target); },
          [&](const MissingDialerIssue& i) { return t.customIssueMissingDialer(i.name); },
          [&](const MissingTargetIssue& i) { return t.invalidPolicy(i.name); },
          [&](const MissingSubRuleIssue& i) { return t.invalidSubRule(i.name); },
          [&](const MissingRuleSetIssue& i) { return t.invalidRuleSet(i.name); },
          [&](const InvalidPayloadIssue& i) { return rulePayloadErrorMessage(i.error, t); },
          [&](const InvalidFilterIssue& i) { return t.customIssueInvalidFilter(i.name, i.message); },
          [&](const InvalidEmptyFallbackIssue& i) { return t.customIssueInvalidEmptyFallback(i.name); },
          // U+203A between the groups, in the order the loop is walked.
          [&](const GroupLoopIssue& i) { return t.customIssueGroupLoop(QStringList(i.names).join(u" \u203A "_s)); },
          [&](const NoProxySourceIssue&) { return t.customIssueNoProxySource(); },
          [&](const MissingProvidersIssue& i) { return t.customIssueMissingProviders(QStringList(i.names).join(u", "_s)); },
          [&](const MissingProxiesIssue& i) { return t.customIssueMissingProxies(QStringList(i.names).join(u", "_s)); },
          [&](const CoreRejectedIssue& i) { return t.customIssueCoreRejected(i.message); },
          [&](const DuplicateNameIssue& i) { return t.customIssueDuplicateName(i.name); },
          [&](const ReservedNameIssue& i) { return t.customIssueReservedName(i.name); },
          [&](const EmptyNameIssue&) { return t.customIssueEmptyName(); },
      },
      issue.value());
}

QString customIssuesMessage(const QList<CustomIssue>& issues, const AppLocalizations& t) {
  if (issues.size() == 1) return customIssueMessage(issues.front(), t);
  QStringList lines;
  for (const CustomIssue& issue : issues) lines.append(u"\u2022 "_s + customIssueMessage(issue, t));
  return lines.join(u'\n');
}

}  // namespace ov

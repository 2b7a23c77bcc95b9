#pragma once

// The rules by which the lists of a field-by-field profile are checked against its snapshot
// (CustomProfileData): which issues a custom proxy, a group, a rule and a dialer get, and their
// collection for a whole profile. Pure functions; a caller may run collectIssues in a background
// worker on copied inputs.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/models/custom_issue.h"
#include "app/models/custom_profile_data.h"
#include "app/models/custom_proxy.h"
#include "app/models/proxy_dialer.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"

namespace ov {

// Above this much work (groups plus their members, plus rules for a whole profile) callers move
// the checks off the UI thread.
inline constexpr qint64 kInlineIssueWork = 2000;

// "DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE" and "GLOBAL"; groups may
// not take the first six, proxies none of them.
bool isReservedProxyName(const QString& name);
bool isReservedGroupName(const QString& name);

// A name issue (empty, reserved, or used by a group or another proxy by id), then the core's
// refusal when there is one.
QList<CustomIssue> customProxyIssues(const CustomProxy& proxy, const QSet<QString>& groupNames,
                                     const QList<CustomProxy>& proxies,
                                     const std::optional<QString>& coreError = std::nullopt);
// The issues of every stored proxy, by id; names are compared within the list; `coreErrors`
// holds the core's message by proxy id.
OrderedMap<qint64, QList<CustomIssue>> customProxyListIssues(const QList<CustomProxy>& proxies,
                                                             const QSet<QString>& groupNames,
                                                             const OrderedMap<qint64, QString>& coreErrors);

// The issues of one group, stored in `data` or being edited (a record not in `data`), in the
// order: name, no source, missing members, missing providers, group loop, dialer loops, empty
// fallback.
QList<CustomIssue> proxyGroupIssues(const ProxyGroup& group, const CustomProfileData& data);
// The loop through `group` among `groups` (the group standing in for its stored version) as a
// path that starts and ends with its name; none when it lies on no loop.
std::optional<QList<QString>> proxyGroupLoop(const ProxyGroup& group, const QList<ProxyGroup>& groups);

// True when the target is a rule target of the profile and holds no comma.
bool isRuleLineTarget(const std::optional<QString>& target, const CustomProfileData& data);
// At most one issue: a bad payload, else a missing rule set, else the missing sub-rule of a
// SUB-RULE rule, else a target the profile does not have.
QList<CustomIssue> customRuleIssues(const Rule& rule, const CustomProfileData& data);
// The rule-provider names a rule refers to: a RULE-SET rule's provider, or the RULE-SET
// conditions nested in a logic rule's payload.
QList<QString> ruleSetsOf(const Rule& rule);

// At most one issue for a proxy dialing through `target` (none for no target): a target the
// profile does not have, or a dial loop.
QList<CustomIssue> proxyDialerIssues(const CustomProxy& proxy, const std::optional<QString>& target,
                                     const CustomProfileData& data);

// Groups plus their members; computed once per snapshot.
qint64 groupWorkOf(const CustomProfileData& data);
// The dialer analysis of a snapshot's groups and dialers; computed once per snapshot.
const DialLoops& dialLoopsIn(const CustomProfileData& data);

struct IssueCheckInput {
  CustomProfileData data;
  QList<CustomProxy> dialed;         // custom proxies with a dialer that some group lists
  QList<QString> dnsProxies;         // proxies the DNS override refers to, when it is enabled
  std::optional<QString> ntpProxy;   // the NTP override's proxy, when it is enabled
  QList<Rule> rules;
};

// The custom proxies, in order, whose name has a dialer in `data` and is a named proxy.
QList<CustomProxy> dialedProxies(const QList<CustomProxy>& customProxies, const CustomProfileData& data);
// groupWorkOf plus the number of rules.
qint64 issueWorkOf(const IssueCheckInput& input);
CustomProfileIssues collectIssues(const IssueCheckInput& input);

}  // namespace ov

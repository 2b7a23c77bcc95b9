#pragma once

// The life of one connection as a rail of events: the DNS queries that resolved its host, the
// rule that matched, the proxy node, the connection to the target and its status, with the
// time label of each row. Plain functions of their inputs; the view rebuilds them when the
// connection, its queries, the groups, the node's delay or the rule table change.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/datetime.h"
#include "app/enum/core_config.h"
#include "app/features/connection/toned_text.h"
#include "app/l10n/l10n.h"
#include "app/models/common/dns_query.h"
#include "app/models/common/group.h"
#include "app/models/common/tracker_info.h"
#include "app/models/rule_table.h"

namespace ov {

// How a rail row's dot is drawn: a ring, the end disc, or an error disc.
enum class RailMark { step, end, error };

struct TimelineEvent {
  QString title;
  QString value;
  QList<TonedText> notes{};  // the chips after the value
  std::optional<DateTime> time{};
  RailMark mark = RailMark::step;
  bool live = false;  // still going on: the open connection's status
  // When set, the value is this function of the connection's ticking lifetime text.
  std::function<QString(const QString& lifetime)> valueOf{};
};

// The events in rail order. `delay`: the node's delay in milliseconds; `linkedQueries`: the
// connection's DNS queries, newest first; `group`: the group that chose the node; `ruleIndex`:
// the standing rule index (standingRuleIndex).
QList<TimelineEvent> trackerTimelineEvents(const AppLocalizations& l10n, const TrackerInfo& info,
                                           std::optional<qint64> delay, const QList<DnsQuery>& linkedQueries,
                                           const std::optional<Group>& group, std::optional<qint64> ruleIndex);

// The queries whose ids the connection names, newest first: the list (newest last) is walked
// from its end and the walk stops once as many queries were taken as there are ids.
QList<DnsQuery> linkedDnsQueries(const QList<DnsQuery>& queries, const QList<qint64>& ids);

// The connection's rule index while the table still holds, at that index, a rule of the same
// type and payload; none otherwise.
std::optional<qint64> standingRuleIndex(const TrackerInfo& info, const std::optional<RuleTable>& table);

// One label per event, none at all for a connection without timing: an event without time reads
// "Now" when live, else nothing; one in the same whole second as the previous timed event reads
// "." and its milliseconds, any other its local time "HH:MM:SS".
std::optional<QList<QString>> timelineTimeLabels(const AppLocalizations& l10n, const TrackerInfo& info,
                                                 const QList<TimelineEvent>& events);

// The difference of two microsecond offsets in milliseconds, halves away from zero: "12 ms".
QString timelineMilliseconds(qint64 fromMicros, qint64 toMicros);

// "fake-ip mapping", "redir-host" or "From hosts"; none for the other modes.
std::optional<QString> dnsModeLabel(const AppLocalizations& l10n, std::optional<DnsMode> mode);

// The rule and, after ",", its payload; "Global mode" or "No rule" when there is no rule.
QString trackerRuleLine(const AppLocalizations& l10n, const TrackerInfo& info);

}  // namespace ov

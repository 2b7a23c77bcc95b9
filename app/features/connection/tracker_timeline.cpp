/*
 * Turns one connection's record into timeline rows, and those rows into the time text beside them.
 * linkedDnsQueries and standingRuleIndex narrow the query list and the rule index to what belongs
 * to the connection; trackerTimelineEvents takes such results and lays out DNS, rule, node,
 * connection and status in that fixed order, without sorting by time. timelineTimeLabels then
 * reads the finished list in the order shown, since a label can depend on the row before it.
 * Missing data travels as an empty optional and ends as a dropped chip, row or time.
 */
#include "app/features/connection/tracker_timeline.h"

#include <QSet>

#include <chrono>
#include <cmath>
#include <initializer_list>

#include "app/common/l10n_labels.h"
#include "app/common/num.h"
#include "app/common/record.h"
#include "app/features/connection/connection_texts.h"
#include "app/models/common/traffic.h"

namespace ov {
namespace {

using Offset = std::optional<qint64> ConnectionTiming::*;

// The instant of a timing offset; none without timing or without that offset.
std::optional<DateTime> instantOf(const TrackerInfo& info, Offset offset) {
  // Timing is tested first because the second test dereferences it.
  if (!info.timing || !((*info.timing).*offset)) return std::nullopt;
  // Offsets count microseconds from acceptance: 2500 gives accepted plus 2.5 ms.
  return info.timing->accepted + std::chrono::microseconds(*((*info.timing).*offset));
}

std::optional<QString> millisecondsBetween(const TrackerInfo& info, Offset from, Offset to) {
  // A phase with a start but no recorded end has no duration, so its chip drops out in notesOf.
  if (!info.timing || !((*info.timing).*from) || !((*info.timing).*to)) return std::nullopt;
  return timelineMilliseconds(*((*info.timing).*from), *((*info.timing).*to));
}

// Neutral chips of the texts that are present and not empty, in order.
QList<TonedText> notesOf(std::initializer_list<std::optional<QString>> texts) {
  QList<TonedText> notes;
  // An empty text is dropped like a missing one: none, "" and "12 ms" give a single chip.
  for (const auto& text : texts)
    if (text && !text->isEmpty()) notes.append(TonedText{*text});
  return notes;
}

QString trafficText(qint64 bytes) { return show(traffic(double(bytes))); }

}  // namespace

QString timelineMilliseconds(qint64 fromMicros, qint64 toMicros) {
  // The division is done in double so that the fraction survives to the rounding: 1000 to 13500 is
  // 12.5 ms and reads "13 ms", where integer division would give 12.
  return QString::number(std::llround(double(toMicros - fromMicros) / 1000.0)) + QStringLiteral(" ms");
}

std::optional<QString> dnsModeLabel(const AppLocalizations& l10n, std::optional<DnsMode> mode) {
  if (!mode) return std::nullopt;
  switch (*mode) {
    case DnsMode::fakeIp: return l10n.fakeIpMapping();
    case DnsMode::redirHost: return QStringLiteral("redir-host");
    case DnsMode::hosts: return l10n.dnsFromHosts();
    // Without a label this mode adds no chip, and it does not open a DNS row by itself in
    // trackerTimelineEvents.
    case DnsMode::normal: break;
  }
  return std::nullopt;
}

QString trackerRuleLine(const AppLocalizations& l10n, const TrackerInfo& info) {
  if (info.rule.isEmpty()) return info.isGlobalRouted() ? l10n.connectionRuleGlobal() : l10n.connectionRuleNone();
  return info.rulePayload.isEmpty() ? info.rule : info.rule + u',' + info.rulePayload;
}

QList<DnsQuery> linkedDnsQueries(const QList<DnsQuery>& queries, const QList<qint64>& ids) {
  QList<DnsQuery> linked;
  if (ids.isEmpty()) return linked;
  const QSet<qint64> wanted(ids.cbegin(), ids.cend());
  // Queries without an id are passed over. The bound counts the ids as given, so an id that is no
  // longer in the list lets the walk run on to the oldest query.
  for (auto it = queries.crbegin(); it != queries.crend() && linked.size() < ids.size(); ++it)
    if (it->id && wanted.contains(*it->id)) linked.append(*it);
  return linked;
}

std::optional<qint64> standingRuleIndex(const TrackerInfo& info, const std::optional<RuleTable>& table) {
  if (!info.ruleIndex || !table) return std::nullopt;
  if (!table->holds(*info.ruleIndex, info.rulePayload, info.rule)) return std::nullopt;
  return info.ruleIndex;
}

QList<TimelineEvent> trackerTimelineEvents(const AppLocalizations& l10n, const TrackerInfo& info,
                                           std::optional<qint64> delay, const QList<DnsQuery>& linkedQueries,
                                           const std::optional<Group>& group, std::optional<qint64> ruleIndex) {
  const Metadata& meta = info.metadata;
  const std::optional<QString> mode = dnsModeLabel(l10n, meta.dnsMode);
  const std::optional<QString> dnsTime = millisecondsBetween(info, &ConnectionTiming::dnsStart, &ConnectionTiming::dnsEnd);
  const std::optional<QString> dial = millisecondsBetween(info, &ConnectionTiming::dialStart, &ConnectionTiming::dialEnd);
  const std::optional<QString> handshake = dial ? std::optional(l10n.handshake() + u' ' + *dial) : std::nullopt;
  const QString target =
      trackerEndpointText(meta.destinationIP.isEmpty() ? meta.host : meta.destinationIP, meta.destinationPort);
  const QList<TonedText> traffic = notesOf({l10n.trafficDownload() + u' ' + trafficText(info.download),
                                               l10n.trafficUpload() + u' ' + trafficText(info.upload)});
  // Colours the status row of a closed connection only; the connection row looks at the failure
  // alone.
  const bool failed = info.failure || (info.end && (info.end->reason == ConnectionEndReason::error ||
                                                    info.end->reason == ConnectionEndReason::failed));
  const std::optional<DateTime> dnsStart = instantOf(info, &ConnectionTiming::dnsStart);

  QList<TimelineEvent> events;
  // The linked queries share one start instant, as the timing holds a single DNS phase; their own
  // delays tell them apart.
  for (const DnsQuery& query : linkedQueries) {
    TimelineEvent event{QStringLiteral("DNS"), query.type + QStringLiteral(" → ") + query.summary()};
    event.notes = notesOf({mode, query.cached ? std::optional(l10n.cache()) : std::nullopt,
                           QString::number(query.delay) + QStringLiteral(" ms")});
    event.time = dnsStart;
    event.mark = query.isFailed() ? RailMark::error : RailMark::step;
    events.append(std::move(event));
  }
  // Stands in when no query could be linked: the host is still shown if the mode or the duration
  // is known. A connection made to a bare address has no host and gets no DNS row.
  if (linkedQueries.isEmpty() && !meta.host.isEmpty() && (mode || dnsTime)) {
    TimelineEvent event{QStringLiteral("DNS"), meta.host, notesOf({mode, dnsTime}), dnsStart};
    events.append(std::move(event));
  }

  // This row is present for every connection. The index is zero-based and shown from one, so 0 is
  // passed to the label as 1.
  events.append(TimelineEvent{
      l10n.rule(), trackerRuleLine(l10n, info),
      notesOf({ruleIndex ? std::optional(l10n.connectionRuleIndex(*ruleIndex + 1)) : std::nullopt,
               info.chains.isEmpty() ? std::nullopt : std::optional(QStringLiteral("→ ") + info.chains.last())}),
      instantOf(info, &ConnectionTiming::routed)});

  // With chains {A, B} the rule row points to B and this row names A. A single entry is already
  // named by the rule row, so it gets no row of its own.
  if (info.chains.size() >= 2) {
    events.append(TimelineEvent{
        l10n.proxyNode(), info.chains.first(),
        notesOf({group ? std::optional(enumName(group->type)) : std::nullopt,
                 delay ? std::optional(l10n.delay() + u' ' + QString::number(*delay) + QStringLiteral(" ms"))
                       : std::nullopt}),
        instantOf(info, &ConnectionTiming::dialStart)});
  }

  TimelineEvent connection{l10n.connection(), meta.network.toUpper() + u' ' + target};
  // The failure kind comes first in the error tone and its message follows as a neutral chip, if
  // not empty. The handshake time shows only without a failure.
  if (info.failure) {
    connection.notes.append(TonedText{label(info.failure->kind), RecordTone::error});
    connection.notes.append(notesOf({info.failure->message}));
    connection.mark = RailMark::error;
  } else {
    connection.notes = notesOf({handshake});
  }
  connection.time = instantOf(info, &ConnectionTiming::dialEnd);
  // The end of the dial is preferred; the connected instant fills in when no dial end was
  // recorded.
  if (!connection.time) connection.time = instantOf(info, &ConnectionTiming::connected);
  events.append(std::move(connection));

  TimelineEvent status{l10n.status(), QString()};
  if (info.isOpen()) {
    // The word is copied into the function, so it can run at each tick without holding on to l10n.
    status.valueOf = [active = l10n.connectionsActive()](const QString& lifetime) { return active + u' ' + lifetime; };
    status.notes = traffic;
    status.mark = RailMark::end;
    status.live = true;
  } else {
    status.valueOf = [closed = l10n.connectionClosed()](const QString& lifetime) { return closed + u' ' + lifetime; };
    status.notes = notesOf({info.end ? label(info.end->reason) : std::nullopt});
    status.notes.append(traffic);
    // The other rows take their times from the timing, so without it this one stays empty too.
    if (info.timing) status.time = info.end ? info.end->endedAt : *info.closedAt;
    status.mark = failed ? RailMark::error : RailMark::end;
  }
  events.append(std::move(status));
  return events;
}

std::optional<QList<QString>> timelineTimeLabels(const AppLocalizations& l10n, const TrackerInfo& info,
                                                 const QList<TimelineEvent>& events) {
  if (!info.timing) return std::nullopt;
  QList<QString> labels;
  std::optional<qint64> previousSecond;
  for (const TimelineEvent& event : events) {
    // A row without time leaves previousSecond alone, so the next timed row is compared with the
    // last timed one.
    if (!event.time) {
      labels.append(event.live ? l10n.now() : QString());
      continue;
    }
    const qint64 micros = event.time->microsecondsSinceEpoch();
    // Rounds down for instants before the epoch too: -1 gives second -1, where plain division
    // would give 0 and merge it with the second after.
    const qint64 second = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
    const DateTime local = event.time->toLocal();
    // An empty previousSecond equals no second, so the first timed row shows its full time.
    // Padding keeps three digits: 7 ms reads ".007".
    if (previousSecond == second)
      labels.append(u'.' + QString::number(local.millisecond()).rightJustified(3, u'0'));
    else
      labels.append(showTime(local));
    previousSecond = second;
  }
  return labels;
}

}  // namespace ov

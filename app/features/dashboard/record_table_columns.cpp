/*
 * Builds the column sets of the dashboard's tables and the keys, texts and row figures that go
 * with them. Each column carries a function that turns one record into its sort key, and the
 * connection and request sets share the same four, so sorting by source, target, rule or exit
 * works alike in both. Nothing is kept between calls: a set chosen by table width has to be asked
 * for again when that width crosses a threshold.
 */
#include "app/features/dashboard/record_table_columns.h"

#include <QTextBoundaryFinder>

#include "app/common/l10n_labels.h"

namespace ov {

namespace {

using ConnCol = DashboardTableColumn<TrackerInfo>;
using DnsCol = DashboardTableColumn<DnsQuery>;

// A fixed column of `width`.
template <class T>
DashboardTableColumn<T> recordTableFixed(QString id, QString label, double width, std::function<RecordSortKey(const T&)> key,
                                         bool descendingFirst = false, bool alignEnd = false) {
  // The braces fill the struct by position, so the order of the fields in DashboardTableColumn
  // matters here. With a width set, the flex of 1 is only a filler.
  return DashboardTableColumn<T>{std::move(id), std::move(label), width, 1, alignEnd, std::move(key), descendingFirst};
}

// A column without a width of its own, which marks it as flexible. It is start-aligned and sorts
// ascending first.
template <class T>
DashboardTableColumn<T> recordTableFlex(QString id, QString label, double flex, std::function<RecordSortKey(const T&)> key) {
  return DashboardTableColumn<T>{std::move(id), std::move(label), std::nullopt, flex, false, std::move(key), false};
}

// Lower case makes "Chrome" and "chrome" equal keys, and DashboardRowCut then leaves such rows in
// their input order.
RecordSortKey recordTableProcessKey(const TrackerInfo& c) { return c.metadata.process.toLower(); }
RecordSortKey recordTableTitleKey(const TrackerInfo& c) { return c.title().toLower(); }
RecordSortKey recordTableRuleKey(const TrackerInfo& c) { return dashboardRuleKey(c); }
RecordSortKey recordTableExitKey(const TrackerInfo& c) { return dashboardExitKey(c); }

}  // namespace

QList<ConnCol> dashboardConnectionColumns(const AppLocalizations& t, double width) {
  // Both bounds are inclusive. A table 600 wide gets five columns, one of 620 adds protocol and
  // duration for seven, and one of 880 adds the rule for eight.
  const bool wide = width >= kDashboardTableWide, wider = width >= kDashboardTableWider;
  QList<ConnCol> columns;
  columns.append(recordTableFixed<TrackerInfo>(QStringLiteral("source"), t.source(), wider ? 160 : 140, recordTableProcessKey));
  columns.append(recordTableFlex<TrackerInfo>(QStringLiteral("target"), t.target(), wider ? 1.3 : 1.0, recordTableTitleKey));
  if (wide)
    columns.append(recordTableFixed<TrackerInfo>(QStringLiteral("protocol"), t.protocol(), wider ? 52 : 46,
                                                 [](const TrackerInfo& c) -> RecordSortKey { return c.metadata.network.toLower(); }));
  // At 880 the fixed columns take 160 + 52 + 120 + 80 + 80 + 72 = 564. The remaining 316, before
  // any padding, is split 1.3 to 1: about 179 for the target and 137 for the rule.
  if (wider) columns.append(recordTableFlex<TrackerInfo>(QStringLiteral("rule"), t.rule(), 1, recordTableRuleKey));
  columns.append(recordTableFixed<TrackerInfo>(QStringLiteral("exit"), t.outboundExit(), wider ? 120 : 100, recordTableExitKey));
  // The two trailing flags are descendingFirst and then alignEnd: the largest figure comes first,
  // and the numbers line up at the end edge.
  columns.append(recordTableFixed<TrackerInfo>(QStringLiteral("download"), t.trafficDownload(), wider ? 80 : 70,
                                               [](const TrackerInfo& c) -> RecordSortKey { return c.download; }, true, true));
  columns.append(recordTableFixed<TrackerInfo>(QStringLiteral("upload"), t.trafficUpload(), wider ? 80 : 70,
                                               [](const TrackerInfo& c) -> RecordSortKey { return c.upload; }, true, true));
  if (wide)
    // Earlier starts sort as larger: descending puts the longest-lived first.
    columns.append(recordTableFixed<TrackerInfo>(QStringLiteral("duration"), t.duration(), wider ? 72 : 64,
                                                 [](const TrackerInfo& c) -> RecordSortKey { return -c.start.microsecondsSinceEpoch(); },
                                                 true, true));
  return columns;
}

// Takes no width: the same six columns stand at every size, 380 of it fixed. Time sorts newest
// first and the traffic key is the sum of both directions.
QList<ConnCol> dashboardRequestColumns(const AppLocalizations& t) {
  return {recordTableFixed<TrackerInfo>(QStringLiteral("time"), t.time(), 76,
                                        [](const TrackerInfo& c) -> RecordSortKey { return c.start.microsecondsSinceEpoch(); }, true),
          recordTableFixed<TrackerInfo>(QStringLiteral("source"), t.source(), 140, recordTableProcessKey),
          recordTableFlex<TrackerInfo>(QStringLiteral("target"), t.target(), 1.2, recordTableTitleKey),
          recordTableFlex<TrackerInfo>(QStringLiteral("rule"), t.rule(), 1, recordTableRuleKey),
          recordTableFixed<TrackerInfo>(QStringLiteral("exit"), t.outboundExit(), 100, recordTableExitKey),
          recordTableFixed<TrackerInfo>(QStringLiteral("traffic"), t.traffic(), 64,
                                        [](const TrackerInfo& c) -> RecordSortKey { return c.upload + c.download; }, true, true)};
}

// The initiator sorts by its label text rather than its enum value, and a query without one gets
// an empty key. The type is compared as it stands, without lower-casing.
QList<DnsCol> dashboardDnsColumns(const AppLocalizations& t) {
  return {recordTableFixed<DnsQuery>(QStringLiteral("time"), t.time(), 76,
                                     [](const DnsQuery& q) -> RecordSortKey { return q.time.microsecondsSinceEpoch(); }, true),
          recordTableFlex<DnsQuery>(QStringLiteral("domain"), t.domain(), 1.3,
                                    [](const DnsQuery& q) -> RecordSortKey { return q.domain.toLower(); }),
          recordTableFixed<DnsQuery>(QStringLiteral("type"), t.queryType(), 60, [](const DnsQuery& q) -> RecordSortKey { return q.type; }),
          recordTableFixed<DnsQuery>(QStringLiteral("initiator"), t.initiatorShort(), 52,
                                     [](const DnsQuery& q) -> RecordSortKey { return q.initiator ? label(*q.initiator) : QString(); }),
          recordTableFlex<DnsQuery>(QStringLiteral("result"), t.result(), 1,
                                    [](const DnsQuery& q) -> RecordSortKey { return q.summary().toLower(); }),
          recordTableFixed<DnsQuery>(QStringLiteral("elapsed"), t.elapsed(), 72, [](const DnsQuery& q) -> RecordSortKey { return q.delay; },
                                     true, true)};
}

// The emptiness test has to come before first(), which must not be called on an empty list.
QString dashboardExitKey(const TrackerInfo& info) { return info.chains.isEmpty() ? QString() : info.chains.first().toLower(); }

// Rules group by their kind first and by payload within it: "Domain" with "Example.com" gives
// "domain example.com". An empty payload leaves the trailing space in the key.
QString dashboardRuleKey(const TrackerInfo& info) { return (info.rule + u' ' + info.rulePayload).toLower(); }

// Unlike the sort key, this keeps the name's case, and it treats an empty first entry like a
// missing chain.
QString dashboardExitText(const TrackerInfo& info) {
  return info.chains.isEmpty() || info.chains.first().isEmpty() ? QStringLiteral("—") : info.chains.first();
}

QString dashboardSourceBadge(const QString& process) {
  if (process.isEmpty()) return QStringLiteral("?");
  // Cutting by grapheme keeps a surrogate pair or a letter with combining marks whole, where
  // left(1) could split it. If no boundary is found the position is not above 0, and the full name
  // is used.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, process);
  const qsizetype end = graphemes.toNextBoundary();
  return process.left(end > 0 ? end : process.size());
}

// With columns source and rule, stored widths of 150 for source, 0 for rule and 90 for an unlisted
// id leave only source at 150. Columns missing from the result have no stored width.
QHash<QString, double> dashboardStoredWidths(const QList<QString>& columnIds, const QHash<QString, double>& stored) {
  QHash<QString, double> kept;
  for (const QString& id : columnIds) {
    const auto it = stored.constFind(id);
    if (it != stored.constEnd() && *it > 0) kept.insert(id, *it);
  }
  return kept;
}

// The result never exceeds `rows`, which DashboardRowCut relies on when it uses it as an offset
// into its order list.
qsizetype dashboardShownRows(qsizetype rows) { return std::min(rows, kDashboardTableMaxRows); }

// Only the header is scaled here. At scale 1 and height 400 there is room for 368: ten rows of 36
// need 362 and do not fade, eleven need 398 and do. An exact fit does not fade.
bool dashboardTableFades(qsizetype rows, double rowHeight, double height, double scale) {
  return double(rows) * rowHeight + 2 > height - kDashboardTableHeaderHeight * scale;
}

}  // namespace ov

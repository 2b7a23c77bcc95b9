#pragma once

// Texts made from a connection and a DNS query: endpoints, lifetimes and durations, the
// headline and the copyable summary, the total speed, what "copy" copies, the items of a
// connection's detail menu, and the short reason of a failed DNS query.

#include <QList>
#include <QString>

#include <chrono>

#include "app/common/datetime.h"
#include "app/l10n/l10n.h"
#include "app/models/common/dns_query.h"
#include "app/models/common/tracker_info.h"

namespace ov {

// "[::1]:443" for an IPv6 address, "host:443", the host alone without a port, "" without a host.
QString trackerEndpointText(const QString& host, const QString& port);
// "59 s", "1.5 min", "10 min", "1.0 h"; a negative duration is "0 s".
QString trackerDurationText(std::chrono::microseconds duration);
// An open connection's running "m:ss" or "h:mm:ss"; a closed one's duration.
QString trackerLifetimeText(const TrackerInfo& info, const DateTime& now);
QString twoDigits(int n);

struct HeadlineLabel {
  QString text;
  bool failed = false;
  friend bool operator==(const HeadlineLabel&, const HeadlineLabel&) = default;
};
QList<HeadlineLabel> trackerHeadlineLabels(const AppLocalizations& l10n, const TrackerInfo& info,
                                           const QString& lifetime);
// The process, then the labels, joined with " · ".
QString trackerHeadline(const AppLocalizations& l10n, const TrackerInfo& info, const QString& lifetime);
// Title, headline, then "label: value" lines; the lifetime as of the app clock's now.
QString trackerSummaryText(const AppLocalizations& l10n, const TrackerInfo& info);

// Download plus upload speed as a traffic amount and "/s": "1.5KB/s", "0B/s".
QString trackerSpeedText(const TrackerInfo& info);
// The host, else the destination endpoint.
QString trackerCopyText(const TrackerInfo& info);

// One copy entry of a connection's detail menu: its label and the text it copies.
struct CopyMenuEntry {
  QString label;
  QString text;
  friend bool operator==(const CopyMenuEntry&, const CopyMenuEntry&) = default;
};
// Copy host (with a host), copy destination (with a destination), copy summary.
QList<CopyMenuEntry> trackerDetailMenuEntries(const AppLocalizations& l10n, const TrackerInfo& info);

// Blocked by a rule, timed out, the response code's reason, else "DNS failed".
QString dnsFailureTitle(const AppLocalizations& l10n, const DnsQuery& query);

}  // namespace ov

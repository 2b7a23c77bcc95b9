#include "app/features/connection/connection_texts.h"

#include <cmath>

#include "app/common/l10n_labels.h"
#include "app/common/num.h"

namespace ov {

QString trackerEndpointText(const QString& host, const QString& port) {
  if (host.isEmpty()) return {};
  if (port.isEmpty()) return host;
  if (host.contains(u':')) return u'[' + host + QStringLiteral("]:") + port;
  return host + u':' + port;
}

QString twoDigits(int n) { return n >= 10 || n < 0 ? QString::number(n) : u'0' + QString::number(n); }

QString trackerDurationText(std::chrono::microseconds duration) {
  const qint64 s = duration.count() / 1'000'000;  // the fraction cut off
  if (s < 60) return QString::number(std::max<qint64>(s, 0)) + QStringLiteral(" s");
  const double m = double(s) / 60.0;
  if (m >= 60) return QString::number(m / 60.0, 'f', 1) + QStringLiteral(" h");
  if (m >= 10) return QString::number(qint64(std::round(m))) + QStringLiteral(" min");
  return QString::number(m, 'f', 1) + QStringLiteral(" min");
}

QString trackerLifetimeText(const TrackerInfo& info, const DateTime& now) {
  if (info.closedAt) {
    const DateTime end = info.end ? info.end->endedAt : *info.closedAt;
    return trackerDurationText(end - info.start);
  }
  const qint64 s = std::max<qint64>((now - info.start).count() / 1'000'000, 0);
  if (s < 3600) return QString::number(s / 60) + u':' + twoDigits(int(s % 60));
  return QString::number(s / 3600) + u':' + twoDigits(int((s / 60) % 60)) + u':' + twoDigits(int(s % 60));
}

QList<HeadlineLabel> trackerHeadlineLabels(const AppLocalizations& l10n, const TrackerInfo& info,
                                           const QString& lifetime) {
  QList<HeadlineLabel> out;
  if (!info.chains.isEmpty() && !info.chains.front().isEmpty()) out.append({info.chains.front(), false});
  if (info.failure) {
    out.append({l10n.connectionsFailed(), true});
    out.append({lifetime, false});
  } else if (!info.closedAt) {
    out.append({l10n.connectionsActive() + u' ' + lifetime, false});
  } else {
    out.append({l10n.connectionClosed(), false});
  }
  return out;
}

QString trackerHeadline(const AppLocalizations& l10n, const TrackerInfo& info, const QString& lifetime) {
  QList<QString> parts;
  const QString process = info.metadata.process.trimmed();
  if (!process.isEmpty()) parts.append(process);
  for (const HeadlineLabel& label : trackerHeadlineLabels(l10n, info, lifetime))
    if (!label.text.isEmpty()) parts.append(label.text);
  return parts.join(QStringLiteral(" · "));
}

QString trackerSummaryText(const AppLocalizations& l10n, const TrackerInfo& info) {
  const Metadata& m = info.metadata;
  QList<QString> lines{info.title(), trackerHeadline(l10n, info, trackerLifetimeText(info, DateTime::now()))};
  QList<QString> reversed(info.chains.rbegin(), info.chains.rend());
  const std::pair<QString, QString> pairs[] = {
      {l10n.source(), trackerEndpointText(m.sourceIP, m.sourcePort)},
      {l10n.destination(), trackerEndpointText(m.destinationIP, m.destinationPort)},
      {l10n.processPath(), m.processPath},
      {l10n.rule(), info.ruleText()},
      {l10n.connectionPath(), reversed.join(QStringLiteral(" → "))},
      {info.failure ? label(info.failure->kind) : QString(), info.failure ? info.failure->message : QString()},
  };
  for (const auto& [name, value] : pairs)
    if (!value.isEmpty()) lines.append(name + QStringLiteral(": ") + value);
  return lines.join(u'\n');
}

QString trackerSpeedText(const TrackerInfo& info) {
  const TrafficShow show = traffic(double(info.downloadSpeed.value_or(0) + info.uploadSpeed.value_or(0)));
  return show.value + show.unit + QStringLiteral("/s");
}

QString trackerCopyText(const TrackerInfo& info) {
  if (!info.metadata.host.isEmpty()) return info.metadata.host;
  return trackerEndpointText(info.metadata.destinationIP, info.metadata.destinationPort);
}

QList<CopyMenuEntry> trackerDetailMenuEntries(const AppLocalizations& l10n, const TrackerInfo& info) {
  QList<CopyMenuEntry> out;
  if (!info.metadata.host.isEmpty()) out.append({l10n.copyHost(), info.metadata.host});
  const QString destination = trackerEndpointText(info.metadata.destinationIP, info.metadata.destinationPort);
  if (!destination.isEmpty()) out.append({l10n.copyDestination(), destination});
  out.append({l10n.copySummary(), trackerSummaryText(l10n, info)});
  return out;
}

QString dnsFailureTitle(const AppLocalizations& l10n, const DnsQuery& query) {
  if (query.upstream.startsWith(QStringLiteral("rcode://"))) return l10n.dnsBlockedByRule();
  if (query.error.contains(QStringLiteral("i/o timeout")) || query.error.contains(QStringLiteral("deadline exceeded")))
    return l10n.dnsTimedOut();
  if (query.rcode == u"NXDOMAIN") return l10n.dnsNoSuchDomain();
  if (query.rcode == u"SERVFAIL") return l10n.dnsServerFailure();
  if (query.rcode == u"REFUSED") return l10n.dnsRefused();
  return l10n.failureDns();
}

}  // namespace ov

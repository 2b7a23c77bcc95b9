#include "app/models/record_filter.h"

#include "app/common/string.h"

namespace ov {

QList<QString> valuesOf(ConnectionField field, const TrackerInfo& r) {
  switch (field) {
    case ConnectionField::host: return {r.metadata.host, r.title()};
    case ConnectionField::app: return {r.metadata.process, r.metadata.processPath};
    case ConnectionField::exit: return r.chains;
    case ConnectionField::rule: return {trackerRuleText(currentModelMessages(), r)};
    case ConnectionField::net: return {r.metadata.network};
    case ConnectionField::ip: return {r.metadata.destinationIP, r.metadata.sourceIP};
  }
  return {};
}

QList<QString> valuesOf(DnsField field, const DnsQuery& r) {
  switch (field) {
    case DnsField::domain: return {r.domain};
    case DnsField::type: return {r.type};
    case DnsField::initiator:
      return {r.initiator ? initiatorLabel(*r.initiator, currentModelMessages()) : QString()};
    case DnsField::upstream: return {r.upstream};
  }
  return {};
}

QString label(ConnectionField field, const ModelMessages& m) {
  switch (field) {
    case ConnectionField::host: return m.host;
    case ConnectionField::app: return m.app;
    case ConnectionField::exit: return m.outboundExit;
    case ConnectionField::rule: return m.rule;
    case ConnectionField::net: return m.protocol;
    case ConnectionField::ip: return QStringLiteral("IP");
  }
  return {};
}

QString label(DnsField field, const ModelMessages& m) {
  switch (field) {
    case DnsField::domain: return m.domain;
    case DnsField::type: return m.recordType;
    case DnsField::initiator: return m.initiator;
    case DnsField::upstream: return m.upstream;
  }
  return {};
}

QString label(HttpField field, const ModelMessages& m) {
  switch (field) {
    case HttpField::host: return m.host;
    case HttpField::path: return m.requestPath;
    case HttpField::method: return m.method;
    case HttpField::status: return m.statusCode;
    case HttpField::kind: return m.contentKind;
    case HttpField::app: return m.app;
  }
  return {};
}

QString searchTextOf(const QList<QString>& values) {
  if (values.size() == 1) return values.front().toLower();
  return values.join(u'\n').toLower();
}

bool hasQueryWhitespace(QStringView text) {
  for (const QChar c : text)
    if (isPatternWhitespace(c.unicode())) return true;
  return false;
}

QString RecordFilter::toText() const {
  return QStringLiteral("RecordFilter(") + enumName(kind) + QStringLiteral(": ") + value + u')';
}

const QList<RecordFacet<TrackerInfo>>& trackerInfoFacets() {
  static const QList<RecordFacet<TrackerInfo>> facets = {
      {RecordFacetKind::network, [](const TrackerInfo& c) { return QList<QString>{c.metadata.network}; },
       [](const QString& option) -> std::optional<QString> { return option.toUpper(); }},
      {RecordFacetKind::rule,
       [](const TrackerInfo& c) {
         return QList<QString>{c.rule.isEmpty() ? trackerRuleText(currentModelMessages(), c) : c.rule};
       },
       nullptr},
      {RecordFacetKind::mitm,
       [](const TrackerInfo& c) { return c.metadata.mitm ? QList<QString>{QStringLiteral("MITM")} : QList<QString>{}; },
       nullptr},
      {RecordFacetKind::app, [](const TrackerInfo& c) { return QList<QString>{c.metadata.process}; }, nullptr},
      {RecordFacetKind::proxy, [](const TrackerInfo& c) { return c.chains; }, nullptr},
  };
  return facets;
}

namespace {

QList<QString> filterValues(const DnsQuery& q, RecordFacetKind kind) {
  QList<QString> out;
  for (const RecordFilter& f : resultFilters(q))
    if (f.kind == kind) out.append(f.value);
  return out;
}

}  // namespace

const QList<RecordFacet<DnsQuery>>& dnsQueryFacets() {
  static const QList<RecordFacet<DnsQuery>> facets = {
      {RecordFacetKind::type, [](const DnsQuery& q) { return QList<QString>{q.type}; }, nullptr},
      {RecordFacetKind::initiator, [](const DnsQuery& q) { return filterValues(q, RecordFacetKind::initiator); },
       nullptr},
      {RecordFacetKind::cache, [](const DnsQuery& q) { return filterValues(q, RecordFacetKind::cache); }, nullptr},
      {RecordFacetKind::rcode, [](const DnsQuery& q) { return filterValues(q, RecordFacetKind::rcode); }, nullptr},
  };
  return facets;
}

QList<RecordFilter> resultFilters(const DnsQuery& q, const ModelMessages& messages) {
  QList<RecordFilter> out;
  if (q.initiator) out.append({RecordFacetKind::initiator, initiatorLabel(*q.initiator, messages)});
  if (q.cached) out.append({RecordFacetKind::cache, messages.cache});
  if (q.hasFailureRcode()) out.append({RecordFacetKind::rcode, q.rcode});
  return out;
}

QList<QString> tags(const DnsQuery& q, const ModelMessages& messages) {
  QList<QString> out{q.type};
  for (const RecordFilter& f : resultFilters(q, messages)) out.append(f.value);
  return out;
}

QList<QString> searchFields(const DnsQuery& q, const ModelMessages& messages) {
  QList<QString> out{q.domain};
  out << tags(q, messages) << q.rcode << q.upstream << q.error << q.answers;
  return out;
}

}  // namespace ov

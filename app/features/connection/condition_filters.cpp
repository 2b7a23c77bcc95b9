/*
 * Sets up the filters of the connection, DNS and HTTP lists by filling a Config for the shared
 * controller template, which calls these functions back to count, match and draft. The callbacks
 * capture nothing, and those that give texts fetch the localizations on each call, so no text is
 * stored in a controller. A status test decides both the count shown for a status and the records
 * that pass under it.
 */
#include "app/features/connection/condition_filters.h"

#include <QLocale>

#include "app/l10n/locale.h"

namespace ov {

QString facetSectionTitle(RecordFacetKind kind) {
  const AppLocalizations l10n = currentAppLocalizations();
  switch (kind) {
    case RecordFacetKind::network: return l10n.protocol();
    case RecordFacetKind::rule: return l10n.rule();
    case RecordFacetKind::level: return l10n.filter();
    // Other kinds, app and proxy among them, get no title, so optionMenuItems lists their values
    // without a heading.
    default: return {};
  }
}

bool mitmExchangeFailed(const QString& statusClass, qint64 status, bool pending) {
  // A given class outranks the number: "2xx" with status 500 is no failure. Without a class, 404
  // fails, and 0 fails once the exchange is finished but not while it is pending.
  if (statusClass.isEmpty()) return status >= 400 || (!pending && status == 0);
  return statusClass == u"4xx" || statusClass == u"5xx" || statusClass == u"failed";
}

QHash<ConnectionStatus, qsizetype> connectionCountsOf(qsizetype all, qsizetype active, qsizetype failed) {
  // Zero counts stay in as entries, as in offer(), because offerCounts compares whole hashes to
  // decide whether to tell its listeners.
  return {{ConnectionStatus::all, all}, {ConnectionStatus::active, active}, {ConnectionStatus::failed, failed}};
}

// The fixed English locale keeps the comma grouping in every app language: 1234567 gives
// "1,234,567".
QString conditionCountText(qsizetype count) { return QLocale(QLocale::English).toString(qint64(count)); }

QString connectionEmptyLabel(ConnectionStatus status) {
  const AppLocalizations l10n = currentAppLocalizations();
  switch (status) {
    case ConnectionStatus::failed: return l10n.noFailedConnections();
    case ConnectionStatus::active: return l10n.noActiveConnections();
    case ConnectionStatus::all: break;
  }
  return l10n.nullTip(l10n.connections());
}

std::unique_ptr<ConnectionFilters> connectionFilters() {
  ConnectionFilters::Config c;
  c.facets = trackerInfoFacets();
  c.fields = {ConnectionField::host, ConnectionField::app, ConnectionField::exit,
              ConnectionField::rule, ConnectionField::net, ConnectionField::ip};
  // The status that passes everything has to stay first: the controller starts on the front one,
  // and shows() skips the status test for it when there are no conditions.
  c.statuses = {ConnectionStatus::all, ConnectionStatus::active, ConnectionStatus::failed};
  c.labelOf = [](ConnectionStatus s) {
    const AppLocalizations l10n = currentAppLocalizations();
    switch (s) {
      case ConnectionStatus::active: return l10n.connectionsActive();
      case ConnectionStatus::failed: return l10n.connectionsFailed();
      case ConnectionStatus::all: break;
    }
    return l10n.connectionsAll();
  };
  // The tests may overlap: a record with a failure and no closing time counts as active and as
  // failed, so the counts need not add up to the total.
  c.statusHolds = [](ConnectionStatus s, const TrackerInfo& t) {
    switch (s) {
      case ConnectionStatus::active: return !t.closedAt.has_value();
      case ConnectionStatus::failed: return t.failure.has_value();
      case ConnectionStatus::all: break;
    }
    return true;
  };
  c.shownText = [](const QString& count) { return currentAppLocalizations().conditionShows(count); };
  c.valuesInText = [](const QString& label) { return currentAppLocalizations().conditionValuesIn(label); };
  c.conditionTip = [] { return currentAppLocalizations().conditionTip(); };
  // Puts a menu filter into the same group as the typed conditions on its field, so draftOn treats
  // a rule filter and a rule condition as alternatives. A kind without a field is grouped under
  // its own text.
  c.fieldOf = [](RecordFacetKind kind) -> std::optional<ConnectionField> {
    switch (kind) {
      case RecordFacetKind::network: return ConnectionField::net;
      case RecordFacetKind::rule: return ConnectionField::rule;
      case RecordFacetKind::app: return ConnectionField::app;
      case RecordFacetKind::proxy: return ConnectionField::exit;
      default: return std::nullopt;
    }
  };
  c.suggestedValuesOf = [](ConnectionField field, const TrackerInfo& t) -> QList<QString> {
    const Metadata& m = t.metadata;
    switch (field) {
      // A connection without a host name is suggested by its address, so it still appears among
      // the host values.
      case ConnectionField::host: return {m.host.isEmpty() ? m.destinationIP : m.host};
      case ConnectionField::app: return {m.process};
      case ConnectionField::ip: return {m.destinationIP};
      // An empty list makes draftOn fall back to valuesOf, whereas a list holding one empty
      // string, as for a blank process, suggests nothing.
      default: return {};
    }
  };
  return std::make_unique<ConnectionFilters>(std::move(c));
}

std::unique_ptr<DnsFilters> dnsFilters() {
  DnsFilters::Config c;
  // No suggestedValuesOf is set below, so the suggestions for each DNS field come from valuesOf.
  c.facets = dnsQueryFacets();
  c.fields = {DnsField::domain, DnsField::type, DnsField::initiator, DnsField::upstream};
  c.statuses = {DnsStatus::all, DnsStatus::failed, DnsStatus::cached};
  c.labelOf = [](DnsStatus s) {
    const AppLocalizations l10n = currentAppLocalizations();
    switch (s) {
      case DnsStatus::failed: return l10n.connectionsFailed();
      case DnsStatus::cached: return l10n.cache();
      case DnsStatus::all: break;
    }
    return l10n.connectionsAll();
  };
  c.statusHolds = [](DnsStatus s, const DnsQuery& q) {
    switch (s) {
      case DnsStatus::failed: return q.isFailed();
      case DnsStatus::cached: return q.cached;
      case DnsStatus::all: break;
    }
    return true;
  };
  c.shownText = [](const QString& count) { return currentAppLocalizations().dnsConditionShows(count); };
  c.valuesInText = [](const QString& label) { return currentAppLocalizations().dnsConditionValuesIn(label); };
  c.conditionTip = [] { return currentAppLocalizations().dnsConditionTip(); };
  c.fieldOf = [](RecordFacetKind kind) -> std::optional<DnsField> {
    if (kind == RecordFacetKind::type) return DnsField::type;
    if (kind == RecordFacetKind::initiator) return DnsField::initiator;
    return std::nullopt;
  };
  return std::make_unique<DnsFilters>(std::move(c));
}

std::unique_ptr<HttpFilters> httpFilters() {
  HttpFilters::Config c;
  // Facets and fieldOf stay unset here, so the option menu is empty and the list is narrowed by
  // status and conditions alone.
  c.fields = {HttpField::host, HttpField::path, HttpField::method, HttpField::status, HttpField::kind, HttpField::app};
  c.statuses = {HttpRequestStatus::all, HttpRequestStatus::failed, HttpRequestStatus::rewritten};
  c.labelOf = [](HttpRequestStatus s) {
    const AppLocalizations l10n = currentAppLocalizations();
    switch (s) {
      case HttpRequestStatus::failed: return l10n.connectionsFailed();
      case HttpRequestStatus::rewritten: return l10n.httpRewritten();
      case HttpRequestStatus::all: break;
    }
    return l10n.connectionsAll();
  };
  c.statusHolds = [](HttpRequestStatus s, const MitmExchangeSummary& x) {
    switch (s) {
      case HttpRequestStatus::failed: return mitmExchangeFailed(x.statusClass, x.status, x.pending);
      case HttpRequestStatus::rewritten: return x.rewritten;
      case HttpRequestStatus::all: break;
    }
    return true;
  };
  c.shownText = [](const QString& count) { return currentAppLocalizations().httpConditionShows(count); };
  c.valuesInText = [](const QString& label) { return currentAppLocalizations().httpConditionValuesIn(label); };
  c.conditionTip = [] { return currentAppLocalizations().httpConditionTip(); };
  c.suggestedValuesOf = [](HttpField field, const MitmExchangeSummary& x) -> QList<QString> {
    // A missing app yields one empty string, which draftOn skips, rather than an empty list, which
    // would bring in the valuesOf fallback.
    if (field == HttpField::app) return {x.app ? x.app->process : QString()};
    return {};
  };
  return std::make_unique<HttpFilters>(std::move(c));
}

}  // namespace ov

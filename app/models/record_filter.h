#pragma once

// The shared vocabulary of the connection, DNS and HTTP-capture filters: the filterable fields
// of each record type, conditions on them and how conditions combine into one predicate, and the
// facet options that the user picks from menus.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/common/record.h"
#include "app/enum/record_list.h"
#include "app/models/common/dns_query.h"
#include "app/models/common/model_messages.h"
#include "app/models/common/tracker_info.h"

namespace ov {

enum class ConditionMatch { contains, equals };

// Fields of a connection; each value's name is its key in the query language ("host:").
enum class ConnectionField { host, app, exit, rule, net, ip };
enum class DnsField { domain, type, initiator, upstream };
// Fields of the summary of a captured HTTP exchange.
enum class HttpField { host, path, method, status, kind, app };

template <>
struct EnumTraits<ConditionMatch> {
  static constexpr std::string_view typeName = "ConditionMatch";
  static constexpr std::array<EnumEntry<ConditionMatch>, 2> entries{
      {{ConditionMatch::contains, "contains", "contains"}, {ConditionMatch::equals, "equals", "equals"}}};
};
template <>
struct EnumTraits<ConnectionField> {
  static constexpr std::string_view typeName = "ConnectionField";
  static constexpr std::array<EnumEntry<ConnectionField>, 6> entries{{
      {ConnectionField::host, "host", "host"},
      {ConnectionField::app, "app", "app"},
      {ConnectionField::exit, "exit", "exit"},
      {ConnectionField::rule, "rule", "rule"},
      {ConnectionField::net, "net", "net"},
      {ConnectionField::ip, "ip", "ip"}}};
};
template <>
struct EnumTraits<DnsField> {
  static constexpr std::string_view typeName = "DnsField";
  static constexpr std::array<EnumEntry<DnsField>, 4> entries{{
      {DnsField::domain, "domain", "domain"},
      {DnsField::type, "type", "type"},
      {DnsField::initiator, "initiator", "initiator"},
      {DnsField::upstream, "upstream", "upstream"}}};
};
template <>
struct EnumTraits<HttpField> {
  static constexpr std::string_view typeName = "HttpField";
  static constexpr std::array<EnumEntry<HttpField>, 6> entries{{
      {HttpField::host, "host", "host"},
      {HttpField::path, "path", "path"},
      {HttpField::method, "method", "method"},
      {HttpField::status, "status", "status"},
      {HttpField::kind, "kind", "kind"},
      {HttpField::app, "app", "app"}}};
};

// ---- field values and labels ----

// The record's texts for the field, possibly none; the current locale's messages where a text is
// computed (the rule text, the initiator label).
QList<QString> valuesOf(ConnectionField field, const TrackerInfo& record);
QList<QString> valuesOf(DnsField field, const DnsQuery& record);
QString label(ConnectionField field, const ModelMessages& messages = currentModelMessages());
QString label(DnsField field, const ModelMessages& messages = currentModelMessages());
QString label(HttpField field, const ModelMessages& messages = currentModelMessages());

// The summary of a captured HTTP exchange belongs to the capture client; any type with its
// fields `host`, `path`, `method` (texts), `status` (integer), `kind` (text) and `app` (none, or
// something with the texts `process` and `processPath`) is filtered alike.
template <class Summary>
QList<QString> valuesOf(HttpField field, const Summary& s) {
  switch (field) {
    case HttpField::host: return {s.host};
    case HttpField::path: return {s.path};
    case HttpField::method: return {s.method};
    case HttpField::status: return s.status > 0 ? QList<QString>{QString::number(s.status)} : QList<QString>{};
    case HttpField::kind: return {s.kind};
    case HttpField::app:
      return s.app ? QList<QString>{s.app->process, s.app->processPath} : QList<QString>{QString(), QString()};
  }
  return {};
}

// The values joined with line feeds and lower-cased: what a `contains` condition searches.
QString searchTextOf(const QList<QString>& values);

// The field's values lower-cased, and its search text.
template <class T, class F>
QList<QString> loweredValuesOf(F field, const T& record) {
  QList<QString> values = valuesOf(field, record);
  for (QString& v : values) v = v.toLower();
  return values;
}
template <class T, class F>
QString fieldSearchText(F field, const T& record) {
  return searchTextOf(valuesOf(field, record));
}

// The same for connections, remembered per record object: a C++ record has no identity of its
// own, so two values whose texts share the same buffers count as one object (texts are
// implicitly shared, and a changed text has a buffer of its own). An entry is dropped once
// nothing but the cache holds its record's texts. Per thread.
QList<QString> loweredValuesOf(ConnectionField field, const TrackerInfo& record);
QString fieldSearchText(ConnectionField field, const TrackerInfo& record);
// The connection's search fields joined with line feeds and lower-cased, remembered likewise.
QString trackerSearchText(const TrackerInfo& record);

template <class T, class F>
struct RecordCondition;

namespace detail {
struct ConnectionTexts;
}
inline constexpr size_t kConnectionFieldCount = 6;

// The remembered texts of one connection, looked up once and then read by every term and
// condition of a query. References stay valid until the next lookup on this thread.
class ConnectionSearchTexts {
 public:
  explicit ConnectionSearchTexts(const TrackerInfo& record);
  const QString& searchText();
  const QList<QString>& loweredValues(ConnectionField field);
  const QString& fieldText(ConnectionField field);
  bool holds(const RecordCondition<TrackerInfo, ConnectionField>& condition);

 private:
  const TrackerInfo& _record;
  detail::ConnectionTexts* _entry;
};

// ---- conditions ----

// A condition on one field of records of type T.
template <class T, class F>
struct RecordCondition {
  F field{};
  QString value;  // as the user typed it
  bool excludes = false;  // applied by conditionsMatcher, not by holds
  ConditionMatch match = ConditionMatch::contains;
  QString needle;  // the value lower-cased

  RecordCondition() = default;
  RecordCondition(F f, QString v, bool excl = false, ConditionMatch m = ConditionMatch::contains)
      : field(f), value(std::move(v)), excludes(excl), match(m), needle(value.toLower()) {}

  bool holds(const T& record) const {
    if (match == ConditionMatch::equals) {
      for (const QString& v : loweredValuesOf(field, record))
        if (v == needle) return true;
      return false;
    }
    return fieldSearchText(field, record).contains(needle);
  }

  // The query token that reads back as this condition: "-app:=chrome.exe", "rule:\"A B\"".
  QString toText() const;

  // The needle is derived from the value and not compared.
  friend bool operator==(const RecordCondition& a, const RecordCondition& b) {
    return a.field == b.field && a.value == b.value && a.excludes == b.excludes && a.match == b.match;
  }
  friend size_t qHash(const RecordCondition& c, size_t seed = 0) {
    return qHashMulti(seed, c.field, c.value, c.excludes, c.match);
  }
};

// True when the value holds a character at which the query language splits words.
bool hasQueryWhitespace(QStringView text);

// The value part of a condition token that reads back as `value`: bare when it can stand bare,
// else in double quotes, else (a double quote in a value that starts with "=" or a double quote)
// bare after a U+0085, which the reader trims but does not split at. A value that no token reads
// back as (empty, with whitespace at an end, or holding both whitespace and a double quote; the
// reader never makes one) is written in double quotes.
QString queryValueText(const QString& value);

template <class T, class F>
QString RecordCondition<T, F>::toText() const {
  QString out;
  if (excludes) out += u'-';
  out += enumWire(field);
  out += u':';
  if (match == ConditionMatch::equals) out += u'=';
  out += queryValueText(value);
  return out;
}

template <class T>
using RecordPredicate = std::function<bool(const T&)>;

// Predicates grouped by key; keys keep their first-appearance order. Conditions on one field
// share a group (any of them may hold), keyed by the field's text form ("ConnectionField.host");
// the filter controller adds the predicates of chosen facet options under the facet's key
// (textOf(RecordFacetKind::app), say), so that the two never share a group.
template <class T>
class ConditionGroups {
 public:
  void add(const QString& key, RecordPredicate<T> predicate) {
    for (auto& group : _groups) {
      if (group.first == key) {
        group.second.append(std::move(predicate));
        return;
      }
    }
    _groups.append({key, {std::move(predicate)}});
  }
  const QList<std::pair<QString, QList<RecordPredicate<T>>>>& groups() const { return _groups; }
  QList<QString> keys() const {
    QList<QString> out;
    for (const auto& g : _groups) out.append(g.first);
    return out;
  }
  bool isEmpty() const { return _groups.isEmpty(); }

 private:
  QList<std::pair<QString, QList<RecordPredicate<T>>>> _groups;
};

template <class T, class F>
struct ConditionRows {
  QList<RecordCondition<T, F>> exclusions;
  ConditionGroups<T> groups;
};

template <class T, class F>
ConditionRows<T, F> conditionRows(const QList<RecordCondition<T, F>>& conditions) {
  ConditionRows<T, F> rows;
  for (const auto& c : conditions) {
    if (c.excludes)
      rows.exclusions.append(c);
    else
      rows.groups.add(textOf(c.field), [c](const T& record) { return c.holds(record); });
  }
  return rows;
}

// False when any exclusion holds; otherwise true when every group has a predicate that holds.
template <class T, class F>
RecordPredicate<T> conditionsMatcher(QList<RecordCondition<T, F>> exclusions, ConditionGroups<T> groups) {
  return [exclusions = std::move(exclusions), groups = std::move(groups)](const T& record) {
    for (const auto& e : exclusions)
      if (e.holds(record)) return false;
    for (const auto& group : groups.groups()) {
      bool any = false;
      for (const auto& predicate : group.second) {
        if (predicate(record)) {
          any = true;
          break;
        }
      }
      if (!any) return false;
    }
    return true;
  };
}

// ---- facets ----

// One chosen facet option.
struct RecordFilter {
  RecordFacetKind kind = RecordFacetKind::network;
  QString value;
  OV_RECORD(RecordFilter, field("kind", &RecordFilter::kind), field("value", &RecordFilter::value))
  // "RecordFilter(rcode: NXDOMAIN)".
  QString toText() const;
};

// A facet of records of type T: the option texts a record offers, and how an option is shown.
template <class T>
struct RecordFacet {
  RecordFacetKind kind = RecordFacetKind::network;
  std::function<QList<QString>(const T&)> optionsOf;
  std::function<std::optional<QString>(const QString&)> labelOf;  // may be empty

  QString label(const QString& option) const {
    if (labelOf) {
      if (auto shown = labelOf(option)) return *shown;
    }
    return option;
  }
  // Whether the record has the chosen option.
  bool has(const T& record, const QString& option) const { return optionsOf(record).contains(option); }
};

// network (shown in upper case), rule, mitm, app, proxy. Made once.
const QList<RecordFacet<TrackerInfo>>& trackerInfoFacets();
// type, initiator, cache, rcode. Made once.
const QList<RecordFacet<DnsQuery>>& dnsQueryFacets();

// ---- DNS query filters, tags and search ----

// The initiator's label, "Cache" when cached, the failing response code.
QList<RecordFilter> resultFilters(const DnsQuery& query, const ModelMessages& messages = currentModelMessages());
// The record type, then the values of the result filters.
QList<QString> tags(const DnsQuery& query, const ModelMessages& messages = currentModelMessages());
// The domain, the tags, response code, upstream, error, then the answers.
QList<QString> searchFields(const DnsQuery& query, const ModelMessages& messages = currentModelMessages());

}  // namespace ov

/*
 * Derives the texts of connections and DNS queries that filters, facet menus and searches compare,
 * and writes condition values back as query text. DNS texts are computed afresh on each call,
 * while the lowered connection texts go through a per-thread cache: ConnectionSearchTexts looks up
 * one entry when constructed, and its methods fill that entry piece by piece on first use. An
 * entry is reused only while the record's text buffers and the message revision are those it was
 * made from.
 */
#include "app/models/record_filter.h"

#include <array>
#include <unordered_map>

#include "app/common/string.h"
#include "app/models/common/text_find.h"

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
      // Without an initiator the list still has one value, an empty text, rather than none.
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
  // A single value needs no join. Otherwise the line feed keeps a needle from matching across two
  // values: {"Ab", "Cd"} becomes "ab\ncd", in which "bc" is not found.
  if (values.size() == 1) return values.front().toLower();
  return values.join(u'\n').toLower();
}

namespace detail {

// The lower-cased texts of one connection object. `fingerprint` identifies the text buffers they
// were made from; `pins` keeps those buffers alive, so that no other text can take their
// addresses while the entry exists.
struct ConnectionTexts {
  quint64 fingerprint = 0;
  // The rule text is built from the model messages, so an entry made under another revision of
  // them is stale.
  quint64 revision = 0;
  quint32 made = 0;  // bit per field: lowered values made; bit 30: search text made
  quint32 joined = 0;  // bit per field: field text made
  QString searchText;
  std::array<QString, kConnectionFieldCount> fieldTexts;
  std::array<QList<QString>, kConnectionFieldCount> lowered;
  // forEachSourceText() hands over fifteen texts, which leaves one slot free; a list of more than
  // sixteen needs a larger array.
  std::array<QString, 16> pins;
  std::array<QList<QString>, 2> listPins;
};

}  // namespace detail

namespace {

using detail::ConnectionTexts;

// Lies above bits 0 to 5 of the six fields, so that it can share `made` with them.
constexpr quint32 kSearchTextMade = 1u << 30;

inline quint64 mixIn(quint64 h, quint64 v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

// The texts that the search text and the field values are made of, in a fixed order.
template <class Fn>
void forEachSourceText(const TrackerInfo& r, Fn&& fn) {
  const Metadata& m = r.metadata;
  // The id has to come first: pin() then puts it in slot 0, which the pruning tests. A text that
  // valuesOf() or searchFields() reads but that is not passed on here could change without its
  // entry being renewed.
  fn(r.id);
  fn(r.rule);
  fn(r.rulePayload);
  fn(m.network);
  fn(m.host);
  fn(m.destinationIP);
  fn(m.destinationPort);
  fn(m.sourceIP);
  fn(m.sourcePort);
  fn(m.process);
  fn(m.processPath);
  fn(m.remoteDestination);
  fn(m.destinationIPASN);
  fn(m.specialProxy);
  fn(m.specialRules);
}

// Hashes the addresses and lengths of the buffers, not their characters, so the cost does not grow
// with the length of the texts. Equal texts in different buffers at worst cause the lowered texts
// to be made again.
quint64 fingerprintOf(const TrackerInfo& r) {
  quint64 h = 0x84222325cbf29ce4ULL;
  forEachSourceText(r, [&](const QString& t) {
    h = mixIn(h, quint64(reinterpret_cast<quintptr>(t.constData())));
    h = mixIn(h, quint64(t.size()));
  });
  for (const QList<QString>* list : {&r.chains, &r.metadata.destinationGeoIP}) {
    h = mixIn(h, quint64(reinterpret_cast<quintptr>(list->constData())));
    h = mixIn(h, quint64(list->size()));
  }
  h ^= h >> 33;
  return h;
}

// The copies share the record's buffers and only raise their reference counts. While they exist,
// changing one of the record's texts moves it to a new buffer, which fingerprintOf() then notices.
void pin(ConnectionTexts& e, const TrackerInfo& r) {
  size_t i = 0;
  forEachSourceText(r, [&](const QString& t) { e.pins[i++] = t; });
  e.listPins[0] = r.chains;
  e.listPins[1] = r.metadata.destinationGeoIP;
}

class ConnectionTextCache {
 public:
  // The address of the id's buffer finds the entry; fingerprint and revision decide whether it
  // still applies. A record that kept its id buffer but got new chains meets its old entry here
  // and has it refilled.
  ConnectionTexts& entryFor(const TrackerInfo& record) {
    const quint64 revision = modelMessagesRevision();
    const quint64 fingerprint = fingerprintOf(record);
    const void* key = record.id.constData();
    auto it = _entries.find(key);
    if (it != _entries.end()) {
      ConnectionTexts& e = it->second;
      if (e.fingerprint == fingerprint && e.revision == revision) return e;
      // A fresh entry has `made` and `joined` cleared; with the old bits left set, the texts of
      // the former state would be served again.
      e = ConnectionTexts();
      return fill(e, record, fingerprint, revision);
    }
    // Sweeping before the insertion means that the reference returned below cannot be to an entry
    // the sweep erases.
    pruneIfGrown();
    return fill(_entries[key], record, fingerprint, revision);
  }

 private:
  static ConnectionTexts& fill(ConnectionTexts& e, const TrackerInfo& record, quint64 fingerprint, quint64 revision) {
    e.fingerprint = fingerprint;
    e.revision = revision;
    pin(e, record);
    return e;
  }

  // Entries whose record is gone (the cache alone holds its id) are dropped whenever the cache
  // has doubled since the last sweep.
  void pruneIfGrown() {
    // The first sweep comes at 2048 entries. If 1500 survive it, the next comes at 3000; if 100
    // survive, the floor of 1024 puts it at 2048 again.
    if (_entries.size() < 2 * _sweptAt) return;
    std::erase_if(_entries, [](const auto& e) { return e.second.pins[0].isDetached(); });
    _sweptAt = std::max<size_t>(1024, _entries.size());
  }

  std::unordered_map<const void*, ConnectionTexts> _entries;
  size_t _sweptAt = 1024;
};

ConnectionTextCache& connectionTextCache() {
  thread_local ConnectionTextCache cache;
  return cache;
}

}  // namespace

// The record is held by reference and has to outlive this object. The entry pointer survives later
// insertions, because an unordered_map does not move its elements when it rehashes.
ConnectionSearchTexts::ConnectionSearchTexts(const TrackerInfo& record)
    : _record(record), _entry(&connectionTextCache().entryFor(record)) {}

const QString& ConnectionSearchTexts::searchText() {
  // The bit tells whether the work was done; an empty text could not, since it may be the result.
  if (!(_entry->made & kSearchTextMade)) {
    _entry->searchText = searchTextOf(_record.searchFields());
    _entry->made |= kSearchTextMade;
  }
  return _entry->searchText;
}

const QList<QString>& ConnectionSearchTexts::loweredValues(ConnectionField field) {
  const quint32 bit = 1u << unsigned(field);
  if (!(_entry->made & bit)) {
    QList<QString> values = valuesOf(field, _record);
    // For `exit` the list shares its storage with the record's chains. Iterating by mutable
    // reference detaches it first, so the record keeps its own spelling.
    for (QString& v : values) v = v.toLower();
    _entry->lowered[size_t(field)] = std::move(values);
    _entry->made |= bit;
  }
  return _entry->lowered[size_t(field)];
}

const QString& ConnectionSearchTexts::fieldText(ConnectionField field) {
  const quint32 bit = 1u << unsigned(field);
  // `joined` is separate from `made` because an `equals` condition asks for the lowered values
  // alone, without the joined text.
  if (!(_entry->joined & bit)) {
    const QList<QString>& lowered = loweredValues(field);
    _entry->fieldTexts[size_t(field)] = lowered.size() == 1 ? lowered.front() : lowered.join(u'\n');
    _entry->joined |= bit;
  }
  return _entry->fieldTexts[size_t(field)];
}

// The needle is already lower-cased, as are the texts. For the host "Example.com" the needle
// "example" holds as `contains` but not as `equals`, which wants a whole value.
bool ConnectionSearchTexts::holds(const RecordCondition<TrackerInfo, ConnectionField>& c) {
  if (c.match == ConditionMatch::equals) {
    for (const QString& v : loweredValues(c.field))
      if (v == c.needle) return true;
    return false;
  }
  return containsUnits(fieldText(c.field), c.needle);
}

QList<QString> loweredValuesOf(ConnectionField field, const TrackerInfo& record) {
  return ConnectionSearchTexts(record).loweredValues(field);
}

QString fieldSearchText(ConnectionField field, const TrackerInfo& record) {
  return ConnectionSearchTexts(record).fieldText(field);
}

QString trackerSearchText(const TrackerInfo& record) { return ConnectionSearchTexts(record).searchText(); }

bool hasQueryWhitespace(QStringView text) {
  for (const QChar c : text)
    if (isPatternWhitespace(c.unicode())) return true;
  return false;
}

QString queryValueText(const QString& value) {
  const bool spaced = hasQueryWhitespace(value);
  const bool quote = value.contains(u'"');
  const bool opensBadly = !value.isEmpty() && (value.front() == u'"' || value.front() == u'=');
  // abc and a"b stand bare; A B and =x go into double quotes; ="x holds a quote but no whitespace,
  // so it gets the U+0085 in front. An empty value fails this test and comes out as two double
  // quotes.
  if (!value.isEmpty() && !spaced && !opensBadly) return value;
  if (!quote || spaced) return u'"' + value + u'"';
  return QChar(0x85) + value;
}

QString RecordFilter::toText() const {
  return QStringLiteral("RecordFilter(") + enumName(kind) + QStringLiteral(": ") + value + u')';
}

// Only the label of a network option is upper-cased: "tcp" is shown as "TCP", but has() still
// compares "tcp" with the record's own text.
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

// Three of the facets take their options from resultFilters(), as tags() does, so under the same
// messages an option and a tag have the same text.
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
  // tags() holds the response code only for a failure, so it is added here for the other queries
  // too; a failing code therefore appears twice.
  out << tags(q, messages) << q.rcode << q.upstream << q.error << q.answers;
  return out;
}

}  // namespace ov

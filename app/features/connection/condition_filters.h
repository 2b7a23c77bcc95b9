#pragma once

// The filters of the requests view's three lists. RecordFilterController holds the facet filters
// (exact values of a record facet, from menus); ConditionFilterController adds a status and the
// field conditions, answers which records pass, counts offered records per status and, for the
// condition dialog, drafts a condition's counts and suggestions (draftOn). UI loop only.

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "app/common/ordered_map.h"
#include "app/models/capture_records.h"
#include "app/models/record_filter.h"

namespace ov {

// A record list's observers: added, removed by id, told in order of adding.
class FilterListeners {
 public:
  int add(std::function<void()> listener) {
    _listeners.emplace(_next, std::move(listener));
    return _next++;
  }
  void remove(int id) { _listeners.erase(id); }
  void notify() const {
    const auto listeners = _listeners;
    for (const auto& [id, listener] : listeners) listener();
  }

 private:
  std::map<int, std::function<void()>> _listeners;
  int _next = 1;
};

// One chip of the search bar: an active facet filter, its label and its removal.
struct FilterKeyword {
  RecordFilter filter;
  QString label;
  std::function<void()> remove;
};

// One checkable entry of the option menu, as data.
struct FilterOptionItem {
  QString label;
  bool checked = false;
  QString sectionTitle;  // on the first entry of a facet whose kind has a title
  std::function<void()> toggle;
};

// The title of a facet kind's section in the option menu, empty when it has none.
QString facetSectionTitle(RecordFacetKind kind);

inline bool operator==(const RecordFilter& a, const RecordFilter& b) { return a.kind == b.kind && a.value == b.value; }

// The facet filters a controller holds, in the order they were added; each change makes a new one.
struct RecordFilterState {
  QList<RecordFilter> filters;
  friend bool operator==(const RecordFilterState&, const RecordFilterState&) = default;
};

template <class T>
class RecordFilterController {
 public:
  explicit RecordFilterController(QList<RecordFacet<T>> facets) : _facets(std::move(facets)) {}
  virtual ~RecordFilterController() = default;
  RecordFilterController(const RecordFilterController&) = delete;
  RecordFilterController& operator=(const RecordFilterController&) = delete;

  FilterListeners& listeners() { return _listeners; }
  FilterListeners& keywordListeners() { return _keywordListeners; }

  const RecordFilterState& value() const { return _state; }
  const QList<RecordFilter>& filters() const { return _state.filters; }
  const QList<FilterKeyword>& keywords() const { return _keywords; }
  QHash<RecordFacetKind, QList<QString>>& options() { return _options; }

  const RecordFacet<T>* facetOf(RecordFacetKind kind) const {
    for (const RecordFacet<T>& f : _facets)
      if (f.kind == kind) return &f;
    return nullptr;
  }
  bool isFiltering() const { return !_state.filters.isEmpty(); }
  void add(const RecordFilter& f) {
    if (!_state.filters.contains(f)) setFilters(_state.filters + QList<RecordFilter>{f});
  }
  void remove(const RecordFilter& f) {
    if (!_state.filters.contains(f)) return;
    QList<RecordFilter> next = _state.filters;
    next.removeAll(f);
    setFilters(std::move(next));
  }
  void toggle(const RecordFilter& f) { _state.filters.contains(f) ? remove(f) : add(f); }

  QList<FilterOptionItem> optionMenuItems() {
    QList<FilterOptionItem> out;
    for (const RecordFacet<T>& facet : _facets) {
      const QList<QString> values = _options.value(facet.kind);
      for (qsizetype i = 0; i < values.size(); ++i) {
        const RecordFilter f{facet.kind, values[i]};
        out.append({facet.label(values[i]), _state.filters.contains(f), i == 0 ? facetSectionTitle(facet.kind) : QString(),
                    [this, f] { toggle(f); }});
      }
    }
    return out;
  }

 protected:
  void setFilters(QList<RecordFilter> filters) {
    _state = RecordFilterState{std::move(filters)};
    _listeners.notify();
    _keywords.clear();
    for (const RecordFilter& f : _state.filters) {
      const RecordFacet<T>* facet = facetOf(f.kind);
      _keywords.append({f, facet ? facet->label(f.value) : f.value, [this, f] { remove(f); }});
    }
    _keywordListeners.notify();
  }
  const QList<RecordFacet<T>>& facets() const { return _facets; }
  FilterListeners _listeners;

 private:
  QList<RecordFacet<T>> _facets;
  RecordFilterState _state;
  QList<FilterKeyword> _keywords;
  QHash<RecordFacetKind, QList<QString>> _options;
  FilterListeners _keywordListeners;
};

// The offered records of a draft that pass the rest of the filter, grouped by their values of
// the drafted field, and every value of the field among all offered records.
template <class T, class F>
struct FieldDraft {
  struct Group {
    T sample;
    qsizetype matched = 0;
    qsizetype unmatched = 0;
  };
  struct Value {
    QString value;
    QString lowered;
    qsizetype count = 0;
  };
  QList<Group> groups;
  bool fieldRows = false;
  QList<Value> values;

  // What the list shows without the drafted condition.
  qsizetype shown() const {
    qsizetype n = 0;
    for (const Group& g : groups) n += g.matched;
    return n;
  }
  // What it would show with the condition added.
  qsizetype countWith(const RecordCondition<T, F>& c) const {
    qsizetype n = 0;
    for (const Group& g : groups) {
      const bool holds = c.holds(g.sample);
      if (c.excludes)
        n += holds ? 0 : g.matched;
      else if (fieldRows)
        n += g.matched + (holds ? g.unmatched : 0);
      else
        n += holds ? g.matched : 0;
    }
    return n;
  }
  // At most four values, most frequent first, whose lower-case form holds the trimmed text.
  QList<std::pair<QString, qsizetype>> suggestionsOf(const QString& text) const {
    const QString t = text.trimmed().toLower();
    QList<std::pair<QString, qsizetype>> out;
    for (const Value& v : values) {
      if (!v.lowered.contains(t)) continue;
      out.append({v.value, v.count});
      if (out.size() == 4) break;
    }
    return out;
  }
};

template <class T, class F, class S>
class ConditionFilterController : public RecordFilterController<T> {
 public:
  using Condition = RecordCondition<T, F>;
  using Editing = std::variant<std::monostate, Condition, RecordFilter>;
  struct Config {
    QList<RecordFacet<T>> facets;
    QList<F> fields;
    QList<S> statuses;  // the first lets every record through
    std::function<QString(S)> labelOf;
    std::function<bool(S, const T&)> statusHolds;
    std::function<QString(const QString& count)> shownText;
    std::function<QString(const QString& fieldLabel)> valuesInText;
    std::function<QString()> conditionTip;
    std::function<std::optional<F>(RecordFacetKind)> fieldOf;  // may be empty
    std::function<QList<QString>(F, const T&)> suggestedValuesOf;  // may be empty
  };

  explicit ConditionFilterController(Config config)
      : RecordFilterController<T>(config.facets), _config(std::move(config)), _status(_config.statuses.front()) {}

  const Config& config() const { return _config; }
  const QList<F>& fields() const { return _config.fields; }
  const QList<S>& statuses() const { return _config.statuses; }
  const QList<Condition>& conditions() const { return _conditions; }
  S status() const { return _status; }
  void setStatus(S status) {
    if (status == _status) return;
    _status = status;
    this->_listeners.notify();
  }
  bool statusHolds(S status, const T& record) const { return _config.statusHolds(status, record); }
  std::optional<F> fieldOf(RecordFacetKind kind) const {
    return _config.fieldOf ? _config.fieldOf(kind) : std::nullopt;
  }
  QString conditionTip() const { return _config.conditionTip(); }
  bool narrowsPastStatus() const { return this->isFiltering() || !_conditions.isEmpty(); }

  // ---- counts ----
  const QHash<S, qsizetype>& counts() const { return _counts; }
  int countsRevision() const { return _countsRevision; }
  FilterListeners& countsListeners() { return _countsListeners; }
  qsizetype countOf(S status) const { return _counts.value(status, 0); }
  using RecordSource = std::function<QList<T>()>;
  QList<T> offered() const { return _offered ? _offered() : QList<T>{}; }
  void offer(const QList<T>& records) {
    QHash<S, qsizetype> counts;
    for (S s : _config.statuses) counts.insert(s, 0);
    for (const T& r : records)
      for (S s : _config.statuses)
        if (_config.statusHolds(s, r)) ++counts[s];
    offerCounts(std::move(counts), [records] { return records; });
  }
  // `records` is read only when a draft needs them: the owner's records as they stand then,
  // which the counts describe.
  void offerCounts(QHash<S, qsizetype> counts, RecordSource records) {
    _offered = std::move(records);
    if (counts == _counts) return;
    _counts = std::move(counts);
    ++_countsRevision;
    _countsListeners.notify();
  }

  // ---- which records pass ----
  RecordPredicate<T> shows() const {
    RecordPredicate<T> matcher = matcherOf(_conditions, this->filters());
    if (_status == _config.statuses.front() && !matcher) return nullptr;
    return [status = _status, holds = _config.statusHolds, matcher](const T& record) {
      return holds(status, record) && (!matcher || matcher(record));
    };
  }
  QList<T> apply(const QList<T>& records) const {
    const RecordPredicate<T> pass = shows();
    if (!pass) return records;
    QList<T> out;
    for (const T& r : records)
      if (pass(r)) out.append(r);
    return out;
  }

  // ---- editing ----
  void addCondition(const Condition& c) {
    if (_conditions.contains(c)) return;
    setConditions(_conditions + QList<Condition>{c});
  }
  void removeCondition(const Condition& c) {
    const qsizetype at = _conditions.indexOf(c);
    if (at < 0) return;
    QList<Condition> next = _conditions;
    next.removeAt(at);
    setConditions(std::move(next));
  }
  void replace(const Editing& old, const Condition& next) {
    if (const auto* f = std::get_if<RecordFilter>(&old)) {
      this->remove(*f);
      addCondition(next);
      return;
    }
    const auto* c = std::get_if<Condition>(&old);
    if (!c) return;
    const qsizetype at = _conditions.indexOf(*c);
    if (at >= 0 && !_conditions.contains(next)) {
      QList<Condition> list = _conditions;
      list[at] = next;
      setConditions(std::move(list));
      return;
    }
    removeCondition(*c);
    addCondition(next);
  }
  void onlyCondition(const Condition& c) {
    QList<Condition> next;
    for (const Condition& x : _conditions)
      if (x.excludes || x.field != c.field) next.append(x);
    next.append(c);
    setConditions(std::move(next));
  }
  void only(const QString& app) {
    const std::optional<F> appField = fieldOf(RecordFacetKind::app);
    QList<Condition> next;
    for (const Condition& x : _conditions)
      if (x.excludes || !appField || x.field != *appField) next.append(x);
    _conditions = std::move(next);
    clear();
    this->add(RecordFilter{RecordFacetKind::app, app});
    this->_listeners.notify();
  }
  // Removes every facet filter of kind app.
  void clear() {
    for (const RecordFilter& f : QList<RecordFilter>(this->filters()))
      if (f.kind == RecordFacetKind::app) this->remove(f);
  }
  void clearConditions() {
    _conditions = {};
    for (const RecordFilter& f : QList<RecordFilter>(this->filters())) this->remove(f);
    this->_listeners.notify();
  }

  // ---- the condition dialog ----
  FieldDraft<T, F> draftOn(F field, const Editing& editing = {}) const {
    QList<Condition> rest;
    for (const Condition& c : _conditions)
      if (!std::holds_alternative<Condition>(editing) || !(c == std::get<Condition>(editing))) rest.append(c);
    QList<RecordFilter> restFilters;
    for (const RecordFilter& f : this->filters())
      if (!std::holds_alternative<RecordFilter>(editing) || !(f == std::get<RecordFilter>(editing)))
        restFilters.append(f);
    Rows rows = rowsOf(rest, restFilters);
    QList<RecordPredicate<T>> sameField;
    ConditionGroups<T> others;
    const QString key = textOf(field);
    for (const auto& group : rows.groups.groups()) {
      if (group.first == key)
        sameField = group.second;
      else
        for (const auto& p : group.second) others.add(group.first, p);
    }
    const RecordPredicate<T> remaining = conditionsMatcher<T, F>(rows.exclusions, others);

    FieldDraft<T, F> draft;
    draft.fieldRows = !sameField.isEmpty();
    QHash<QString, qsizetype> groupAt;
    QHash<QString, qsizetype> valueAt;
    for (const T& record : offered()) {
      QList<QString> suggested = _config.suggestedValuesOf ? _config.suggestedValuesOf(field, record) : QList<QString>{};
      if (suggested.isEmpty()) suggested = valuesOf(field, record);
      for (const QString& v : suggested) {
        if (v.isEmpty()) continue;
        const auto it = valueAt.constFind(v);
        if (it == valueAt.cend()) {
          valueAt.insert(v, draft.values.size());
          draft.values.append({v, v.toLower(), 1});
        } else {
          ++draft.values[*it].count;
        }
      }
      if (!_config.statusHolds(_status, record) || !remaining(record)) continue;
      const QString groupKey = valuesOf(field, record).join(QChar(0));
      auto g = groupAt.constFind(groupKey);
      if (g == groupAt.cend()) {
        g = groupAt.insert(groupKey, draft.groups.size());
        draft.groups.append({record, 0, 0});
      }
      bool holds = sameField.isEmpty();
      for (const auto& p : sameField) {
        if (p(record)) {
          holds = true;
          break;
        }
      }
      (holds ? draft.groups[*g].matched : draft.groups[*g].unmatched)++;
    }
    std::stable_sort(draft.values.begin(), draft.values.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });
    return draft;
  }

 private:
  using Rows = ConditionRows<T, F>;
  Rows rowsOf(const QList<Condition>& conditions, const QList<RecordFilter>& filters) const {
    Rows rows = conditionRows(conditions);
    for (const RecordFilter& f : filters) {
      const RecordFacet<T>* facet = this->facetOf(f.kind);
      if (!facet) continue;
      const std::optional<F> field = fieldOf(f.kind);
      const QString key = field ? textOf(*field) : textOf(f.kind);
      rows.groups.add(key, [facet = *facet, value = f.value](const T& record) { return facet.has(record, value); });
    }
    return rows;
  }
  RecordPredicate<T> matcherOf(const QList<Condition>& conditions, const QList<RecordFilter>& filters) const {
    Rows rows = rowsOf(conditions, filters);
    if (rows.exclusions.isEmpty() && rows.groups.isEmpty()) return nullptr;
    return conditionsMatcher<T, F>(std::move(rows.exclusions), std::move(rows.groups));
  }
  void setConditions(QList<Condition> conditions) {
    _conditions = std::move(conditions);
    this->_listeners.notify();
  }

  Config _config;
  S _status;
  QList<Condition> _conditions;
  QHash<S, qsizetype> _counts;
  int _countsRevision = 0;
  FilterListeners _countsListeners;
  RecordSource _offered;
};

// ---- the requests view's three controllers ----

enum class ConnectionStatus { all, active, failed };
enum class HttpRequestStatus { all, failed, rewritten };
enum class DnsStatus { all, failed, cached };

// A captured exchange failed: a 4xx, 5xx or failed class; without a class, a status of 400 or
// more, or none on a finished exchange.
bool mitmExchangeFailed(const QString& statusClass, qint64 status, bool pending);

using ConnectionFilters = ConditionFilterController<TrackerInfo, ConnectionField, ConnectionStatus>;
using DnsFilters = ConditionFilterController<DnsQuery, DnsField, DnsStatus>;
using HttpFilters = ConditionFilterController<MitmExchangeSummary, HttpField, HttpRequestStatus>;

std::unique_ptr<ConnectionFilters> connectionFilters();
std::unique_ptr<DnsFilters> dnsFilters();
std::unique_ptr<HttpFilters> httpFilters();
// The connection rows' counts, by status.
QHash<ConnectionStatus, qsizetype> connectionCountsOf(qsizetype all, qsizetype active, qsizetype failed);
// Repeats merge on the connection list while it shows failed connections.
inline bool mergesRepeats(const ConnectionFilters& filters) { return filters.status() == ConnectionStatus::failed; }
// The empty list's title for a status.
QString connectionEmptyLabel(ConnectionStatus status);
// Counts in the condition dialog: 1,234.
QString conditionCountText(qsizetype count);

}  // namespace ov

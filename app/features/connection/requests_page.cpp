/*
 * Coordinates the connection, DNS and HTTP lists of one page with their filters and a shared
 * search text. Changes in a list flow to its filter as counts or items, and changes in the
 * connection filter flow back as a new row predicate. Connection and DNS updates reach their list
 * only while its segment is shown; otherwise the segment is marked stale and read again when it is
 * selected. The page's listeners capture the page itself, so dispose has to run before it is
 * destroyed.
 */
#include "app/features/connection/requests_page.h"

#include "app/models/connection_query.h"
#include "app/providers/app_state.h"
#include "app/providers/state/container.h"

namespace ov {

// The rows are built from the member _hooks, because the parameter has been moved from by then;
// _hooks must therefore stay declared before _rows.
RequestsPage::RequestsPage(ProviderContainer& container, RequestsSegment segment, ConnectionStatus status, Hooks hooks)
    : _hooks(std::move(hooks)), _segment(segment), _rows(std::make_unique<ConnectionRows>(_hooks.rows)) {
  // The filter gets the new counts before the hook runs, so the hook finds both up to date.
  _rowsListener = _rows->addListener([this] {
    offerCounts();
    _hooks.rowsChanged();
  });
  _dnsFeedListener = _dnsFeed->addListener([this] { offerDns(); });
  _httpFeedListener = _httpFeed->addListener([this] { offerHttp(); });
  _connectionFilter->setStatus(status);
  // The opening status narrows the rows from the first frame: the log may already hold
  // connections that ended before the page opened. Set before the rows first follow the log,
  // so that they sort what they hold once.
  applyFilter();
  follow(container);
  // Added last, so that the filter's opening status does not run showWhere on top of the direct
  // applyFilter call.
  _filterListener = _connectionFilter->listeners().add([this] { showWhere(); });
}

RequestsPage::~RequestsPage() = default;

int RequestsPage::addListener(std::function<void(Change)> listener) {
  _listeners.emplace(_nextListener, std::move(listener));
  return _nextListener++;
}

void RequestsPage::notify(Change change) const {
  // Works on a copy, so a listener may add another during the call; the new one hears of the next
  // change first.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners) listener(change);
}

void RequestsPage::dispose() {
  _rows->removeListener(_rowsListener);
  _dnsFeed->removeListener(_dnsFeedListener);
  _httpFeed->removeListener(_httpFeedListener);
  _connectionFilter->listeners().remove(_filterListener);
  // Comes after its listener is removed, so nothing the feed does while closing reaches the page.
  _httpFeed->dispose();
}

// Looks at the applied search, not the typed one: text entered on another segment does not count
// until the connections take it over. Blank text and the status alone do not count either.
bool RequestsPage::filtered() const { return !_appliedSearch.trimmed().isEmpty() || _connectionFilter->narrowsPastStatus(); }

std::optional<TrackerInfo> RequestsPage::infoOf(ProviderContainer& container, const QString& id) const {
  // The current log wins; the rows' own copy answers for a connection the log does not return.
  if (std::optional<TrackerInfo> info = container.read(requestsProvider)[id]) return info;
  return _rows->heldInfoOf(id);
}

// ---- filters and counts

void RequestsPage::offerCounts() {
  // The callback passed below holds a plain pointer to the rows and must not be called after they
  // are gone.
  const ConnectionCounts counts = _rows->counts();
  // The held records are copied only when the condition dialog drafts on them.
  _connectionFilter->offerCounts(connectionCountsOf(counts.all, counts.active, counts.failed),
                                 [rows = _rows.get()] { return rows->held(); });
}

void RequestsPage::offerDns() {
  const QList<DnsQuery>& items = _dnsFeed->items();
  // The feed may notify without new items, as after a search, and the same list object is then not
  // offered twice. Keeping a copy also keeps its data block alive, so a later list cannot be
  // mistaken for it.
  if (_dnsOffered && _dnsOffered->isSharedWith(items)) return;
  _dnsOffered = items;
  _dnsFilter->offer(items);
  _hooks.dnsOffered(items);
}

void RequestsPage::offerHttp() {
  const QList<MitmExchangeSummary>& items = _httpFeed->items();
  if (_httpOffered && _httpOffered->isSharedWith(items)) return;
  _httpOffered = items;
  _httpFilter->offer(items);
}

void RequestsPage::search(const QString& text) {
  // Kept for every segment but applied to the shown one; the others take it when they are
  // selected.
  _searchText = text;
  searchShown();
}

void RequestsPage::searchShown() {
  switch (_segment) {
    case RequestsSegment::dns: _dnsFeed->search(_searchText); break;
    case RequestsSegment::http: _httpFeed->search(_searchText); break;
    case RequestsSegment::connections:
      // Applying the filter also notifies, so coming back with unchanged text skips it.
      if (_searchText != _appliedSearch) showWhere();
      break;
  }
}

void RequestsPage::showWhere() {
  // Has to precede the notification, since filtered() reads the search text applied here.
  applyFilter();
  // The list's empty text and filtered flag follow the filter.
  notify(Change::connections);
}

void RequestsPage::applyFilter() {
  _appliedSearch = _searchText;
  const std::optional<RecordPredicate<TrackerInfo>> query = trackerInfoQueryMatcher(_searchText);
  const RecordPredicate<TrackerInfo> shows = _connectionFilter->shows();
  // With both a query and a filter predicate a record must pass both; with one, that one is used
  // directly. With neither, the empty predicate is passed on.
  ConnectionRows::Filter filter;
  if (query && shows)
    filter = [query = *query, shows](const TrackerInfo& info) { return query(info) && shows(info); };
  else if (query)
    filter = *query;
  else
    filter = shows;
  _rows->showWhere(std::move(filter), mergesRepeats(*_connectionFilter) ? ConnectionRows::RepeatKey(trackerRepeatKeyOf) : nullptr);
}

// ---- keeping the lists fresh

void RequestsPage::refresh(ProviderContainer& container) {
  // Off screen only a mark is left, however many updates arrive; setSegment then reads the log
  // once.
  if (_segment == RequestsSegment::connections)
    _rows->update(container.read(requestsProvider));
  else
    _staleSegments.insert(RequestsSegment::connections);
}

void RequestsPage::setDnsQueries(const QList<DnsQuery>& queries) {
  // The passed list can be dropped when DNS is not shown, because setSegment fetches the current
  // one from the provider.
  if (_segment == RequestsSegment::dns)
    _dnsFeed->offer(queries);
  else
    _staleSegments.insert(RequestsSegment::dns);
}

void RequestsPage::follow(ProviderContainer& container) { _rows->follow(container.read(requestsProvider)); }

void RequestsPage::followDns(ProviderContainer& container) {
  // Set before the queries are offered, so that the feed takes them in its following state.
  _dnsFeed->setFollowing(true);
  setDnsQueries(container.read(dnsQueriesProvider).list());
}

bool RequestsPage::setSegment(RequestsSegment segment, ProviderContainer& container) {
  if (segment == _segment) return false;
  // Set before notifying and searching, as both depend on the current segment. The search text
  // goes in before the catch-up, so newly read records meet the current search.
  _segment = segment;
  notify(Change::segment);
  searchShown();
  // Erasing tells whether the segment was stale and clears the mark in one step, so each mark
  // causes one catch-up.
  if (_staleSegments.erase(segment) > 0) {
    if (segment == RequestsSegment::connections) _rows->catchUp(container.read(requestsProvider));
    if (segment == RequestsSegment::dns) _dnsFeed->offer(container.read(dnsQueriesProvider).list());
  }
  return true;
}

// ---- narrowing from a connection's menu

void RequestsPage::onlyApp(const TrackerInfo& info) { _connectionFilter->only(info.metadata.process); }

void RequestsPage::hideHost(const TrackerInfo& info) {
  // A connection without a host is matched by its title. The condition uses contains, so a value
  // "b.c" also covers "a.b.c".
  const QString& value = info.metadata.host.isEmpty() ? info.title() : info.metadata.host;
  _connectionFilter->addCondition(ConnectionFilters::Condition(ConnectionField::host, value, true, ConditionMatch::contains));
}

}  // namespace ov

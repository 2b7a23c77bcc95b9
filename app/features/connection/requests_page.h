#pragma once

// The requests page's state and its logic, apart from its views: the segment in front, the
// search, the connection rows with their filter and counts, the DNS queries and the captured
// HTTP exchanges with theirs, and which segments fell behind while another was in front. The
// page's view watches it (addListener) and keeps what belongs to the toolkit: the selections,
// the detail sheet, the split, the scroll positions and the list views built from this.

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/features/connection/condition_filters.h"
#include "app/features/connection/connection_poller.h"
#include "app/features/connection/connection_rows.h"
#include "app/features/connection/dns_query_feed.h"
#include "app/features/connection/http_request_feed.h"
#include "app/features/connection/requests_segment.h"
#include "app/models/common/dns_query.h"

namespace ov {

class ProviderContainer;

class RequestsPage final {
 public:
  // What the page's views do when the records change under them.
  struct Hooks {
    ConnectionRows::Hooks rows;
    // After the rows changed and their counts reached the filter.
    std::function<void()> rowsChanged = [] {};
    // After the DNS filter was offered the feed's queries.
    std::function<void(const QList<DnsQuery>& queries)> dnsOffered = [](const QList<DnsQuery>&) {};
  };

  // Opens on `segment` with the connections narrowed to `status` from the first rows, which
  // follow the container's connection log.
  RequestsPage(ProviderContainer& container, RequestsSegment segment, ConnectionStatus status, Hooks hooks);
  ~RequestsPage();
  RequestsPage(const RequestsPage&) = delete;
  RequestsPage& operator=(const RequestsPage&) = delete;

  // ---- watching ----
  enum class Change {
    segment,      // another segment is in front
    connections,  // the connections are shown by another search or filter
  };
  // Told in order of adding.
  int addListener(std::function<void(Change)> listener);
  void removeListener(int id) { _listeners.erase(id); }

  // ---- reading ----
  RequestsSegment segment() const { return _segment; }
  ConnectionRows& rows() { return *_rows; }
  ConnectionFilters& connectionFilter() { return *_connectionFilter; }
  DnsQueryFeed& dnsFeed() { return *_dnsFeed; }
  DnsFilters& dnsFilter() { return *_dnsFilter; }
  // Shared: a read of the core's captures may outlive the page.
  const std::shared_ptr<HttpRequestFeed>& httpFeed() const { return _httpFeed; }
  HttpFilters& httpFilter() { return *_httpFilter; }
  ConnectionPoller& poller() { return _poller; }
  // The connections are narrowed past their status: by the search or a condition.
  bool filtered() const;
  // The connection in the log, else as the rows still hold it (ended and gone from the log).
  std::optional<TrackerInfo> infoOf(ProviderContainer& container, const QString& id) const;

  // ---- changing ----
  // The segment in front; a segment that fell behind catches up with the container. False when
  // it already was in front.
  bool setSegment(RequestsSegment segment, ProviderContainer& container);
  // The search of the segment in front; the others take it when they come to the front.
  void search(const QString& text);
  // The rows follow the log again from its newest.
  void follow(ProviderContainer& container);
  // The DNS list follows again, from the container's queries.
  void followDns(ProviderContainer& container);
  // The log changed: the rows take it while in front, else they are behind.
  void refresh(ProviderContainer& container);
  // The DNS queries changed: the feed takes them while in front, else it is behind.
  void setDnsQueries(const QList<DnsQuery>& queries);
  // Only the connections of the info's process.
  void onlyApp(const TrackerInfo& info);
  // No connection to the info's host (its title when it has none).
  void hideHost(const TrackerInfo& info);
  // Stops the feeds' work; the page is going.
  void dispose();

 private:
  void offerCounts();
  void offerDns();
  void offerHttp();
  void searchShown();
  void showWhere();
  void applyFilter();  // the search and the conditions into the rows, nothing rebuilt
  void notify(Change change) const;

  Hooks _hooks;
  std::map<int, std::function<void(Change)>> _listeners;
  int _nextListener = 1;
  RequestsSegment _segment;
  std::unique_ptr<ConnectionRows> _rows;
  std::unique_ptr<ConnectionFilters> _connectionFilter = connectionFilters();
  QString _searchText;
  QString _appliedSearch;
  std::unique_ptr<DnsQueryFeed> _dnsFeed = std::make_unique<DnsQueryFeed>();
  std::unique_ptr<DnsFilters> _dnsFilter = dnsFilters();
  std::optional<QList<DnsQuery>> _dnsOffered;
  std::shared_ptr<HttpRequestFeed> _httpFeed = std::make_shared<HttpRequestFeed>();
  std::unique_ptr<HttpFilters> _httpFilter = httpFilters();
  std::optional<QList<MitmExchangeSummary>> _httpOffered;
  std::set<RequestsSegment> _staleSegments;
  ConnectionPoller _poller;
  int _rowsListener = 0, _dnsFeedListener = 0, _httpFeedListener = 0, _filterListener = 0;
};

}  // namespace ov

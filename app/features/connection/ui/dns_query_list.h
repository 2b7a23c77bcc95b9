#pragma once

// The DNS segment's list of queries, newest on top, grouped by minute, filtered by the DNS filter
// and the search, and its rows; a row's menu can keep only its domain.
//
// Needs from the page: the feed and the DNS filter (the list rebuilds when either notifies), the
// scroll controller, the observable selected query, the select action, the follow action (the
// page's: following on, then the current queries offered again) and the row menu's items (the
// DNS detail's `dnsQueryMenuItems`, given the query and the keep-one-domain action; none: no menu).

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/features/connection/condition_filters.h"
#include "app/features/connection/dns_query_feed.h"
#include "app/features/connection/ui/record_list_selection.h"
#include "app/l10n/l10n.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

// "No DNS queries yet", "No failed DNS queries", "No DNS queries answered from cache".
QString dnsEmptyLabel(const AppLocalizations& l10n, DnsStatus status);
// The list's key of a query: its id, else its domain, type and time.
QString dnsQueryKey(const DnsQuery& query);
// Keeps only `domain`: an inclusive equals condition on the domain field replaces the other
// inclusive domain conditions; exclusions and other fields stay.
void onlyDomain(DnsFilters& filter, const QString& domain);

using SelectedQuery = std::shared_ptr<tk::ValueListenable<std::optional<DnsQuery>>>;
using DnsMenuItems = std::function<std::vector<tavik::PopupMenuItem>(tk::BuildContext&, const DnsQuery&,
                                                                     std::function<void()> onlyDomain)>;

class DnsQueryList final : public tk::StatefulWidget {
 public:
  DnsQueryList(DnsQueryFeed& feed, DnsFilters& filter, tk::ScrollControllerRef controller, SelectedQuery selected,
               std::function<void(const DnsQuery&)> select, std::function<void()> follow, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), feed(feed), filter(filter), controller(std::move(controller)),
        selected(std::move(selected)), select(std::move(select)), follow(std::move(follow)) {}
  DnsQueryFeed& feed;
  DnsFilters& filter;
  tk::ScrollControllerRef controller;
  SelectedQuery selected;
  std::function<void(const DnsQuery&)> select;
  std::function<void()> follow;
  DnsMenuItems menuItems;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Record-type well, domain title, the summary with failure, initiator and cache labels, delay.
class DnsQueryRow final : public tk::StatelessWidget {
 public:
  DnsQueryRow(DnsQuery query, bool selected, std::function<void()> onTap, std::function<void()> keepDomain,
              tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), query(std::move(query)), selected(selected), onTap(std::move(onTap)),
        keepDomain(std::move(keepDomain)) {}
  DnsQuery query;
  bool selected;
  std::function<void()> onTap;
  std::function<void()> keepDomain;
  DnsMenuItems menuItems;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

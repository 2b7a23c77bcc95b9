#pragma once

// The detail of one DNS query: header (type well, domain, who asked, when, how long), why it
// failed, its answers, the connections it resolved and its fields; the sheet that shows it on a
// narrow page, and the menu of a query. Needs: a DnsQuery; related connections come from the
// connection log (requestsProvider, resolvedBy of the query's id).

#include <functional>
#include <vector>

#include "app/models/common/dns_query.h"
#include "app/models/common/tracker_info.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Copy domain; copy answers (with answers); "Only this domain" in its own section with `onOnlyDomain`.
std::vector<tavik::PopupMenuItem> dnsQueryMenuItems(tk::BuildContext& context, const DnsQuery& query,
                                                    std::function<void(const QString&)> onOnlyDomain = {});

class DnsQueryDetailView final : public tk::StatefulWidget {
 public:
  DnsQueryDetailView(DnsQuery query, bool showMenu, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), query(std::move(query)), showMenu(showMenu) {}
  DnsQuery query;
  bool showMenu;  // true in the pane; the sheet's bar carries the button
  std::function<void(const TrackerInfo&)> onOpenConnection;  // none: related rows open sheets
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Titled "DNS details", the query's menu in its bar.
class DnsQueryDetailSheet final : public tk::StatelessWidget {
 public:
  explicit DnsQueryDetailSheet(DnsQuery query, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), query(std::move(query)) {}
  DnsQuery query;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

void showDnsQueryDetail(tk::BuildContext& context, const DnsQuery& query);

}  // namespace ov

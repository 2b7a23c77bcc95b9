#pragma once

// The HTTP segment's list of captured exchanges, newest on top, grouped by minute, filtered by
// the HTTP filter and the search, and its rows. The page shows the segment only while its HTTP
// flag is on.
//
// Needs from the page: the feed and the HTTP filter (both the page's; the list rebuilds when
// either notifies), the scroll controller, the observable selected exchange id, the select
// action, and the message under the empty title (the no-hosts notice, or none).

#include <QString>

#include <functional>
#include <optional>

#include "app/features/connection/condition_filters.h"
#include "app/features/connection/http_request_feed.h"
#include "app/features/connection/ui/record_list_selection.h"
#include "app/l10n/l10n.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The empty list's title: "No HTTP requests yet", "No failed HTTP requests", "No rewritten HTTP
// requests".
QString httpEmptyLabel(const AppLocalizations& l10n, HttpRequestStatus status);

using SelectedExchange = std::shared_ptr<tk::ValueListenable<std::optional<qint64>>>;

class HttpRequestList final : public tk::StatefulWidget {
 public:
  HttpRequestList(HttpRequestFeed& feed, HttpFilters& filter, tk::ScrollControllerRef controller, SelectedExchange selected,
                  std::function<void(const MitmExchangeSummary&)> select, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), feed(feed), filter(filter), controller(std::move(controller)),
        selected(std::move(selected)), select(std::move(select)) {}
  HttpRequestFeed& feed;
  HttpFilters& filter;
  tk::ScrollControllerRef controller;
  SelectedExchange selected;
  std::function<void(const MitmExchangeSummary&)> select;
  std::optional<QString> emptyMessage;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Method well, path (or URL) title, host with duration and mark labels, status and size.
class HttpRequestRow final : public tk::StatelessWidget {
 public:
  HttpRequestRow(MitmExchangeSummary exchange, bool selected, std::function<void()> onTap, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), exchange(std::move(exchange)), selected(selected), onTap(std::move(onTap)) {}
  MitmExchangeSummary exchange;
  bool selected;
  std::function<void()> onTap;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

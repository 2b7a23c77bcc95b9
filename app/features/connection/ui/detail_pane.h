#pragma once

// The wide requests page's pane beside its list: the selected connection, HTTP exchange or DNS
// query on a rounded card, or an invitation to select one. Needs: the segment, the page's three
// selections (observables it listens to), its ConnectionRows, the detail title and the page's
// action that opens a connection from inside a DNS detail; the exchange view is the page's
// builder (none while the HTTP segment is off).

#include <QString>

#include <functional>
#include <optional>

#include "app/features/connection/ui/connection_detail.h"
#include "app/features/connection/ui/requests_segment.h"
#include "app/models/common/dns_query.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

namespace ov {

using SelectedDnsQuery = tk::ValueNotifier<std::optional<DnsQuery>>;
using SelectedExchangeId = tk::ValueNotifier<std::optional<qint64>>;  // the exchange id

class RequestsDetailPane final : public tk::StatefulWidget {
 public:
  RequestsDetailPane(RequestsSegment segment, SelectedConnection* selectedConnection, ConnectionRows* rows,
                     SelectedDnsQuery* selectedQuery, SelectedExchangeId* selectedExchange, QString title,
                     std::function<void(const TrackerInfo&)> openConnection, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), segment(segment), selectedConnection(selectedConnection), rows(rows),
        selectedQuery(selectedQuery), selectedExchange(selectedExchange), title(std::move(title)),
        openConnection(std::move(openConnection)) {}
  RequestsSegment segment;
  SelectedConnection* selectedConnection;
  ConnectionRows* rows;
  SelectedDnsQuery* selectedQuery;
  SelectedExchangeId* selectedExchange;
  QString title;
  std::function<void(const TrackerInfo&)> openConnection;
  std::function<tk::WidgetRef(qint64 exchangeId)> exchangeView;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

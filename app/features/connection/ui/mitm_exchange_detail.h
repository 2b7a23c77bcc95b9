#pragma once

// The view of one captured HTTP exchange, read by id (mitmExchangeProvider, fetched again while
// pending): its header, the Overview tab (basic info, timing, matched rules, the owning
// connection) and the Request and Response tabs (headers, then the body section), the exchange
// menu, and the hold that keeps the bodies read while the view is open. Embedded in the requests
// page's pane, or a sheet of its own. Needs: the exchange id; the owning connection comes from
// the connection log (requestsProvider), local modules from the module store.

#include <QtGlobal>

#include <functional>

#include "app/models/capture_records.h"
#include "app/models/common/tracker_info.h"
#include "toolkit/widgets/component.h"

namespace ov {

class MitmExchangeView final : public tk::StatefulWidget {
 public:
  MitmExchangeView(qint64 exchangeId, bool embedded, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), exchangeId(exchangeId), embedded(embedded) {}
  qint64 exchangeId;
  bool embedded;                 // in the pane (the detail carries the menu button), else a sheet
  bool showConnection = true;    // the overview may show the connection that carried it
  std::function<void(const TrackerInfo&)> onOpenConnection;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The tabbed detail of an exchange at hand; `menuButton` (none: no button) ends its header.
class MitmExchangeDetail final : public tk::StatelessWidget {
 public:
  MitmExchangeDetail(MitmExchange exchange, tk::WidgetRef menuButton, bool showConnection,
                     std::function<void(const TrackerInfo&)> onOpenConnection, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), exchange(std::move(exchange)), menuButton(std::move(menuButton)),
        showConnection(showConnection), onOpenConnection(std::move(onOpenConnection)) {}
  MitmExchange exchange;
  tk::WidgetRef menuButton;
  bool showConnection;
  std::function<void(const TrackerInfo&)> onOpenConnection;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

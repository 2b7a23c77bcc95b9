#pragma once

// The connections segment's list: the rows of ConnectionRows under minute headers, newest on
// top, one TrackerInfoItem per shown connection with its repeat count (×n while folding). Rows
// keep their built view across polls; while the rows catch up, a row defers taking new details
// through the rows' staggered notifier, a few rows a frame.
//
// Needs from the page: the rows (the page owns and updates them), the staggered notifier they
// prod, the scroll controller, whether anything narrows the list beyond the status, the status
// (for the empty text), the detail title, the close action, the follow action (the rows follow
// the current log) and optionally the leading well. Above it the page places TrackerSelection,
// TrackerClock and TrackerMenuScope as it needs.

#include <QString>

#include "app/common/ui/staggered_notifier.h"
#include "app/features/connection/condition_filters.h"
#include "app/features/connection/connection_rows.h"
#include "app/features/connection/ui/tracker_info_item.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

// What every row of the list is given besides its connection.
struct TrackerRowConfig {
  QString title;          // of the detail a row opens
  TrackerAction onClose;  // none: no close item
  TrackerAction onOpen;   // without a TrackerSelection above: opens the detail
  TrackerLeading leading;  // the app well; none: no leading part
};

class ConnectionList final : public tk::StatefulWidget {
 public:
  ConnectionList(ConnectionRows& rows, StaggeredNotifier& notifier, tk::ScrollControllerRef controller,
                 tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), rows(rows), notifier(notifier), controller(std::move(controller)) {}
  ConnectionRows& rows;
  StaggeredNotifier& notifier;
  tk::ScrollControllerRef controller;
  bool filtered = false;
  ConnectionStatus status = ConnectionStatus::all;
  TrackerRowConfig row;
  std::function<void()> onFollow;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The row holder of one connection: keeps its TrackerInfoItem until it takes new details.
class _TrackerInfoRow final : public tk::StatefulWidget {
 public:
  _TrackerInfoRow(ConnectionRows& rows, StaggeredNotifier& notifier, QString id, TrackerInfo details,
                  TrackerRowConfig config, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), rows(rows), notifier(notifier), id(std::move(id)),
        details(std::move(details)), config(std::move(config)) {}
  ConnectionRows& rows;
  StaggeredNotifier& notifier;
  QString id;
  TrackerInfo details;
  TrackerRowConfig config;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

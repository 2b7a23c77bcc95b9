#pragma once

// The detail of one tracked connection: its header (well, title, lifetime line, close and menu
// actions), the "Timeline" and "Info" tabs; the selection scope that lets the requests page
// open a connection beside its list; the view that follows the selected id in the log; and the
// sheet that shows a connection where there is no selection.
// Needs: a TrackerInfo, or a selected id with the page's ConnectionRows; reads the connection
// log (requestsProvider, for that id alone), the groups (groupsProvider) and delays
// (delayProvider); close comes from the nearest TrackerMenuScope, the well from TrackerWellScope.

#include <QString>

#include <functional>
#include <optional>

#include "app/features/connection/connection_rows.h"
#include "app/features/connection/ui/record_list_selection.h"
#include "app/features/connection/ui/tracker_open.h"
#include "app/models/common/tracker_info.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

// The sheet: the menu actions of the nearest scope are read now and kept for it.
void showTrackerInfoDetail(tk::BuildContext& context, const TrackerInfo& info, const QString& title);

class TrackerInfoHeader final : public tk::StatelessWidget {
 public:
  TrackerInfoHeader(TrackerInfo info, bool showMenu, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)), showMenu(showMenu) {}
  TrackerInfo info;
  bool showMenu;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// "Path": process, rule, then the chain from the group the rule chose down to the node.
class TrackerPathSection final : public tk::StatefulWidget {
 public:
  TrackerPathSection(TrackerInfo info, bool atTop, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), info(std::move(info)), atTop(atTop) {}
  TrackerInfo info;
  bool atTop;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The information tab: failure, path, traffic and address; two columns from 760 px on.
class TrackerInfoTab final : public tk::StatelessWidget {
 public:
  explicit TrackerInfoTab(TrackerInfo info, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)) {}
  TrackerInfo info;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static constexpr double kWide = 760;
};

class TrackerInfoDetailView final : public tk::StatelessWidget {
 public:
  TrackerInfoDetailView(TrackerInfo info, bool showMenu, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)), showMenu(showMenu) {}
  TrackerInfo info;
  bool showMenu;  // the header carries the more-actions button
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The selected connection's detail while the log or the rows hold it; nothing otherwise.
class TrackerSelectedDetail final : public tk::StatefulWidget {
 public:
  TrackerSelectedDetail(SelectedConnection* selected, ConnectionRows* rows, QString title, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), selected(selected), rows(rows), title(std::move(title)) {}
  SelectedConnection* selected;
  ConnectionRows* rows;
  QString title;  // the region's accessibility label
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The narrow layout's sheet page: the selected detail under a bar titled `title` whose leading
// button goes back to the list (or closes the sheet it opened).
class TrackerInfoDetailSheet final : public tk::StatelessWidget {
 public:
  TrackerInfoDetailSheet(SelectedConnection* selected, ConnectionRows* rows, QString title, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), selected(selected), rows(rows), title(std::move(title)) {}
  SelectedConnection* selected;
  ConnectionRows* rows;
  QString title;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

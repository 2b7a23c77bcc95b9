#pragma once

// One row of the connections list and the texts that rows and details share: the target text
// with its labels, the rule text, and the row's context menu.
//
// TrackerInfoItem needs: the connection as the row was built with it, the page's close action
// (or none), the title of the detail it opens, what opens the detail without a selection above
// (the page's sheet), a function giving the newest record (the rows'
// heldInfoOf, else the row's own), the rows' staggered notifier (fired on every update) by
// which the trailing traffic refreshes, and optionally the leading well (the page's app well).
// Above it may stand a TrackerSelection (the row shows and takes the selection), a TrackerClock
// (lifetimes tick), TrackerRepeats (the ×n label) and a TrackerMenuScope (menu actions).

#include <QString>

#include <functional>
#include <vector>

#include "app/common/ui/staggered_notifier.h"
#include "app/features/connection/ui/tracker_labels.h"
#include "app/models/common/tracker_info.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

namespace ov {

using TrackerAction = std::function<void(const TrackerInfo&)>;
using TrackerLeading = std::function<tk::WidgetRef(tk::BuildContext&, const TrackerInfo&)>;

// The row's menu: close (open connections, with onClose), copy host or copy destination, then
// "Only this app" and "Hide this host" when the page's menu scope offers them.
std::vector<tavik::PopupMenuItem> trackerInfoMenuItems(tk::BuildContext& context, const TrackerInfo& info,
                                                       const TrackerAction& onClose);

// One RecordLabel per tracker label.
std::vector<tk::WidgetRef> trackerLabelViews(const QList<TrackerLabel>& labels);

// "host:443" (the port in onSurfaceVariant) with the connection's labels 6 px after it; the
// labels keep their natural width, the text takes what is left.
class TrackerTargetText final : public tk::StatelessWidget {
 public:
  explicit TrackerTargetText(TrackerInfo info, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)) {}
  TrackerInfo info;
  static constexpr double kGap = 6;  // logical px
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The rule (or "Global mode" / "No rule") in onSurfaceVariant, then the payload.
class TrackerRuleText final : public tk::StatelessWidget {
 public:
  explicit TrackerRuleText(TrackerInfo info, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)) {}
  TrackerInfo info;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class TrackerInfoItem final : public tk::StatelessWidget {
 public:
  TrackerInfoItem(TrackerInfo info, TrackerAction onClose, QString title, std::function<TrackerInfo()> latest,
                  StaggeredNotifier* notifier, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)), onClose(std::move(onClose)), title(std::move(title)),
        latest(std::move(latest)), notifier(notifier) {}
  TrackerInfo info;
  TrackerAction onClose;
  QString title;
  std::function<TrackerInfo()> latest;
  StaggeredNotifier* notifier;  // none: the traffic is built once
  TrackerLeading leading;       // none: no leading part
  TrackerAction onOpen;         // without a TrackerSelection above: opens the detail (a sheet)
  static constexpr double kWell = 40;  // logical px
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The title: the host, else the destination endpoint.
  static QString titleOf(const TrackerInfo& info);
};

}  // namespace ov

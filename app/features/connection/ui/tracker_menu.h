#pragma once

// The connection actions a page offers to the menus beneath it, and the menus built from them.
// The scope never rebuilds its dependants: a menu reads the actions when it opens.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/models/common/tracker_info.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

struct TrackerMenuActions {
  using Action = std::function<void(const TrackerInfo&)>;
  Action close;     // closes the connection
  Action onlyApp;   // narrows the list to the connection's process
  Action hideHost;  // hides connections whose host contains the connection's title
};

class TrackerMenuScope final : public tk::InheritedWidget {
 public:
  TrackerMenuScope(TrackerMenuActions actions, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), actions(std::move(actions)) {}
  TrackerMenuActions actions;
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  // The nearest scope's actions, or none; the caller does not come to depend on the scope.
  static const TrackerMenuActions* of(const tk::BuildContext& context);
};

// A menu entry whose tap copies `text` (clipboard and copy notice), opening `section` if given.
tavik::PopupMenuItem copyMenuItem(const QString& label, QString text,
                                  std::optional<tavik::PopupMenuSection> section = std::nullopt);
// The menu of a connection's detail view: copy host, copy destination (each when not empty),
// copy summary (as it reads when the menu is built).
std::vector<tavik::PopupMenuItem> trackerDetailMenuItems(tk::BuildContext& context, const TrackerInfo& info);

}  // namespace ov

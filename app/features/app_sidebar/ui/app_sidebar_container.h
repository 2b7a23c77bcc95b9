#pragma once

// The home shell beside the navigation sidebar on wide layouts: the sidebar on the chrome
// surface (translucent with the title bar while a backdrop effect is active), the width it
// takes published for the pages, the page switched without losing the keyboard focus, and the
// sidebar's labels folded and unfolded by the user.

#include <memory>

#include "app/models/state.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/component.h"

namespace ov {

class AppSidebarContainer final : public tk::StatefulWidget {
 public:
  explicit AppSidebarContainer(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;  // the home shell
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The sidebar itself: one destination per navigation item, labels only in the desktop mode with
// `sidebarExpanded` set, and the fold button only in the desktop mode.
class _Sidebar final : public tk::StatefulWidget {
 public:
  _Sidebar(QList<NavigationItem> items, qint64 currentIndex, ViewMode viewMode, std::function<void(int)> onSelected)
      : items(std::move(items)), currentIndex(currentIndex), viewMode(viewMode), onSelected(std::move(onSelected)) {}
  QList<NavigationItem> items;
  qint64 currentIndex;
  ViewMode viewMode;
  std::function<void(int)> onSelected;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

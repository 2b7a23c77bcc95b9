#pragma once

// The tabbed form of the proxies page: the group tabs over swipeable pages, one grid of proxy
// cards per group. The chosen tab is written back as the profile's current group; each group
// keeps its own scroll controller, and its scroll offset per profile in the page storage.

#include "app/features/proxies/proxies_page.h"
#include "app/models/common/group.h"
#include "app/models/state.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/tabs/tab_controller.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

#include <map>
#include <memory>

namespace ov {

// `jump` (optional) is the page's way to the jump to the selected proxy: the view answers it
// while it is mounted.
class ProxiesTabView final : public tk::StatefulWidget {
 public:
  explicit ProxiesTabView(std::shared_ptr<ProxiesTabJump> jump = nullptr, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), jump(std::move(jump)) {}
  std::shared_ptr<ProxiesTabJump> jump;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ProxiesTabViewState final : public tk::State<ProxiesTabView> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The group of the current tab, or none.
  std::optional<Group> currentGroup() const;
  // Scrolls the current group's page so that its selected proxy's row is at the top.
  void scrollToGroupSelected();

  tavik::TabController* tabController() const { return _tabController.get(); }
  int columns() const { return _columns; }
  tk::ScrollControllerRef scrollControllerOf(const QString& group) const;

 private:
  void _handleControllerState(const std::optional<ProxiesTabControllerState>& previous, const ProxiesTabControllerState& next);
  void _updateTabController(int length, int index);
  void _destroyTabController();
  void _tabControllerListener(std::optional<int> index = std::nullopt);
  std::optional<Group> _getGroup(int index) const;
  void _pruneScrollControllers(const QList<Group>& groups);
  tk::WidgetRef _buildPages(tk::BuildContext& context, double width, const ProxiesTabState& state);

  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
  std::unique_ptr<tavik::TabController> _tabController;
  tk::ListenerId _tabListener = 0;
  std::map<QString, tk::ScrollControllerRef> _scrollControllers;
  int _columns = 1;
  ProxiesLayout _layout = ProxiesLayout::standard;
};

// One tab page: the group's cards in a lazy grid of fixed-height rows.
class ProxyGroupView final : public tk::StatelessWidget {
 public:
  ProxyGroupView(Group group, tk::ScrollControllerRef controller, int columns, ProxyCardType cardType, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), group(std::move(group)), controller(std::move(controller)), columns(columns),
        cardType(cardType) {}
  Group group;
  tk::ScrollControllerRef controller;
  int columns;
  ProxyCardType cardType;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Animates `controller` to `offset` clamped to its extents, in 300 ms on the ease-out cubic
// curve; nothing without an attached position.
void animateScrollTo(const tk::ScrollControllerRef& controller, double offset);

}  // namespace ov

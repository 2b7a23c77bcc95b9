#pragma once

// The single scrolling list of all proxy groups: each group a pinned header over a body of
// proxy cards that unfolds under it, the groups in up to three lanes side by side. Every row and
// header has a fixed height, so group offsets and scroll targets are computed arithmetically.

#include "app/features/proxies/list_geometry.h"
#include "app/features/proxies/proxy_geometry.h"
#include "app/models/state.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

#include <map>

namespace ov {

class ProxiesListView final : public tk::StatefulWidget {
 public:
  explicit ProxiesListView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ProxiesListViewState final : public tk::State<ProxiesListView> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // Folds or unfolds a group: first brings its header into view, then stores the unfold set.
  void handleChange(const QString& groupName);
  // Scrolls so that the group's selected proxy's row lies just below the pinned header.
  void scrollToGroupSelected(const QString& groupName);

  const tk::ScrollControllerRef& controller() const { return _scroll; }
  const ListLayout& layout() const { return _layout; }
  // The group's offset from the top of the group area, from the unfold set (0: none).
  double groupOffset(const QString& groupName) const;
  tk::AnimationControllerRef motionOf(const QString& groupName) const;

 private:
  tk::AnimationControllerRef _motion(const QString& groupName, bool unfolded);
  void _handleUnfoldSet(const OrderedSet<QString>& previous, const OrderedSet<QString>& next);
  void _autoScrollToGroup(const QString& groupName);
  tk::WidgetRef _buildScroll(tk::BuildContext& context, double width);
  std::vector<tk::WidgetRef> _groupSlivers(tk::BuildContext& context, const Group& group, bool unfolded);

  // A group's slivers are made again only when what they show changed, so an unfold or a
  // selection rebuilds one section and not the whole list.
  struct SectionKey {
    Group group;
    bool unfolded = false;
    bool bodyShown = false;
    int columns = 1;
    double rowExtent = 0, headerHeight = 0, screenHeight = 0, spacing = 0, radius = 0;
    ProxyCardType cardType = ProxyCardType::standard;
    QRgb surface = 0, raised = 0;
    bool operator==(const SectionKey&) const = default;
  };
  struct Section {
    SectionKey key;
    std::vector<tk::WidgetRef> slivers;
  };
  std::map<QString, Section> _sections;

  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
  tk::ScrollControllerRef _scroll = std::make_shared<tk::ScrollController>();
  std::map<QString, tk::AnimationControllerRef> _motions;
  std::map<QString, tk::ListenerId> _statusListeners;
  ProxiesListState _state;
  ListLayout _layout;
  double _spacing = 0;
  double _headerHeight = 0;
  double _rowExtent = 0;
  double _screenHeight = 0;
};

// A group's header: its icon, name and selected proxy; unfolded, "Scroll to selected" and
// "Delay test"; folded, the group type; then the unfold chevron ("Collapse" / "Expand").
class ListHeader final : public tk::StatefulWidget {
 public:
  ListHeader(Group group, bool unfolded, tk::AnimationControllerRef motion, double floating, double lift,
             std::function<void()> onChange, std::function<void()> onScrollToSelected)
      : group(std::move(group)), unfolded(unfolded), motion(std::move(motion)), floating(floating), lift(lift),
        onChange(std::move(onChange)), onScrollToSelected(std::move(onScrollToSelected)) {}
  Group group;
  bool unfolded;
  tk::AnimationControllerRef motion;
  double floating;
  double lift;
  std::function<void()> onChange;
  std::function<void()> onScrollToSelected;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

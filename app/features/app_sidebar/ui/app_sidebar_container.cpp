/*
 * Places the navigation sidebar and the child side by side and keeps shared state in step with
 * what is laid out and picked. A build reads the navigation state and the window blur opacity, and
 * hands the items, the index and a callback to the inner sidebar widget. Picking a destination
 * runs back through select(), which writes the current page label. Layout flows the other way: the
 * width left for the content gives the width of the side, which is published once the frame has
 * ended. The focus node wrapped around the sidebar is shared by the build and select(), which uses
 * it to tell whether the focus was inside.
 */
#include "app/features/app_sidebar/ui/app_sidebar_container.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/motion/animated_visibility.h"
#include "app/tavik_ui/navigation/sidebar.h"
#include "app/tavik_ui/rows/separators.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

namespace {

// `data` without its padding on the start or the end side of the text direction.
tk::MediaQueryData withoutSidePadding(tk::MediaQueryData data, bool startSide, tk::TextDirection direction) {
  // The two flags agree exactly when the side is on the left: the start side in ltr (true == true)
  // or the end side in rtl (false == false). The end side in ltr compares false with true and
  // clears the right.
  const bool left = startSide == (direction == tk::TextDirection::ltr);
  if (left) {
    data.padding.left = 0;
    data.viewPadding.left = 0;
  } else {
    data.padding.right = 0;
    data.viewPadding.right = 0;
  }
  return data;
}

class SidebarState final : public tk::State<_Sidebar> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    // The value is not used. Watching it makes the build run again, and with it the label()
    // lookups below.
    _watches.watch(context, versionProvider);
    const bool expandedSetting = _watches.select(context, appSettingProvider, [](const auto& v) { return v.sidebarExpanded; });
    const bool desktop = widget().viewMode == ViewMode::desktop;
    std::vector<tavik::SidebarDestination> destinations;
    // Destinations keep the order of the items, so the index given to onSelected can be used on
    // the navigation items as it is.
    for (const NavigationItem& item : widget().items) destinations.push_back({item.glyph, label(item.label)});
    auto sidebar = tk::make<tavik::NavigationSidebar>(std::move(destinations), int(widget().currentIndex), expandedSetting && desktop,
                                                      widget().onSelected);
    // Outside the desktop mode onToggle stays unset, and the expanded flag above is false whatever
    // the setting says.
    if (desktop)
      sidebar->onToggle = [container = &StateScope::containerOf(context)] {
        // Flips the value passed in, not the one captured at build time, so two toggles before a
        // rebuild cancel out.
        container->notifier(appSettingProvider).update([](AppSettingProps p) {
          p.sidebarExpanded = !p.sidebarExpanded;
          return p;
        });
      };
    return sidebar;
  }

 private:
  StateWatches _watches{this};
};

class AppSidebarContainerState final : public tk::State<AppSidebarContainer> {
 public:
  // The node only marks the sidebar's part of the focus tree. It must not take the focus itself,
  // or the focus could rest on the frame and not on a row.
  void initState() override { _sidebarNode.setCanRequestFocus(false); }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const NavigationState navigation = _watches.watch(context, navigationStateProvider);
    const std::optional<double> opacity = _watches.watch(context, windowBlurProvider);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const tk::TextDirection direction = tk::Directionality::maybeOf(context).value_or(tk::TextDirection::ltr);
    const tk::MediaQueryData media = tk::MediaQuery::maybeOf(context) ? *tk::MediaQuery::maybeOf(context) : tk::MediaQueryData{};
    // In the mobile mode the sidebar stays in the row and is told to hide, which leaves
    // AnimatedVisibility in place to animate the change.
    const bool shown = navigation.viewMode != ViewMode::mobile;

    QColor chrome = tavik::ChromeSurfaceExt::chromeSurface(scheme);
    // An opacity such as 1.2 is cut to 1.0 before it becomes the alpha. Without one the chrome
    // colour keeps its own alpha.
    if (opacity) chrome.setAlphaF(float(std::clamp(*opacity, 0.0, 1.0)));
    // The sidebar's end side faces the content: its view padding there is not the sidebar's.
    auto pane = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
        tk::make<tk::MediaQuery>(withoutSidePadding(media, false, direction),
                                 tk::make<tk::Focus>(tk::make<_Sidebar>(navigation.navigationItems, navigation.currentIndex,
                                                                        navigation.viewMode, [this](int i) { select(i); }),
                                                     &_sidebarNode)),
        tk::make<tk::SizedBox>(1.0, std::nullopt, tk::ColoredBox(tavik::Divider::colorOf(context)))});
    pane->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto sidebar = tk::make<tavik::AnimatedVisibility>(shown, tavik::_VisibilityMotion::sidebar, tk::ColoredBox(chrome, pane));

    const double viewWidth = media.size.width();
    // The row gives the content what the sidebar leaves over, so the side's width is known only
    // here: a view of 1200 with 1000 left reports 200, the separator included.
    auto content = tk::make<tk::LayoutBuilder>([this, viewWidth](tk::BuildContext&, const tk::BoxConstraints& constraints) -> tk::WidgetRef {
      reportSideWidth(viewWidth - constraints.maxWidth);
      return tk::ClipRect(widget().child);
    });
    tk::WidgetRef body = content;
    // With the sidebar hidden the content reaches the start edge itself and needs the padding
    // there.
    if (shown) body = tk::make<tk::MediaQuery>(withoutSidePadding(media, true, direction), content);
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{sidebar, tk::make<tk::Expanded>(body)});
    row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // An opaque page colour behind the translucent chrome would hide the backdrop.
    const QColor background = opacity ? QColor(Qt::transparent) : tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::page, scheme);
    return tk::ColoredBox(background, row);
  }

 private:
  // Written after the frame: a state change during layout would rebuild mid-frame.
  void reportSideWidth(double width) {
    // Constraints wider than the view would give a negative width; zero is published for them.
    width = std::max(0.0, width);
    tk::Scheduler::instance().addPostFrameCallback(
        _guard.bind([this, width](tk::Duration) { StateScope::containerOf(context()).notifier(sideWidthProvider).setValue(width); }));
  }

  void select(int index) {
    ProviderContainer& container = StateScope::containerOf(context());
    // Read at the time of the call, as the list may have changed since the row was built. With
    // five items, index 5 is refused.
    const NavigationState navigation = container.read(navigationStateProvider);
    if (index < 0 || index >= navigation.navigationItems.size()) return;
    // Taken before the label is written, since the page change may move the focus.
    tk::FocusNode* focused = tk::FocusManager::instance().primaryFocus();
    const bool inSidebar = focused && focused->isDescendantOf(&_sidebarNode);
    container.notifier(currentPageLabelProvider).setValue(navigation.navigationItems[index].label);
    if (!inSidebar) return;
    // Keyboard navigation in the sidebar goes on after the page change, on the same row.
    tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this, focused](tk::Duration) {
      // Only a node still under the sidebar is touched: a row that left the tree is gone.
      const auto nodes = _sidebarNode.descendants();
      if (std::find(nodes.begin(), nodes.end(), focused) == nodes.end()) return;
      if (focused->canRequestFocus()) focused->requestFocus();
    }));
    // The callback runs after a frame, so one is requested in case nothing else asks for it.
    tk::Scheduler::instance().scheduleFrame();
  }

  tk::FocusNode _sidebarNode{QStringLiteral("AppSidebar")};
  StateWatches _watches{this};
  // Declared last and so destroyed first, while the focus node that the bound callbacks use still
  // exists.
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> AppSidebarContainer::createState() const { return std::make_unique<AppSidebarContainerState>(); }
std::unique_ptr<tk::StateBase> _Sidebar::createState() const { return std::make_unique<SidebarState>(); }

}  // namespace ov

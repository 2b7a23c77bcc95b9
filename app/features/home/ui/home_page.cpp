/*
 * Puts the root screen together and decides what a back request does. Once the view has a size,
 * HomePage nests the back scope, the sidebar, the shell and the paged view. A tap on the dock or
 * the bar only writes the current page label to the root container; the paged view listens to that
 * label and moves itself. Back keys and the mouse's back button find a page's navigator through
 * shownPageNavigator, while an attempt to pop the home route is caught by the guard and answered
 * by handleBack.
 */
#include "app/features/home/ui/home_page.h"

#include <cmath>

#include "app/common/l10n_labels.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"
#include "app/common/ui/route_back.h"
#include "app/features/app_sidebar/ui/app_sidebar_container.h"
#include "app/features/home/ui/home_page_view.h"
#include "app/common/ui/page_builders.h"
#include "app/manager/manager_ports.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/focus/page_traversal.h"
#include "app/tavik_ui/icons/animated_glyph.h"
#include "app/tavik_ui/motion/animated_visibility.h"
#include "app/tavik_ui/navigation/navigation_bar.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/page_storage.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

namespace {

QColor pageColour(tk::BuildContext& context) {
  return tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::page, tavik::BuildContextExtension::colorScheme(context));
}

// Left and right are cleared in every case, top and bottom only on request; the rest of the media
// data is copied unchanged. Without a media query above there is nothing to override, and the
// child is returned as it is.
tk::WidgetRef withoutPadding(tk::BuildContext& context, bool top, bool bottom, tk::WidgetRef child) {
  const tk::MediaQueryData* media = tk::MediaQuery::maybeOf(context);
  if (!media) return child;
  tk::MediaQueryData data = *media;
  // Both sets are cleared, or a descendant that reads viewPadding instead of padding would still
  // leave the space free.
  for (tk::EdgeInsets* insets : {&data.padding, &data.viewPadding}) {
    insets->left = insets->right = 0;
    if (top) insets->top = 0;
    if (bottom) insets->bottom = 0;
  }
  return tk::make<tk::MediaQuery>(data, std::move(child));
}

// The paged view over the items the current width offers.
class _PagesConsumer final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _PagesConsumerState final : public tk::State<_PagesConsumer> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const QList<NavigationItem> items = _watches.select(context, currentNavigationItemsStateProvider, [](const auto& v) { return v.value; });
    const bool mobile = _watches.watch(context, isMobileViewProvider);
    // Pages are built with this context, not with that of their slot. The builder runs in the
    // build of _HomePageView, which lies below this element, so the pointer is still good then.
    tk::BuildContext* home = &context;
    // Above the pages, so that a page's scroll offset survives a switch to another page.
    return tk::make<tk::PageStorage>(_bucket, tk::make<_HomePageView>(
                                                  [items, mobile, home](int i) -> tk::WidgetRef {
                                                    const NavigationItem& item = items[i];
                                                    return navigationPageFor(item, mobile, buildNavigationPage(item, *home));
                                                  },
                                                  items));
  }

 private:
  StateWatches _watches{this};
  // Held by the state so that a rebuild passes on the same bucket with the offsets saved in it.
  tk::PageStorageBucketRef _bucket = std::make_shared<tk::PageStorageBucket>();
};

class HomePageState final : public tk::State<HomePage> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    // Selecting one bool means that resizing the window rebuilds this widget only when the view
    // gains or loses its size.
    const bool sized = _watches.select(context, viewSizeProvider, [](const QSizeF& size) {
      // NaN > 0 is false, so NaN needs its own test to count as a size. A view of 0 by 600 is not
      // sized, one of NaN by 600 is.
      auto positive = [](double v) { return std::isnan(v) || v > 0; };
      return positive(size.width()) && positive(size.height());
    });
    if (!sized) return tk::ColoredBox(pageColour(context));
    return tk::make<HomeBackScopeContainer>(tk::make<AppSidebarContainer>(tk::make<_HomeShell>(tk::make<_PagesConsumer>())));
  }

 private:
  StateWatches _watches{this};
};

class HomeShellState final : public tk::State<_HomeShell> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const NavigationState navigation = _watches.watch(context, navigationStateProvider);
    const bool floating = _watches.select(context, appSettingProvider, [](const auto& v) { return v.floatingNavigationBar; });
    const bool mobile = navigation.viewMode == ViewMode::mobile;
    // At most one of the two is true, and in the wide layout neither is, since the sidebar does
    // the navigation there.
    const bool dockShown = mobile && floating, barShown = mobile && !floating;
    const QList<NavigationItem> items = navigation.navigationItems;
    // Turns a position into a label, because the stored state is a label and not an index. The
    // lambda has its own copy of the items, and an index outside it is ignored.
    auto select = [items](int i) {
      if (i >= 0 && i < items.size()) _HomeShell::_handleToPage(items[i].label);
    };
    const int current = int(navigation.currentIndex);

    std::vector<tavik::NavigationDockDestination> dockDestinations;
    std::vector<tavik::NavigationDestination> barDestinations;
    for (int i = 0; i < items.size(); ++i) {
      dockDestinations.push_back({items[i].glyph, label(items[i].label)});
      barDestinations.push_back({tk::make<tavik::AnimatedGlyph>(items[i].glyph, i == current), label(items[i].label)});
    }
    // The dock and the bar are both in the tree at all times and only their flag changes, so one
    // can animate out while the other animates in.
    auto dock = tk::make<tavik::AnimatedVisibility>(
        dockShown, tavik::_VisibilityMotion::bottomNavigation,
        tk::make<tavik::BarItemPresence>(tavik::_PresenceKind::held,
                                         tk::make<_NavigationPadding>(tk::make<tavik::NavigationDock>(std::move(dockDestinations), current, select))));
    auto bar = tk::make<tavik::AnimatedVisibility>(
        barShown, tavik::_VisibilityMotion::bottomNavigation,
        tk::make<_NavigationPadding>(tk::make<tavik::NavigationBar>(std::move(barDestinations), current, select)));

    // The pages keep their last content clear of the floating dock; the bar takes its own room.
    const double inset = dockShown ? tavik::NavigationDock::insetOf(context) : 0;
    // The inset is handed down through a scope and not applied as padding here, so the pages still
    // reach under the dock and can keep their own last content clear of it.
    auto body = tk::make<tk::FocusTraversalGroup>(
        tk::make<tavik::BottomInsetScope>(inset, tk::make<_BodyPadding>(mobile, widget().child)), std::make_shared<tavik::PageTraversalPolicy>());
    auto docked = tk::make<tk::Positioned>(dock);
    docked->left = docked->right = docked->bottom = 0;
    // The dock comes after the body so that it is painted over it. The bar stands outside the
    // stack, in the column below, and so takes its height away from the pages.
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(body), docked});
    stack->fit = tk::StackFit::expand;
    stack->clipBehavior = tk::Clip::hardEdge;
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(stack), bar});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return tk::ColoredBox(pageColour(context), column);
  }

 private:
  StateWatches _watches{this};
};

// The shown page's own navigator while it has something to go back to and nothing covers the
// home route; the root navigator's back keys handle the rest.
tk::NavigatorState* shownPageNavigator() {
  if (auto* root = tavik::rootNavigatorKey()->currentState<tk::NavigatorState>(); root && root->canPop()) return nullptr;
  tk::BuildContext* page = pageKeyOf(StateScope::rootContainer().read(shownPageLabelProvider))->currentContext();
  // In the mobile layout a page has no navigator of its own, so the lookup finds an enclosing one.
  // The root navigator was already found unable to pop, which makes the result null there.
  tk::NavigatorState* nav = page ? tk::Navigator::maybeOf(*page) : nullptr;
  return nav && nav->canPop() ? nav : nullptr;
}

}  // namespace

std::unique_ptr<tk::StateBase> _PagesConsumer::createState() const { return std::make_unique<_PagesConsumerState>(); }
std::unique_ptr<tk::StateBase> HomePage::createState() const { return std::make_unique<HomePageState>(); }
std::unique_ptr<tk::StateBase> _HomeShell::createState() const { return std::make_unique<HomeShellState>(); }

tk::WidgetRef HomeRoute::buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                   tk::AnimationRef<double> secondaryAnimation) {
  auto scope = tk::make<tk::Semantics>(tk::SemanticsProperties{}, tavik::CardPageRoute::buildPage(context, animation, secondaryAnimation));
  // The properties are empty; being a container is what gives the route a semantics node of its
  // own.
  scope->container = true;
  return scope;
}

void _HomeShell::_handleToPage(PageLabel label) { StateScope::rootContainer().notifier(currentPageLabelProvider).setValue(label); }

bool HomeBackScopeContainer::handleBack(tk::BuildContext& context) {
  ProviderContainer& container = StateScope::containerOf(context);
  tk::BuildContext* page = pageKeyOf(container.read(shownPageLabelProvider))->currentContext();
  // If the shown page is not built, its key has no context and the search starts from the home
  // context instead.
  if (tk::NavigatorState* nav = tk::Navigator::maybeOf(page ? *page : context); nav && nav->canPop()) {
    // maybePop and not pop, so that the route on top can still refuse. The request counts as
    // handled either way, and the app is not asked to close.
    nav->maybePop();
    return false;
  }
  // Without ports or a close handler the request is dropped, and the home route still stays.
  const auto ports = container.read(managerPortsProvider);
  if (ports && ports->handleClose) ports->handleClose();
  return false;
}

tk::WidgetRef HomeBackScopeContainer::build(tk::BuildContext&) const {
  auto guard = tk::make<tavik::PopGuard>(child, [](tk::BuildContext& c) {
    // The guard expects a future although handleBack answers at once, so the completer is already
    // complete when its future is returned.
    tk::Completer<bool> answer;
    answer.complete(handleBack(c));
    return answer.future();
  });
  // Back keys and the mouse's back button reach a page's own navigator from here.
  return tk::make<RouteBackScope>(shownPageNavigator, guard);
}

tk::WidgetRef _BodyPadding::build(tk::BuildContext& context) const {
  return mobile ? withoutPadding(context, false, true, child) : child;
}

tk::WidgetRef _NavigationPadding::build(tk::BuildContext& context) const { return withoutPadding(context, true, false, child); }

}  // namespace ov

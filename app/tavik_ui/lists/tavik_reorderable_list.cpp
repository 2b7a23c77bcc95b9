/*
 * Wraps the toolkit's reorderable sliver with the kit's defaults, and builds a complete scrolling
 * list from it. The view configures a SliverTavikReorderableList, joins it with the header and
 * footer through reorderableListSlivers, and shows the slivers in one viewport.
 */
#include "app/tavik_ui/lists/tavik_reorderable_list.h"

#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/lists/list_header.h"
#include "toolkit/scrolling/scroll_physics.h"

namespace tavik {

tk::WidgetRef SliverTavikReorderableList::build(tk::BuildContext&) const {
  auto list = tk::make<tk::SliverReorderableList>(itemBuilder, itemCount, onReorder);
  auto& l = static_cast<tk::SliverReorderableList&>(*list);
  l.itemExtent = itemExtent;
  l.estimatedExtent = estimatedExtent;
  l.proxyDecorator = proxyDecorator;
  l.autoScrollVelocityFactor = autoScrollVelocityFactor;
  // Top and bottom are dropped because this padding is repeated around each item; they would open
  // gaps between the rows.
  l.itemPadding = tk::EdgeInsets{itemPadding.left, 0, itemPadding.right, 0};
  return list;
}

tk::ScrollPhysicsRef TavikReorderableListView::effectivePhysics() const {
  if (controller) return nullptr;
  return std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr);
}

tk::WidgetRef TavikReorderableListView::build(tk::BuildContext&) const {
  auto items = tk::make<SliverTavikReorderableList>(itemCount, itemBuilder, onReorder);
  auto& l = static_cast<SliverTavikReorderableList&>(*items);
  l.estimatedExtent = 64;
  l.itemExtent = itemExtent;
  l.autoScrollVelocityFactor = kAutoScrollVelocityFactor;
  l.proxyDecorator = proxyDecorator;
  // The default decorator has no use for the item index and passes on just the child and the lift
  // animation.
  if (!l.proxyDecorator) {
    l.proxyDecorator = [](tk::WidgetRef child, int, tk::AnimationRef<double> lift) {
      return commonProxyDecorator(std::move(child), std::move(lift));
    };
  }
  l.itemPadding = padding;
  // The footer is built as a last one, so its hang is 0 and its whole height counts towards the
  // scroll extent.
  auto slivers = tk::reorderableListSlivers(padding, header, items, footer ? tk::make<ListFooter>(*footer, true) : nullptr);
  const double cache = scrollCacheExtent;
  return tk::make<tk::Scrollable>(
      [slivers = std::move(slivers), cache](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef {
        return tk::make<tk::Viewport>(&p, slivers, tk::AxisDirection::down, cache);
      },
      controller, effectivePhysics());
}

}  // namespace tavik

#include "app/tavik_ui/lists/tavik_reorderable_list.h"

#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/lists/list_header.h"
#include "toolkit/scrolling/scroll_physics.h"

namespace tavik {

tk::WidgetRef SliverTavikReorderableList::build(tk::BuildContext&) const {
  auto list = tk::make<tk::ReorderableList>(itemBuilder, itemCount, onReorder);
  auto& l = static_cast<tk::ReorderableList&>(*list);
  l.controller = controller;
  l.physics = physics;
  l.itemExtent = itemExtent;
  l.estimatedExtent = estimatedExtent;
  l.proxyDecorator = proxyDecorator;
  l.autoScrollVelocityFactor = autoScrollVelocityFactor;
  l.header = header;
  l.footer = footer;
  l.padding = padding;
  l.cacheExtent = cacheExtent;
  return list;
}

tk::ScrollPhysicsRef TavikReorderableListView::effectivePhysics() const {
  if (controller) return nullptr;
  return std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr);
}

tk::WidgetRef TavikReorderableListView::build(tk::BuildContext&) const {
  auto list = tk::make<SliverTavikReorderableList>(itemCount, itemBuilder, onReorder);
  auto& l = static_cast<SliverTavikReorderableList&>(*list);
  l.estimatedExtent = 64;
  l.itemExtent = itemExtent;
  l.autoScrollVelocityFactor = kAutoScrollVelocityFactor;
  l.proxyDecorator = proxyDecorator;
  if (!l.proxyDecorator) {
    l.proxyDecorator = [](tk::WidgetRef child, int, tk::AnimationRef<double> lift) {
      return commonProxyDecorator(std::move(child), std::move(lift));
    };
  }
  l.header = header;
  if (footer) l.footer = tk::make<ListFooter>(*footer, true);
  l.padding = padding;
  l.controller = controller;
  l.physics = effectivePhysics();
  l.cacheExtent = scrollCacheExtent;
  return list;
}

}  // namespace tavik

/*
 * Assembles a vertical scroll view from padding, header, items and footer slivers, and reaches the
 * items' state through a global key. Each build makes a new items widget under the same key, so
 * that state, with a drag in progress, lasts across rebuilds. The controller is chosen in
 * initState and again only when the widget's controller changes.
 */
#include "toolkit/scrolling/reorderable_list.h"

#include "toolkit/widgets/basic.h"

namespace tk {

std::vector<WidgetRef> reorderableListSlivers(const EdgeInsets& pad, WidgetRef header, WidgetRef items, WidgetRef footer) {
  const auto box = [&pad](WidgetRef child) -> WidgetRef {
    // Only the sides are inset here, as top and bottom are slivers of their own; left 16 and right
    // 0 give a Padding of {16, 0, 0, 0}.
    if (pad.left != 0 || pad.right != 0) child = make<Padding>(EdgeInsets{pad.left, 0, pad.right, 0}, std::move(child));
    return make<SliverToBoxAdapter>(std::move(child));
  };
  std::vector<WidgetRef> slivers;
  if (pad.top > 0) slivers.push_back(make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, pad.top)));
  if (header) slivers.push_back(box(std::move(header)));
  slivers.push_back(std::move(items));
  if (footer) slivers.push_back(box(std::move(footer)));
  if (pad.bottom > 0) slivers.push_back(make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, pad.bottom)));
  return slivers;
}

std::unique_ptr<StateBase> ReorderableList::createState() const { return std::make_unique<ReorderableListState>(); }

void ReorderableListState::initState() {
  _controller = widget().controller ? widget().controller : std::make_shared<ScrollController>();
}

void ReorderableListState::didUpdateWidget(const Widget& old) {
  // Two null controllers compare equal, so the fallback made in initState, and its offset, survive
  // rebuilds.
  if (static_cast<const ReorderableList&>(old).controller == widget().controller) return;
  // The drag has to stop while `_controller` is still the one it started under.
  if (SliverReorderableListState* s = items()) s->cancelDrag();
  _controller = widget().controller ? widget().controller : std::make_shared<ScrollController>();
}

SliverReorderableListState* ReorderableListState::items() const {
  Element* e = _items->currentElement();
  return e ? dynamic_cast<SliverReorderableListState*>(e->stateBase()) : nullptr;
}

WidgetRef ReorderableListState::build(BuildContext&) {
  const ReorderableList& w = widget();
  auto items = make<SliverReorderableList>(w.itemBuilder, w.itemCount, w.onReorder, _items);
  auto& s = static_cast<SliverReorderableList&>(*items);
  s.itemExtent = w.itemExtent;
  s.estimatedExtent = w.estimatedExtent;
  s.proxyDecorator = w.proxyDecorator;
  s.itemPadding = EdgeInsets{w.padding.left, 0, w.padding.right, 0};
  s.autoScrollVelocityFactor = w.autoScrollVelocityFactor;
  auto slivers = reorderableListSlivers(w.padding, w.header, items, w.footer);
  // Copied out, like the slivers, so that the builder below holds no reference to a widget that
  // may be replaced before it runs.
  const double cache = w.cacheExtent;
  return make<Scrollable>(
      [slivers = std::move(slivers), cache](BuildContext&, ScrollPosition& p) -> WidgetRef {
        return make<Viewport>(&p, slivers, AxisDirection::down, cache);
      },
      _controller, w.physics);
}

}  // namespace tk

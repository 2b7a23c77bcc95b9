/*
 * Turns an item count and an item builder into a lazily built sliver, and wraps that sliver in a
 * scrollable for standalone use. With spacing, the gaps are children of their own, so child
 * indexes and item indexes differ, and the count, the builder, the estimates and the child finder
 * all have to follow the same even and odd scheme. TavikListView copies its settings into a
 * SliverTavikList and adds padding, physics and list semantics around it.
 */
#include "app/tavik_ui/lists/tavik_list.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/keep_alive.h"
#include "toolkit/widgets/semantics.h"

namespace tavik {

// Gaps stand between items and not after the last: 3 items make 5 children. The max keeps an empty
// list at 0 instead of -1.
int SliverTavikList::childCount() const { return spacing != 0 ? std::max(0, 2 * itemCount - 1) : itemCount; }

std::optional<int> SliverTavikList::itemIndexOf(int childIndex) const {
  if (spacing == 0) return childIndex;
  // With spacing, child 3 is a gap and child 4 is item 2.
  if (childIndex % 2 == 1) return std::nullopt;
  return childIndex / 2;
}

double SliverTavikList::estimateFor(int childIndex) const {
  const double e = itemExtent.value_or(estimatedExtent);
  return itemIndexOf(childIndex) ? e : spacing;
}

tk::WidgetRef SliverTavikList::build(tk::BuildContext&) const {
  // Copied into locals so that the builder does not refer to this widget, which may be gone when a
  // child is built.
  const auto builder = itemBuilder;
  const double gap = spacing;
  const bool boundaries = addRepaintBoundaries;
  const bool keepAlives = addAutomaticKeepAlives;
  const bool keyed = static_cast<bool>(findChildIndex);
  tk::IndexedWidgetBuilder children = [builder, gap, boundaries, keepAlives, keyed](tk::BuildContext& context, int i) -> tk::WidgetRef {
    if (gap != 0 && i % 2 == 1) return tk::make<tk::SizedBox>(gap, gap);
    tk::WidgetRef item = builder(context, gap != 0 ? i / 2 : i);
    // Readers take each built item as one entry of the list, whatever it holds.
    tk::SemanticsProperties entry;
    entry.isListItem = true;
    auto itemNode = tk::make<tk::Semantics>(entry, item);
    static_cast<tk::Semantics&>(*itemNode).container = true;
    item = itemNode;
    const tk::KeyRef key = keyed ? item->key : nullptr;
    if (boundaries) item = tk::make<tk::RepaintBoundary>(item);
    // A keep-alive scope inside the item keeps it built while scrolled out.
    if (keepAlives) item = tk::make<tk::AutomaticKeepAlive>(item);
    return key ? tk::make<tk::KeyedSubtree>(item, key) : item;
  };
  // One fixed extent can describe the children only when there are no gaps among them. With
  // spacing, the item extent serves below as an estimate.
  if (itemExtent && spacing == 0) {
    auto list = tk::make<tk::SliverList>(children, itemCount, itemExtent);
    static_cast<tk::SliverList&>(*list).listController = listController;
    static_cast<tk::SliverList&>(*list).anchorAtEnd = anchorAtEnd;
    static_cast<tk::SliverList&>(*list).findChildIndex = findChildIndex;
    return list;
  }
  auto list = tk::make<tk::SliverList>(children, childCount(), std::nullopt, itemExtent.value_or(estimatedExtent));
  auto& l = static_cast<tk::SliverList&>(*list);
  l.listController = listController;
  l.anchorAtEnd = anchorAtEnd;
  // With gaps, child indexes are twice the item indexes.
  if (findChildIndex)
    l.findChildIndex = spacing == 0 ? findChildIndex : tk::ChildIndexFinder([find = findChildIndex](const tk::Key& k) {
      const std::optional<int> i = find(k);
      return i ? std::optional<int>(*i * 2) : std::nullopt;
    });
  if (spacing != 0) {
    const SliverTavikList copy = *this;
    // One estimate would be wrong for half the children: with spacing 8 and the default estimate,
    // child 0 counts as 64 and child 1 as 8.
    l.extentEstimation = [copy](int i) { return copy.estimateFor(i); };
  }
  return list;
}

tk::ScrollPhysicsRef TavikListView::effectivePhysics() const {
  if (controller) return physics;
  // The given physics become the parent, so their behaviour is kept and only the rule for short
  // content changes.
  return std::make_shared<tk::AlwaysScrollableScrollPhysics>(physics);
}

tk::WidgetRef TavikListView::build(tk::BuildContext&) const {
  const tk::EdgeInsets pad = padding;
  tk::IndexedWidgetBuilder items = itemBuilder;
  // Side padding goes on each item, while top and bottom padding become slivers of their own
  // further down and scroll away with the content.
  if (pad.left != 0 || pad.right != 0) {
    items = [inner = itemBuilder, pad](tk::BuildContext& context, int i) -> tk::WidgetRef {
      return tk::make<tk::Padding>(tk::EdgeInsets{pad.left, 0, pad.right, 0}, inner(context, i));
    };
  }
  auto list = tk::make<SliverTavikList>(itemCount, items);
  auto& l = static_cast<SliverTavikList&>(*list);
  l.spacing = spacing;
  l.itemExtent = itemExtent;
  l.estimatedExtent = estimatedExtent;
  l.listController = listController;
  // Has to be passed on, since the defaults differ: on in this view, off in the sliver.
  l.addAutomaticKeepAlives = addAutomaticKeepAlives;
  l.anchorAtEnd = anchorAtEnd;
  const double cache = cacheExtent;
  tk::SemanticsProperties whole;
  whole.isList = true;
  auto scrollable = tk::make<tk::Scrollable>(
      [list, pad, cache](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef {
        std::vector<tk::WidgetRef> slivers;
        if (pad.top > 0) slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, pad.top)));
        slivers.push_back(list);
        if (pad.bottom > 0) slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, pad.bottom)));
        return tk::make<tk::Viewport>(&p, slivers, tk::AxisDirection::down, cache);
      },
      controller, effectivePhysics(), tk::AxisDirection::down, controller == nullptr);
  auto node = tk::make<tk::Semantics>(whole, scrollable);
  static_cast<tk::Semantics&>(*node).container = true;
  return node;
}

}  // namespace tavik

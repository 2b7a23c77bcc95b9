#pragma once
#include "toolkit/scrolling/sliver_reorderable_list.h"

namespace tk {

class ReorderableListState;

// The slivers of a reorderable list view: `padding`'s top, the header, the items, the footer and
// `padding`'s bottom; the header and footer inset by `padding`'s sides (the items sliver insets
// its own items).
std::vector<WidgetRef> reorderableListSlivers(const EdgeInsets& padding, WidgetRef header, WidgetRef items, WidgetRef footer);

// A lazy vertical list whose items the user reorders by dragging: a scroll view holding a
// SliverReorderableList (see there for the drag), with a header above and a footer below the
// items. The lifted copy is drawn in the nearest Overlay.
class ReorderableList final : public StatefulWidget {
 public:
  ReorderableList(IndexedWidgetBuilder itemBuilder, int itemCount, std::function<void(int from, int to)> onReorder,
                  KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), itemBuilder(std::move(itemBuilder)), itemCount(itemCount),
        onReorder(std::move(onReorder)) {}
  IndexedWidgetBuilder itemBuilder;
  int itemCount;
  std::function<void(int from, int to)> onReorder;
  ScrollControllerRef controller;
  ScrollPhysicsRef physics;
  std::optional<double> itemExtent;
  double estimatedExtent = 64;
  std::function<WidgetRef(WidgetRef child, int index, AnimationRef<double> lift)> proxyDecorator;
  // Boxes above the first and below the last item, scrolled with them and never dragged.
  WidgetRef header;
  WidgetRef footer;
  // Around the header, the items and the footer; the items' horizontal padding also places
  // the lifted copy.
  EdgeInsets padding;
  double cacheExtent = RenderViewport::kDefaultCacheExtent;
  double autoScrollVelocityFactor = 50;  // see SliverReorderableList
  std::unique_ptr<StateBase> createState() const override;
};

class ReorderableListState final : public State<ReorderableList> {
 public:
  void initState() override;
  void didUpdateWidget(const Widget& old) override;
  WidgetRef build(BuildContext& context) override;
  ScrollController& scrollController() const { return *_controller; }
  // The items' sliver (null before the first build).
  SliverReorderableListState* items() const;
  bool isDragging() const { return items() && items()->isDragging(); }
  std::optional<int> dragIndex() const { return items() ? items()->dragIndex() : std::nullopt; }
  std::optional<int> targetIndex() const { return items() ? items()->targetIndex() : std::nullopt; }
  void reorder(int from, int to) {
    if (items()) items()->reorder(from, to);
  }

 private:
  ScrollControllerRef _controller;
  GlobalKeyRef _items = makeGlobalKey();
};

}  // namespace tk

#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/component.h"

#include <QString>
#include <functional>
#include <optional>

namespace tavik {

// Decorates the lifted copy of item `index` while `lift` runs from 0 to 1.
using ReorderProxyDecorator = std::function<tk::WidgetRef(tk::WidgetRef child, int index, tk::AnimationRef<double> lift)>;

// The kit's reorderable items as one sliver, to stand in a scroll view beside other slivers:
// the toolkit's reorderable sliver with unbuilt items estimated at `estimatedExtent` (a fixed
// `itemExtent` skips the estimate). The lifted copy is drawn in the nearest overlay.
class SliverTavikReorderableList final : public tk::StatelessWidget {
 public:
  SliverTavikReorderableList(int itemCount, tk::IndexedWidgetBuilder itemBuilder, std::function<void(int, int)> onReorder,
                             tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), itemCount(itemCount), itemBuilder(std::move(itemBuilder)),
        onReorder(std::move(onReorder)) {}
  int itemCount;
  tk::IndexedWidgetBuilder itemBuilder;
  // Old index and final index, counted after the removal.
  std::function<void(int from, int to)> onReorder;
  std::optional<double> itemExtent;
  double estimatedExtent = 64;
  ReorderProxyDecorator proxyDecorator;
  // Scroll speed while a dragged item is held at an end (see tk::SliverReorderableList).
  double autoScrollVelocityFactor = 50;
  // Around each item, left and right only (the toolkit has no padding sliver).
  tk::EdgeInsets itemPadding;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A vertical list the user reorders: an optional header, the items, and an optional footer
// text closing the list (a last ListFooter), all inside `padding`. Rows start a drag through
// a ReorderDragStartListener (or a SortableItem) of their index. Without a controller of its
// own the list scrolls even when its content fits.
class TavikReorderableListView final : public tk::StatelessWidget {
 public:
  TavikReorderableListView(int itemCount, tk::IndexedWidgetBuilder itemBuilder, std::function<void(int, int)> onReorder,
                           tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), itemCount(itemCount), itemBuilder(std::move(itemBuilder)),
        onReorder(std::move(onReorder)) {}
  int itemCount;
  tk::IndexedWidgetBuilder itemBuilder;
  std::function<void(int from, int to)> onReorder;
  // None: the kit's commonProxyDecorator around the item built again.
  ReorderProxyDecorator proxyDecorator;
  tk::WidgetRef header;
  std::optional<QString> footer;
  std::optional<double> itemExtent;
  tk::ScrollControllerRef controller;
  tk::EdgeInsets padding;
  double scrollCacheExtent = tk::RenderViewport::kDefaultCacheExtent;
  static constexpr double kAutoScrollVelocityFactor = 50;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // Always scrollable without a controller of its own.
  tk::ScrollPhysicsRef effectivePhysics() const;
};

}  // namespace tavik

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

// The kit's reorderable list: the toolkit's reorderable list with unbuilt items estimated at
// `estimatedExtent` (a fixed `itemExtent` skips the estimate) and a header and footer box that
// scroll with the items. It owns the scroll view the items sit in, since the lifted copy is
// drawn above that view.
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
  // Scroll speed while a dragged item is held at an end (see tk::ReorderableList).
  double autoScrollVelocityFactor = 50;
  tk::WidgetRef header;
  tk::WidgetRef footer;
  tk::EdgeInsets padding;
  tk::ScrollControllerRef controller;
  tk::ScrollPhysicsRef physics;
  double cacheExtent = tk::RenderViewport::kDefaultCacheExtent;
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

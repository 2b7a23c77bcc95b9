#pragma once
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tavik {

// The kit's lazy list as a sliver: optional fixed gaps between items (children of their own),
// unbuilt items estimated at `estimatedExtent` until laid out, and a fixed-extent fast path.
class SliverTavikList final : public tk::StatelessWidget {
 public:
  SliverTavikList(int itemCount, tk::IndexedWidgetBuilder itemBuilder, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), itemCount(itemCount), itemBuilder(std::move(itemBuilder)) {}
  int itemCount;
  tk::IndexedWidgetBuilder itemBuilder;
  double spacing = 0;  // logical pixels
  std::optional<double> itemExtent;
  double estimatedExtent = 64;
  tk::SliverListControllerRef listController;
  bool addRepaintBoundaries = true;
  // Lets a KeepScope inside an item keep it built while scrolled out. Off by default: the
  // wrapper costs about a quarter of a fling or jump frame over 100,000 rows.
  bool addAutomaticKeepAlives = false;
  // While the list's end is in view, extents changing above it keep the end in place.
  bool anchorAtEnd = false;
  // Where a built item whose widget has a key stands after a rebuild (rows inserted above it);
  // the key is carried to the item's outermost wrapper so the list can find it.
  tk::ChildIndexFinder findChildIndex;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // Children of the list: with spacing, items at even indexes and gaps at odd ones.
  int childCount() const;
  // The estimate of unbuilt child `index`: gaps are `spacing`, items the item extent or the
  // estimate.
  double estimateFor(int childIndex) const;
  // The item a child shows, or none for a gap.
  std::optional<int> itemIndexOf(int childIndex) const;
};

// A vertical scrolling list of a SliverTavikList. Without a controller of its own it scrolls
// even when its content fits.
class TavikListView final : public tk::StatelessWidget {
 public:
  TavikListView(int itemCount, tk::IndexedWidgetBuilder itemBuilder, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), itemCount(itemCount), itemBuilder(std::move(itemBuilder)) {}
  int itemCount;
  tk::IndexedWidgetBuilder itemBuilder;
  double spacing = 0;
  std::optional<double> itemExtent;
  double estimatedExtent = 64;
  tk::ScrollControllerRef controller;
  tk::ScrollPhysicsRef physics;
  tk::SliverListControllerRef listController;
  tk::EdgeInsets padding;
  double cacheExtent = tk::RenderViewport::kDefaultCacheExtent;
  // A KeepScope inside an item keeps it built while scrolled out.
  bool addAutomaticKeepAlives = true;
  bool anchorAtEnd = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // The physics a list view uses: always scrollable without its own controller.
  tk::ScrollPhysicsRef effectivePhysics() const;
};

}  // namespace tavik

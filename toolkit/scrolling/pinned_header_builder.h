#pragma once
// A pinned header whose box is built during layout from the sliver constraints it gets (how far
// its section has scrolled, what overlaps it), so that it can change with the scroll without a
// rebuild of the views around it. With a section extent (the scroll extent from the header's
// start to its section's end) the header is pushed off as its section ends.

#include "toolkit/scrolling/scroll_view.h"

#include <limits>

namespace tk {

class PinnedHeaderBuilder final : public RenderObjectWidget {
 public:
  using Builder = std::function<WidgetRef(BuildContext&, const SliverConstraints&)>;
  explicit PinnedHeaderBuilder(Builder builder, KeyRef key = nullptr)
      : RenderObjectWidget(std::move(key)), builder(std::move(builder)) {}
  Builder builder;
  double sectionExtent = std::numeric_limits<double>::infinity();
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& renderObject) const override;
};

// Pinned like RenderSliverPinnedHeader; asks its element to build the box whenever the
// constraints differ from those of the last build, or a rebuild was asked for.
class RenderPinnedHeaderBuilder final : public RenderSliverToBoxAdapter {
 public:
  std::function<void(const SliverConstraints&)> callback;
  void markNeedsBuild() {
    _needsBuild = true;
    markNeedsLayout();
  }
  int builds() const { return _builds; }
  void setSectionExtent(double extent);
  double childMainAxisPosition(const RenderBox&) const override { return 0; }
  QString debugName() const override { return QStringLiteral("RenderPinnedHeaderBuilder"); }

 protected:
  void performLayout() override;

 private:
  bool _needsBuild = true;
  double _sectionExtent = std::numeric_limits<double>::infinity();
  std::optional<SliverConstraints> _lastBuilt;
  int _builds = 0;
};

}  // namespace tk

#pragma once
#include "toolkit/scrolling/scroll_view.h"

#include <optional>
#include <vector>

namespace tk {

// Settles a scroll on a whole page of the viewport: a fling moves to the next page in its
// direction, a slow release to the nearest one.
class PageScrollPhysics final : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  ScrollPhysicsRef withParent(ScrollPhysicsRef p) const override { return make<PageScrollPhysics>(p); }
  SimulationRef createBallisticSimulation(const ScrollMetrics& m, double velocity) const override;
};

// A scroll controller of a page view: reads and moves the position in pages (one page is the
// viewport's extent) and keeps the page when the viewport changes size.
class PageController final : public ScrollController {
 public:
  explicit PageController(int initialPage = 0) : initialPage(initialPage) {}
  const int initialPage;
  // The (fractional) page shown; the initial page before the view is laid out.
  double page() const;
  void jumpToPage(int page);
  TickerFuture animateToPage(int page, Duration duration, CurveRef curve);
  std::unique_ptr<ScrollPosition> createScrollPosition(ScrollPhysicsRef physics, ScrollContext& context,
                                                       const ScrollPosition* oldPosition) override;
};

// A horizontally (or vertically) swiping view of pages, each as large as the view; pages are
// built as they come near.
class PageView final : public StatelessWidget {
 public:
  PageView(std::vector<WidgetRef> children, std::shared_ptr<PageController> controller, KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), children(std::move(children)), controller(std::move(controller)) {}
  std::vector<WidgetRef> children;
  std::shared_ptr<PageController> controller;
  // Put under the page physics; none stops at the ends.
  ScrollPhysicsRef physics;
  AxisDirection axisDirection = AxisDirection::right;
  WidgetRef build(BuildContext& context) const override;
};

}  // namespace tk

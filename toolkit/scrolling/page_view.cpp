/*
 * Lays out a row of view-sized pages and keeps scrolling tied to whole pages. PageView::build
 * measures the viewport and gives its extent to each page; the controller creates a PagePosition,
 * which converts between pages and pixels when that extent changes. On release, PageScrollPhysics
 * picks the page to settle on. Pixels divided by the viewport's extent is the page number
 * throughout, so a positive extent must be known before a page means anything.
 */
#include "toolkit/scrolling/page_view.h"

#include "toolkit/widgets/builders.h"

#include <cmath>

namespace tk {

namespace {

// Holds the page through changes of the viewport's extent; starts on the initial page.
class PagePosition final : public ScrollPosition {
 public:
  PagePosition(ScrollPhysicsRef physics, ScrollContext& context, std::optional<double> page, const ScrollPosition* old)
      : ScrollPosition(std::move(physics), context, 0, old), _pendingPage(page) {}

  // The page waiting from construction wins over one worked out from the current pixels, and it
  // stays pending until a positive extent arrives. At 800 pixels in a 400 wide view the page is 2,
  // so a change to 300 corrects the pixels to 600. False reports that the pixels were corrected
  // here.
  bool applyViewportDimension(double d) override {
    const double old = viewportDimension();
    std::optional<double> page = _pendingPage;
    if (!page && old > 0 && old != d && hasPixels()) page = pixels() / old;
    ScrollPosition::applyViewportDimension(d);
    if (!page || d <= 0) return true;
    _pendingPage.reset();
    const double target = *page * d;
    if (target == pixels()) return true;
    correctPixels(target);
    return false;
  }

 private:
  std::optional<double> _pendingPage;
};

}  // namespace

// At or past an end, and not moving back inside, the parent class decides.
SimulationRef PageScrollPhysics::createBallisticSimulation(const ScrollMetrics& m, double velocity) const {
  if ((velocity <= 0 && m.pixels <= m.minScrollExtent) || (velocity >= 0 && m.pixels >= m.maxScrollExtent) || m.viewportDimension <= 0)
    return ScrollPhysics::createBallisticSimulation(m, velocity);
  const Tolerance tol = tolerance(m);
  double page = m.pixels / m.viewportDimension;
  // Slower than a fling: the nearest page.
  const double least = std::max(tol.velocity, minFlingVelocity());
  // Half a page is added before rounding: at 500 pixels in a 400 wide view the page is 1.25, so a
  // fast forward release gives 1.75 and lands on 2, and a slow one lands on 1.
  if (velocity < -least)
    page -= 0.5;
  else if (velocity > least)
    page += 0.5;
  const double target = std::clamp(std::round(page) * m.viewportDimension, m.minScrollExtent, m.maxScrollExtent);
  if (target == m.pixels) return nullptr;
  // Lands exactly on the page: the tolerance alone would leave it a pixel short.
  return std::make_shared<SpringSimulation>(scrollSpring(), m.pixels, target, velocity, tol, true);
}

double PageController::page() const {
  // Without exactly one position there is no single page to report.
  if (positions().size() != 1) return initialPage;
  const ScrollPosition& p = position();
  if (!p.hasPixels() || p.viewportDimension() <= 0) return initialPage;
  return p.pixels() / p.viewportDimension();
}

void PageController::jumpToPage(int page) {
  if (!hasClients()) return;
  jumpTo(page * position().viewportDimension());
}

TickerFuture PageController::animateToPage(int page, Duration duration, CurveRef curve) {
  if (!hasClients()) return TickerFuture::complete();
  return animateTo(page * position().viewportDimension(), duration, std::move(curve));
}

std::unique_ptr<ScrollPosition> PageController::createScrollPosition(ScrollPhysicsRef physics, ScrollContext& context,
                                                                     const ScrollPosition* oldPosition) {
  std::optional<double> page;
  // With an old position no page is set, so a replaced position does not jump back to the initial
  // page.
  if (!oldPosition) page = initialPage;
  return std::make_unique<PagePosition>(std::move(physics), context, page, oldPosition);
}

WidgetRef PageView::build(BuildContext&) const {
  // Copied into locals because the builders below run later and must not depend on this widget.
  const auto children = this->children;
  const AxisDirection dir = axisDirection;
  auto controller = this->controller;
  // Without physics of the caller's, the pages stop at the ends.
  const ScrollPhysicsRef physics =
      std::make_shared<PageScrollPhysics>()->applyTo(this->physics ? this->physics : std::make_shared<ClampingScrollPhysics>());
  return make<LayoutBuilder>([=](BuildContext&, const BoxConstraints& k) -> WidgetRef {
    const double extent = axisOf(dir) == Axis::horizontal ? k.maxWidth : k.maxHeight;
    return make<Scrollable>(
        [=](BuildContext&, ScrollPosition& p) -> WidgetRef {
          auto list = make<SliverList>([children](BuildContext&, int i) { return children[size_t(i)]; }, int(children.size()), extent);
          // No cache beyond the neighbours: pages are as large as the view.
          return make<Viewport>(&p, std::vector<WidgetRef>{list}, dir, 0.0);
        },
        controller, physics, dir);
  });
}

}  // namespace tk

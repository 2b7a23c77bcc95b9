#include "toolkit/scrolling/sliver_lanes.h"

#include "toolkit/scrolling/pinned_header_builder.h"

#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <map>

using namespace tk;

namespace {

// Two lanes 200 wide with 10 between them in a 410 x 400 view: lane 0 holds a 50-high pinned
// header and two boxes of 300, lane 1 one box of 1000 that records taps.
struct LanesFixture {
  ViewTester tester{QSizeF(410, 400)};
  PointerTester mouse{tester};
  ScrollControllerRef controller = std::make_shared<ScrollController>();
  std::vector<QPointF> taps;
  std::vector<RenderBox*> boxes;  // header, first, second, tall

  LanesFixture() {
    auto tall = make<Listener>(make<SizedBox>(std::nullopt, 1000.0, ColoredBox(QColor(Qt::white))));
    tall->onPointerDown = [this](const PointerEvent& e) { taps.push_back(e.localPosition); };
    auto lanes = make<SliverLanes>(
        std::vector<std::vector<WidgetRef>>{
            {make<SliverPinnedHeader>(make<SizedBox>(std::nullopt, 50.0)),
             make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, 300.0)),
             make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, 300.0))},
            {make<SliverToBoxAdapter>(tall)}},
        10.0);
    auto after = make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, 100.0));
    tester.pumpWidget(make<Scrollable>(
        [lanes, after](BuildContext&, ScrollPosition& p) -> WidgetRef {
          return make<Viewport>(&p, std::vector<WidgetRef>{lanes, after}, AxisDirection::down, 0.0);
        },
        controller));
  }
  RenderSliverLanes& render() {
    return static_cast<RenderSliverLanes&>(*tester.findWidget<SliverLanes>()->renderObject());
  }
  QPointF topLeftOf(int child) {
    auto* sliver = render().slivers().at(size_t(child));
    auto* box = static_cast<RenderSliverToBoxAdapter*>(sliver)->child();
    return box->localToGlobal({0, 0});
  }
};

TEST(SliverLanesTest, LanesSplitTheWidthAndEachLaysItsSliversOutInTurn) {
  LanesFixture f;
  auto& lanes = f.render();
  EXPECT_DOUBLE_EQ(lanes.laneCrossExtent(), 200);
  EXPECT_DOUBLE_EQ(lanes.geometry().scrollExtent, 1000);  // the longer lane
  EXPECT_EQ(f.topLeftOf(1), QPointF(0, 50));
  EXPECT_EQ(f.topLeftOf(2), QPointF(0, 350));
  EXPECT_EQ(f.topLeftOf(3), QPointF(210, 0));
  EXPECT_DOUBLE_EQ(static_cast<RenderSliverToBoxAdapter*>(lanes.slivers()[3])->child()->size().width(), 200);
  // the sliver after the lanes starts below the longest lane
  EXPECT_DOUBLE_EQ(f.controller->position().maxScrollExtent(), 1100 - 400);

  f.controller->jumpTo(400);
  f.tester.pump();
  EXPECT_EQ(f.topLeftOf(0), QPointF(0, 0));  // the header stays pinned in its lane
  EXPECT_EQ(f.topLeftOf(2), QPointF(0, -50));
  EXPECT_EQ(f.topLeftOf(3), QPointF(210, -400));
}

TEST(SliverLanesTest, ATapReachesTheLaneUnderItAtItsOwnPosition) {
  LanesFixture f;
  f.controller->jumpTo(100);
  f.tester.pump();
  f.mouse.tap(QPointF(300, 150));
  ASSERT_EQ(f.taps.size(), 1u);
  EXPECT_EQ(f.taps[0], QPointF(90, 250));
  f.mouse.tap(QPointF(205, 150));  // the gap between lanes
  EXPECT_EQ(f.taps.size(), 1u);
}

// A 40-high pinned box above two lanes in a 410 x 400 view. Lane 0: header "a" (50) pinned over
// its 300-high section body, header "b" (50) bound to itself alone, 1000 of content, header "c"
// far below; lane 1: 2000 of content. Each header records the constraints it was built from.
struct PinnedLanesFixture {
  ViewTester tester{QSizeF(410, 400)};
  ScrollControllerRef controller = std::make_shared<ScrollController>();
  std::map<QString, SliverConstraints> seen;

  PinnedLanesFixture() {
    auto header = [this](const QString& name, double sectionExtent) {
      auto h = make<PinnedHeaderBuilder>(
          [this, name](BuildContext&, const SliverConstraints& c) -> WidgetRef {
            seen[name] = c;
            return make<SizedBox>(std::nullopt, 50.0);
          },
          valueKey(name));
      h->sectionExtent = sectionExtent;
      return h;
    };
    auto box = [](double extent) { return make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, extent)); };
    auto lanes = make<SliverLanes>(
        std::vector<std::vector<WidgetRef>>{{header(u"a"_qs, 350), box(300), header(u"b"_qs, 50), box(1000), header(u"c"_qs, 50)},
                                            {box(2000)}},
        10.0);
    auto top = make<SliverPinnedHeader>(make<SizedBox>(std::nullopt, 40.0));
    tester.pumpWidget(make<Scrollable>(
        [top, lanes](BuildContext&, ScrollPosition& p) -> WidgetRef { return make<Viewport>(&p, std::vector<WidgetRef>{top, lanes}); },
        controller));
  }
  RenderPinnedHeaderBuilder& header(const QString& name) {
    return static_cast<RenderPinnedHeaderBuilder&>(*tester.find([&](Element& e) {
      const auto* k = dynamic_cast<const ValueKey<QString>*>(e.widget().key.get());
      return k && k->value() == name;
    })->renderObject());
  }
  double topOf(const QString& name) { return header(name).child()->localToGlobal({0, 0}).y(); }
  void scrollTo(double pixels) {
    controller->jumpTo(pixels);
    tester.pump();
  }
};

TEST(SliverLanesTest, AHeaderInALanePinsBelowThePinnedBoxAboveUntilItsSectionEnds) {
  PinnedLanesFixture f;
  // "a" pins under the box from the first pixel and is pushed off by its section's end (350
  // below it); "b", bound to itself, scrolls as content and under the box.
  struct Case {
    double pixels, a, b;
    bool aShown;
  } cases[] = {{0, 40, 390, true},     {20, 40, 370, true},   {100, 40, 290, true},
               {300, 40, 90, true},    {320, 20, 70, true},   {360, -20, 30, true},
               {400, -60, -10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels);
    f.scrollTo(c.pixels);
    EXPECT_DOUBLE_EQ(f.topOf(u"a"_qs), c.a);
    EXPECT_DOUBLE_EQ(f.topOf(u"b"_qs), c.b);
    EXPECT_EQ(f.header(u"a"_qs).geometry().visible, c.aShown);
  }
  // A box in a lane is revealed at its own lane's offset: "b" and "c" lie 350 and 1400 into
  // lane 0, below the box of 40.
  auto& viewport = static_cast<RenderViewport&>(*f.tester.findWidget<Viewport>()->renderObject());
  EXPECT_DOUBLE_EQ(viewport.getOffsetToReveal(*f.header(u"b"_qs).child(), 0), 390);
  EXPECT_DOUBLE_EQ(viewport.getOffsetToReveal(*f.header(u"c"_qs).child(), 0), 1440);
  // The box above overlaps the lanes' start: what the header was built from says so.
  f.scrollTo(100);
  EXPECT_DOUBLE_EQ(f.seen[u"a"_qs].overlap, 40);
  EXPECT_DOUBLE_EQ(f.seen[u"a"_qs].scrollOffset, 60);
}

TEST(SliverLanesTest, AChildPastTheViewsEndGetsOnlyTheCacheThatReachesIt) {
  PinnedLanesFixture f;
  // "c" starts 1400 into lane 0: past the view and its 250 of cache at first, inside the cache
  // once the view's end comes within 250 of it.
  struct Case {
    double pixels, cCache;
  } cases[] = {{0, 0}, {700, 0}, {900, 110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels);
    f.scrollTo(c.pixels);
    EXPECT_DOUBLE_EQ(f.seen[u"c"_qs].remainingCacheExtent, c.cCache);
    EXPECT_DOUBLE_EQ(f.seen[u"c"_qs].remainingPaintExtent, 0);
  }
  // A header within the view gets the rest of the cache counted from its own start.
  f.scrollTo(0);
  EXPECT_DOUBLE_EQ(f.seen[u"b"_qs].remainingCacheExtent, 400 + 250 - 40 - 350);
}

}  // namespace
